#include "cli/cli_report.h"

namespace pix {

std::string printableName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[7];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

namespace {
std::string jsonSize(int64_t bytes) { return bytes < 0 ? "null" : std::to_string(bytes); }
}  // namespace

void CliReport::fileStarted(size_t index, size_t count, const std::string& path) {
    std::lock_guard lock(mutex_);
    index_ = index;
    count_ = count;
    current_ = path;
}

void CliReport::fileLine(const std::string& path, const char* status, const std::string& output, int64_t inSize,
                         int64_t outSize, const std::string& road, const std::string& message) {
    if (style_ != ReportStyle::Json) return;
    std::fprintf(out_,
                 "{\"index\":%zu,\"count\":%zu,\"input\":%s,\"output\":%s,\"inputBytes\":%s,\"outputBytes\":%s,"
                 "\"road\":%s,\"status\":\"%s\",\"message\":%s}\n",
                 index_ + 1, count_, jsonString(path).c_str(), output.empty() ? "null" : jsonString(output).c_str(),
                 jsonSize(inSize).c_str(), jsonSize(outSize).c_str(), road.empty() ? "null" : jsonString(road).c_str(),
                 status, message.empty() ? "null" : jsonString(message).c_str());
    std::fflush(out_);
}

void CliReport::fileSkipped(const std::string& path, const std::string& reason) {
    std::lock_guard lock(mutex_);
    ++skipped_;
    fileLine(path, "skipped", "", -1, -1, "", reason);
    if (style_ == ReportStyle::Lines)
        std::fprintf(out_, "%zu/%zu %s: skipped (%s)\n", index_ + 1, count_, printableName(path).c_str(),
                     printableName(reason).c_str());
    std::fflush(out_);
}

void CliReport::fileWritten(const std::string& input, const std::string& output, int64_t inSize, int64_t outSize,
                            const std::string& road) {
    std::lock_guard lock(mutex_);
    ++written_;
    if (inSize > 0) bytesIn_ += inSize;
    if (outSize > 0) bytesOut_ += outSize;
    fileLine(input, "written", output, inSize, outSize, road, "");
    if (style_ == ReportStyle::Lines)
        std::fprintf(out_, "%zu/%zu %s -> %s (%lld bytes, %s)\n", index_ + 1, count_, printableName(input).c_str(),
                     printableName(output).c_str(), static_cast<long long>(outSize), road.c_str());
    // A script reading the lines sees each file as it is done.
    std::fflush(out_);
}

void CliReport::fileNotWritten(const std::string& input, const std::string& output) {
    std::lock_guard lock(mutex_);
    ++skipped_;
    fileLine(input, "not written", output, -1, -1, "", "no writer for the output's extension");
    if (style_ == ReportStyle::Lines)
        std::fprintf(out_, "%zu/%zu %s: no output (no writer for %s)\n", index_ + 1, count_,
                     printableName(input).c_str(), printableName(output).c_str());
    std::fflush(out_);
}

void CliReport::errorLine(const std::string& input, const std::string& message) {
    if (!input.empty())
        std::fprintf(err_, "%zu/%zu %s: error: %s\n", index_ + 1, count_, printableName(input).c_str(),
                     printableName(message).c_str());
    else
        std::fprintf(err_, "error: %s\n", printableName(message).c_str());
    std::fflush(err_);
}

void CliReport::fileFailed(const std::string& path, const std::string& message) {
    std::lock_guard lock(mutex_);
    ++failed_;
    fileLine(path, "failed", "", -1, -1, "", message);
    errorLine(path, message);
}

void CliReport::fileWarning(const std::string& path, const std::string& message) {
    warning(printableName(path) + ": " + message);
}

void CliReport::warning(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (style_ == ReportStyle::Quiet) return;
    if (style_ == ReportStyle::Json) {
        std::fprintf(out_, "{\"warning\":%s}\n", jsonString(message).c_str());
        std::fflush(out_);
    }
    std::fprintf(err_, "warning: %s\n", printableName(message).c_str());
}

RunCounts CliReport::tally() const {
    std::lock_guard lock(mutex_);
    RunCounts counts;
    counts.files = count_;
    counts.written = written_;
    counts.skipped = skipped_;
    counts.failed = failed_;
    return counts;
}

void CliReport::printAbandonedSummary(const std::string& ending, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!lock.try_lock_for(wait)) return;
    printSummary(tally(), ending);
}

void CliReport::printSummary(const RunCounts& counts, const std::string& ending) {
    std::lock_guard lock(mutex_);
    if (summaryPrinted_) return;
    summaryPrinted_ = true;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (style_ == ReportStyle::Json) {
        std::fprintf(out_,
                     "{\"summary\":true,\"files\":%zu,\"written\":%zu,\"skipped\":%zu,\"failed\":%zu,"
                     "\"alreadyProcessed\":%zu,\"bytesIn\":%lld,\"bytesOut\":%lld,\"seconds\":%.2f,\"ending\":%s}\n",
                     counts.files, counts.written, counts.skipped, counts.failed, counts.alreadyProcessed,
                     static_cast<long long>(bytesIn_), static_cast<long long>(bytesOut_), seconds,
                     jsonString(ending).c_str());
        std::fflush(out_);
        return;
    }
    if (style_ == ReportStyle::Quiet) return;
    std::string extra;
    if (counts.failed) extra += ", " + std::to_string(counts.failed) + " failed";
    if (counts.alreadyProcessed)
        extra += ", " + std::to_string(counts.alreadyProcessed) + " left out as already processed";
    std::fprintf(out_, "%zu file(s) found, %zu written, %zu skipped%s; %lld bytes in, %lld bytes out; %.2f s%s\n",
                 counts.files, counts.written, counts.skipped, extra.c_str(), static_cast<long long>(bytesIn_),
                 static_cast<long long>(bytesOut_), seconds, ending == "done" ? "" : ("; " + ending).c_str());
    std::fflush(out_);
}

void CliReport::printError(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (style_ == ReportStyle::Json) {
        // The file that ended the run gets its object like every other file.
        if (!current_.empty())
            fileLine(current_, "failed", "", -1, -1, "", message);
        else
            std::fprintf(out_, "{\"error\":%s}\n", jsonString(message).c_str());
        std::fflush(out_);
    }
    errorLine(current_, message);
}

void CliReport::printRunError(const std::string& message) {
    std::lock_guard lock(mutex_);
    errorLine("", message);
}

}  // namespace pix
