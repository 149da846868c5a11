#include "engine/processed_record.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/record_settings.h"
#include "image/error.h"
#include "profile/engine_profile.h"

namespace pix {

namespace {

// Paths built by a run may hold doubled separators or "." parts that a
// scan's paths lack; both forms name one entry.
std::string entryKey(const std::string& path) {
    if (path.find("//") == std::string::npos && path.find("/.") == std::string::npos && !path.starts_with("./"))
        return path;
    return std::filesystem::path(path).lexically_normal().string();
}

// Room set aside per file a run may add, a little over a long line.
constexpr size_t kBytesPerFile = 160;

struct Parsed {
    std::optional<RecordHeader> header;
    size_t lines = 0;  // entry lines read, replaced ones included
    bool cutShort = false;  // the text ends inside a line
    std::unordered_map<std::string, RecordEntry> entries;
};

Parsed parse(std::string_view text) {
    Parsed p;
    size_t eol = text.find('\n');
    if (eol == std::string_view::npos) return p;
    p.header = parseRecordHeader(text.substr(0, eol));
    if (!p.header) return p;
    p.entries.reserve(p.header->entries + 64);
    RecordLine line;
    size_t start = eol + 1;
    for (; (eol = text.find('\n', start)) != std::string_view::npos; start = eol + 1) {
        if (!parseRecordLine(text.substr(start, eol - start), p.header->format, line)) continue;
        ++p.lines;
        p.entries.insert_or_assign(std::move(line.path), RecordEntry{line.kind, line.stamp});
    }
    p.cutShort = start < text.size();
    return p;
}

// The text of a rewritten record: entries whose file still has the recorded
// stamp, one line each. Entries of format 1 know no device and inode; those
// whose size and modification time still match take the file's whole stamp.
std::string compacted(Parsed& p, uint64_t hash) {
    const bool legacy = p.header && p.header->format == 1;
    std::string body;
    for (auto it = p.entries.begin(); it != p.entries.end();) {
        const FileStamp now = fileStamp(it->first);
        FileStamp& was = it->second.stamp;
        if (legacy && now.size == was.size && now.modifiedNs == was.modifiedNs) was = now;
        if (now.size < 0 || !sameRecordedStamp(now, was)) {
            it = p.entries.erase(it);
            continue;
        }
        body += formatRecordLine(it->second.kind, was, it->first);
        ++it;
    }
    p.header = RecordHeader{2, hash, p.entries.size()};
    p.lines = p.entries.size();
    return formatRecordHeader(hash, p.entries.size()) + "\n" + body;
}

// Rewritten once the lines have grown to twice what the last rewrite left
// (and by a floor), so the stat pass over all entries is paid for by as many
// new lines and a start-up only reads.
bool wantsCompaction(const Parsed& p) { return p.lines > 2 * p.header->entries + 1024; }

// Good as it stands: this format, these settings, no cut line, not grown.
bool isCurrent(const Parsed& p, uint64_t hash) {
    return p.header && p.header->format == 2 && p.header->hash == hash && !p.cutShort && !wantsCompaction(p);
}

}  // namespace

ProcessedRecord::ProcessedRecord(std::string path, const EngineProfile& profile, RecordScope scope,
                                 size_t expectedFiles)
    : ProcessedRecord(std::move(path), outputSettingsHash(profile), profileTextHash(profile), scope, expectedFiles) {}

ProcessedRecord::ProcessedRecord(std::string path, uint64_t settingsHash, uint64_t legacyHash, RecordScope scope,
                                 size_t expectedFiles)
    : file_(std::move(path)), settingsHash_(settingsHash), legacyHash_(legacyHash), scope_(scope) {
    // A start-up only reads, unless the record is of other settings, of an
    // earlier format, ends in a cut line or has grown enough to compact.
    Parsed p = parse(file_.read());
    if (isCurrent(p, settingsHash_)) {
        entries_ = std::move(p.entries);
    } else {
        rewrite(false);
    }
    file_.reserve(expectedFiles * kBytesPerFile + 4096);
}

void ProcessedRecord::compact() {
    rewrite(true);
}

void ProcessedRecord::rewrite(bool evenWhenCurrent) {
    std::lock_guard lock(mutex_);
    Parsed p;
    file_.rewrite([&](const std::string& text) {
        // Read under the exclusive lock: every line another process wrote is in.
        p = parse(text);
        if (!evenWhenCurrent && isCurrent(p, settingsHash_)) return text;
        const bool ours = p.header && ((p.header->format == 2 && p.header->hash == settingsHash_) ||
                                       (p.header->format == 1 && p.header->hash == legacyHash_));
        if (!ours) p.entries.clear();
        return compacted(p, settingsHash_);
    });
    entries_ = std::move(p.entries);
}

Known ProcessedRecord::lookUp(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(entryKey(path));
    if (it == entries_.end()) return Known::No;
    const char kind = it->second.kind;
    if (scope_ == RecordScope::InPlaceOnly && kind != 'i') return Known::No;
    if (!sameRecordedStamp(fileStamp(path), it->second.stamp)) return Known::No;
    return kind == 'i' ? Known::InPlace : kind == 'f' ? Known::Failed : Known::Processed;
}

void ProcessedRecord::addProcessed(const std::string& path) {
    if (scope_ == RecordScope::Everything) add('p', path, fileStamp(path));
}

void ProcessedRecord::addInPlace(const std::string& path) { add('i', path, fileStamp(path)); }

void ProcessedRecord::addFailed(const std::string& path, const FileStamp& stamp) {
    if (scope_ == RecordScope::Everything) add('f', path, stamp);
}

void ProcessedRecord::add(char kind, const std::string& path, const FileStamp& stamp) {
    if (stamp.size < 0) return;
    const std::string key = entryKey(path);
    std::lock_guard lock(mutex_);
    if (!broken_.empty()) throw Error(broken_);
    try {
        file_.append(formatRecordLine(kind, stamp, key));
    } catch (const std::exception& e) {
        broken_ = e.what();
        throw;
    }
    entries_[key] = RecordEntry{kind, stamp};
}

void ProcessedRecord::check() const {
    std::lock_guard lock(mutex_);
    if (!broken_.empty()) throw Error(broken_);
}

std::string processedRecordPath(const std::string& stateFolder, const std::string& profilePath) {
    std::string real = profilePath;
    if (char* resolved = ::realpath(profilePath.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
    } else if (!profilePath.empty()) {
        // A profile that does not exist yet: its absolute form, without "." parts.
        std::error_code ec;
        const std::filesystem::path abs = std::filesystem::absolute(profilePath, ec);
        if (!ec) real = abs.lexically_normal().string();
    }
    std::string folder = stateFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(stableHash(real)));
    return folder + "processed-" + hex + ".txt";
}

}  // namespace pix
