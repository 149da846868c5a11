/*
 * Turns a batch run's outcomes into report output, escaped for lines with printableName or for
 * JSON with jsonString. The engine calls fileFinished as each file ends; under the mutex it
 * records the totals so far in finished_ and writes a line or JSON object by style, with failures
 * going through errorLine to the error stream. printSummary writes at most once per report,
 * guarded by summaryPrinted_; printAbandonedSummary reuses finished_ under a timed lock. The mutex
 * is recursive because fileFinished calls warning and printAbandonedSummary calls printSummary
 * while already holding it.
 */
#include "cli/cli_report.h"

#include "engine/run_text.h"

namespace pix {

// Bytes from 0x80 up pass through, so UTF-8 names stay readable; only ASCII controls and DEL are
// escaped, e.g. byte 0x1B becomes "\x1B".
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

namespace {

// The length of the well-formed UTF-8 sequence at text[i] (1 to 4), or 0
// when the byte there does not begin one: overlong forms, surrogates and
// code points over U+10FFFF are not well-formed.
size_t utf8Length(const std::string& text, size_t i) {
    // Past the end at() gives 0, which lies outside every allowed range, so a sequence cut short
    // by the end of text yields 0.
    const auto at = [&](size_t k) { return i + k < text.size() ? unsigned(uint8_t(text[i + k])) : 0u; };
    const unsigned c = at(0);
    if (c < 0x80) return 1;
    size_t n;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 can only begin overlong forms; E0 needs a second byte from A0 (overlong
    // otherwise), ED stops at 9F (surrogates), F0 needs 90 and F4 stops at 8F (the U+10FFFF
    // ceiling).
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return 0;
    // Only the second byte's range depends on the lead byte; the rest must be plain continuation
    // bytes 80 to BF.
    if (at(1) < lo || at(1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (at(k) < 0x80 || at(k) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = uint8_t(text[i]);
        const size_t n = utf8Length(text, i);
        char buf[7];
        if (n == 0) {
            // A byte that is not UTF-8 (a file name in another encoding) is
            // written as the lone surrogate U+DC00 + byte, as Python's
            // surrogateescape does: valid JSON that gives back the exact name.
            std::snprintf(buf, sizeof buf, "\\u%04x", 0xDC00u + c);
            out += buf;
            ++i;
            continue;
        }
        // Well-formed multibyte sequences are copied raw: none of their bytes is a quote,
        // backslash or control, and JSON text may be UTF-8.
        if (n > 1) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        ++i;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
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
// A negative size means unknown and is written as JSON null.
std::string jsonSize(int64_t bytes) { return bytes < 0 ? "null" : std::to_string(bytes); }

// "15.2 MB → 1.2 MB, −92 %": the input's size, the output's and the change.
std::string fileSizes(const FileOutcome& file) {
    // With no known input size only the output's size is shown.
    if (file.inputBytes < 0) return sizeText(file.outputBytes);
    std::string text = sizeText(file.inputBytes) + " \u2192 " + sizeText(file.outputBytes);
    // The percentage is left out when the input was 0 bytes.
    if (file.inputBytes > 0) text += ", " + changePercentText(file.inputBytes, file.outputBytes);
    return text;
}
}  // namespace

void CliReport::fileLine(size_t index, size_t count, const FileOutcome& file, const char* status,
                         const std::string& message) {
    // Only JSON is written here; the line forms are printed in fileFinished.
    if (style_ != ReportStyle::Json) return;
    const bool written = file.status == FileStatus::Written;
    // The output name appears only for Written and NotWritten files; sizes and road only for
    // Written ones, all others get null.
    const std::string& output = file.status == FileStatus::Written || file.status == FileStatus::NotWritten
                                    ? file.output
                                    : std::string();
    std::fprintf(out_,
                 "{\"index\":%zu,\"count\":%zu,\"input\":%s,\"output\":%s,\"inputBytes\":%s,\"outputBytes\":%s,"
                 "\"road\":%s,\"status\":\"%s\",\"message\":%s}\n",
                 index + 1, count, jsonString(file.input).c_str(), output.empty() ? "null" : jsonString(output).c_str(),
                 jsonSize(written ? file.inputBytes : -1).c_str(), jsonSize(written ? file.outputBytes : -1).c_str(),
                 written && !file.road.empty() ? jsonString(file.road).c_str() : "null", status,
                 message.empty() ? "null" : jsonString(message).c_str());
    std::fflush(out_);
}

void CliReport::fileFinished(const RunResult& soFar, size_t index) {
    std::lock_guard lock(mutex_);
    // Kept under the lock so that an abandoned run's summary shows the totals as of the last
    // finished file.
    finished_ = soFar.totals;
    const FileOutcome& file = soFar.files.at(index);
    const size_t k = index + 1, count = soFar.files.size();
    const std::string input = printableName(file.input);
    switch (file.status) {
        case FileStatus::Written:
            fileLine(index, count, file, "written", "");
            // Quiet prints nothing for a written file; the flush still runs.
            if (style_ == ReportStyle::Lines)
                std::fprintf(out_, "%zu/%zu %s -> %s (%s, %s)\n", k, count, input.c_str(),
                             printableName(file.output).c_str(), fileSizes(file).c_str(), file.road.c_str());
            // A script reading the lines sees each file as it is done.
            std::fflush(out_);
            break;
        case FileStatus::NotWritten:
            fileLine(index, count, file, "not written", "no writer for the output's extension");
            if (style_ == ReportStyle::Lines)
                std::fprintf(out_, "%zu/%zu %s: no output (no writer for %s)\n", k, count, input.c_str(),
                             printableName(file.output).c_str());
            std::fflush(out_);
            break;
        case FileStatus::Skipped:
            fileLine(index, count, file, "skipped", file.message);
            if (style_ == ReportStyle::Lines)
                std::fprintf(out_, "%zu/%zu %s: skipped (%s)\n", k, count, input.c_str(),
                             printableName(file.message).c_str());
            std::fflush(out_);
            break;
        case FileStatus::Failed:
            // A failure reaches the error stream in every style, and in Json also appears as an
            // object on standard output.
            fileLine(index, count, file, "failed", file.message);
            errorLine(std::to_string(k) + "/" + std::to_string(count) + " " + input + ": error: " +
                      printableName(file.message));
            break;
        // A file not tried prints nothing, though its warnings still follow.
        case FileStatus::NotTried: break;
    }
    // Each warning is prefixed with the printable input; warning locks the recursive mutex again.
    for (const std::string& w : file.warnings) warning(input + ": " + w);
}

// No lock of its own: every caller here already holds the mutex.
void CliReport::errorLine(const std::string& line) {
    std::fprintf(err_, "%s\n", line.c_str());
    std::fflush(err_);
}

void CliReport::warning(const std::string& message) {
    std::lock_guard lock(mutex_);
    // Quiet drops warnings altogether; Json writes both the object and the standard error line.
    if (style_ == ReportStyle::Quiet) return;
    if (style_ == ReportStyle::Json) {
        std::fprintf(out_, "{\"warning\":%s}\n", jsonString(message).c_str());
        std::fflush(out_);
    }
    std::fprintf(err_, "warning: %s\n", printableName(message).c_str());
}

void CliReport::printAbandonedSummary(const std::string& ending, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_, std::defer_lock);
    // If the run's thread holds the lock past `wait`, for instance blocked writing to an output
    // nobody reads, no summary is written at all.
    if (!lock.try_lock_for(wait)) return;
    printSummary(finished_, ending);
}

void CliReport::printFailures(const RunResult& result) {
    std::lock_guard lock(mutex_);
    const std::vector<std::string> lines = failureLines(result);
    if (lines.empty()) return;
    // The count is of failure lines, e.g. "error: 3 file(s) failed:".
    errorLine("error: " + std::to_string(lines.size()) + " file(s) failed:");
    for (const std::string& line : lines) errorLine("  " + printableName(line));
}

void CliReport::printSummary(const RunTotals& counts, const std::string& ending, const std::string& note) {
    std::lock_guard lock(mutex_);
    // Whichever thread comes first prints; later calls return at once.
    if (summaryPrinted_) return;
    summaryPrinted_ = true;
    // Measured from when this report was constructed.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (style_ == ReportStyle::Json) {
        // Counts that most runs never have appear only when they are not zero.
        std::string rare;
        if (counts.alreadyInPlace) rare += ",\"alreadyInPlace\":" + std::to_string(counts.alreadyInPlace);
        if (counts.knownFailures) rare += ",\"knownFailures\":" + std::to_string(counts.knownFailures);
        std::fprintf(out_,
                     "{\"summary\":true,\"files\":%zu,\"written\":%zu,\"skipped\":%zu,\"failed\":%zu,"
                     "\"alreadyProcessed\":%zu%s,\"bytesIn\":%lld,\"bytesOut\":%lld,\"seconds\":%.2f,\"ending\":%s,"
                     "\"notTried\":%zu}\n",
                     counts.files, counts.written, counts.skipped, counts.failed, counts.alreadyProcessed, rare.c_str(),
                     static_cast<long long>(counts.bytesIn), static_cast<long long>(counts.bytesOut), seconds,
                     jsonString(ending).c_str(), counts.notTried);
        std::fflush(out_);
        return;
    }
    // Quiet prints no summary; Json has already returned above.
    if (style_ == ReportStyle::Quiet) return;
    std::string extra;
    if (counts.failed) extra += ", " + std::to_string(counts.failed) + " failed";
    if (counts.notTried) extra += ", " + std::to_string(counts.notTried) + " not tried";
    // alreadyInPlace is taken as part of alreadyProcessed: 5 processed with 2 in place gives "3
    // left out as already processed" and "2 left out as already converted in place".
    if (const size_t processed = counts.alreadyProcessed - counts.alreadyInPlace)
        extra += ", " + std::to_string(processed) + " left out as already processed";
    if (counts.alreadyInPlace)
        extra += ", " + std::to_string(counts.alreadyInPlace) + " left out as already converted in place";
    if (counts.knownFailures)
        extra += ", " + std::to_string(counts.knownFailures) + (counts.knownFailures == 1 ? " known failure" : " known failures");
    // "done" adds nothing; another ending and any note each follow after "; ".
    const std::string end = (ending == "done" ? "" : "; " + ending) + (note.empty() ? "" : "; " + note);
    std::fprintf(out_, "%zu file(s) found, %zu written, %zu skipped%s; %s; %.2f s%s\n", counts.files, counts.written,
                 counts.skipped, extra.c_str(), sizeChangeText(counts.bytesIn, counts.bytesOut).c_str(), seconds,
                 end.c_str());
    std::fflush(out_);
}

void CliReport::printError(const std::string& message) {
    std::lock_guard lock(mutex_);
    // With Json an error goes both as an object on standard output and as a line on standard
    // error.
    if (style_ == ReportStyle::Json) {
        std::fprintf(out_, "{\"error\":%s}\n", jsonString(message).c_str());
        std::fflush(out_);
    }
    errorLine("error: " + printableName(message));
}

}  // namespace pix
