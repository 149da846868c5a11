#include "engine/processed_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/user_folders.h"

namespace pix {

namespace {

constexpr const char* kMagic = "pixmarsh processed record 1";

// Paths may hold any byte but NUL; tabs, line breaks and backslashes are escaped.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

bool unescape(const std::string& s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return false;
        switch (s[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: return false;
        }
    }
    return true;
}

// Paths built by a run may hold doubled separators or "." parts that a
// scan's paths lack; both forms name one entry.
std::string entryKey(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

std::string hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

uint64_t stableHash(const std::string& text, uint64_t seed) {
    uint64_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string processedRecordPath(const std::string& stateFolder, const std::string& profilePath) {
    std::string folder = stateFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "processed-" + hex(stableHash(profilePath)) + ".txt";
}

ProcessedRecord::ProcessedRecord(std::string path, uint64_t profileHash)
    : path_(std::move(path)), header_(std::string(kMagic) + " " + hex(profileHash)) {
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    bool ours = in && std::getline(in, line) && line == header_;
    if (ours) {
        while (std::getline(in, line)) {
            // size TAB modified TAB changed TAB escaped path; a damaged line is ignored
            std::istringstream fields(line);
            FileStamp stamp;
            std::string name, rest;
            if (!(fields >> stamp.size >> stamp.modifiedNs >> stamp.changedNs)) continue;
            if (fields.get() != '\t' || !std::getline(fields, rest) || !unescape(rest, name)) continue;
            entries_[entryKey(name)] = stamp;
        }
    }
    in.close();
    // Rewritten whole at every start: entries of files that are gone or
    // changed drop out, so the record stays the size of the folder.
    std::vector<std::string> keep;
    for (const auto& [name, stamp] : entries_)
        if (fileStamp(name).size >= 0) keep.push_back(name);
    createFoldersFor(path_);
    try {
        std::string text = header_ + "\n";
        for (const std::string& name : keep) {
            const FileStamp& s = entries_[name];
            text += std::to_string(s.size) + " " + std::to_string(s.modifiedNs) + " " + std::to_string(s.changedNs) +
                    "\t" + escape(name) + "\n";
        }
        writeFileBytes(path_, std::vector<uint8_t>(text.begin(), text.end()));
    } catch (const std::exception&) {
        // A record that cannot be written only means files are processed again.
    }
}

bool ProcessedRecord::isDone(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(entryKey(path));
    if (it == entries_.end()) return false;
    const FileStamp now = fileStamp(path);
    // The status-change time moves with a rename into place, so only size
    // and modification time are compared.
    return now.size == it->second.size && now.modifiedNs == it->second.modifiedNs;
}

void ProcessedRecord::add(const std::string& path) {
    const FileStamp stamp = fileStamp(path);
    if (stamp.size < 0) return;
    const std::string key = entryKey(path);
    std::lock_guard lock(mutex_);
    entries_[key] = stamp;
    append(std::to_string(stamp.size) + " " + std::to_string(stamp.modifiedNs) + " " +
           std::to_string(stamp.changedNs) + "\t" + escape(key) + "\n");
}

void ProcessedRecord::append(const std::string& line) {
    // One write per line in append mode: lines of two runs never interleave.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace pix
