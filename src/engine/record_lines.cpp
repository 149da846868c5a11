/*
 * Writes and reads the lines of the processed-files record. escape and unescape keep a path on one
 * line. field reads space-separated numbers. The parse functions return false or nullopt when any
 * field fails to read, so the caller can skip that line. Only format 2 headers are written, but
 * format 1 headers and lines are still parsed.
 */
#include "engine/record_lines.h"

#include <charconv>
#include <cstdio>

namespace pix {

namespace {

constexpr std::string_view kMagic = "pixmarsh processed record ";

std::string escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

bool unescape(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A backslash as the last byte fails the whole path, and so does a backslash followed by
        // anything but backslash, n, r or t. For example, "a\x" is refused, not kept as it stands.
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

// Reads one number and the single space or end after it.
template <typename T>
bool field(std::string_view& s, T& value, int base = 10) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The end == s.data() test refuses an empty field. from_chars also refuses a leading space, so
    // two spaces in a row fail.
    if (ec != std::errc() || end == s.data()) return false;
    s.remove_prefix(size_t(end - s.data()));
    if (!s.empty()) {
        if (s[0] != ' ') return false;
        s.remove_prefix(1);
    }
    return true;
}

}  // namespace

std::string formatRecordHeader(uint64_t hash, size_t entries) {
    char buf[80];
    // %016llx pads the hash to 16 hex digits, so hash 0xab with 5 entries gives "2
    // 00000000000000ab 5".
    std::snprintf(buf, sizeof buf, "2 %016llx %zu", static_cast<unsigned long long>(hash), entries);
    return std::string(kMagic) + buf;
}

std::optional<RecordHeader> parseRecordHeader(std::string_view line) {
    if (!line.starts_with(kMagic)) return std::nullopt;
    line.remove_prefix(kMagic.size());
    RecordHeader h;
    // After the format, at least 16 characters must remain, so a hash written shorter than its
    // padded width, such as "1 ab", is refused.
    if (!field(line, h.format) || (h.format != 1 && h.format != 2) || line.size() < 16) return std::nullopt;
    if (!field(line, h.hash, 16)) return std::nullopt;
    // Format 1 has no entries field, so entries stays 0. Any text after the hash then fails at the
    // next check.
    if (h.format == 2 && !field(line, h.entries)) return std::nullopt;
    if (!line.empty()) return std::nullopt;
    return h;
}

std::string formatRecordLine(char kind, const FileStamp& s, const std::string& path) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%c %llu %llu %lld %lld %lld\t", kind, static_cast<unsigned long long>(s.device),
                  static_cast<unsigned long long>(s.inode), static_cast<long long>(s.size),
                  static_cast<long long>(s.modifiedNs), static_cast<long long>(s.changedNs));
    // The fields end at the tab in buf. Because escape turns tabs and line breaks in the path into
    // \t and \n, that tab stays the first one and the line stays whole.
    return buf + escape(path) + "\n";
}

bool sameRecordedStamp(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs &&
           a.changedNs == b.changedNs;
}

bool parseRecordLine(std::string_view line, int format, RecordLine& out) {
    // The first tab must be the separator, since no escaped path holds a raw tab.
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    std::string_view fields = line.substr(0, tab);
    // The stamp is reset so that format 1 lines leave device and inode at zero.
    out.stamp = FileStamp{};
    if (format == 2) {
        if (fields.size() < 2 || (fields[0] != 'p' && fields[0] != 'i' && fields[0] != 'f') || fields[1] != ' ')
            return false;
        out.kind = fields[0];
        fields.remove_prefix(2);
        if (!field(fields, out.stamp.device) || !field(fields, out.stamp.inode)) return false;
    } else {
        // Format 1 lines carry no kind and are read as processed.
        out.kind = 'p';
    }
    // After the last number, field leaves fields empty, so any extra text fails the line. A
    // negative size reads as a number but is refused here.
    if (!field(fields, out.stamp.size) || !field(fields, out.stamp.modifiedNs) || !field(fields, out.stamp.changedNs) ||
        !fields.empty() || out.stamp.size < 0)
        return false;
    return unescape(line.substr(tab + 1), out.path) && !out.path.empty();
}

}  // namespace pix
