#pragma once
// The text of the processed-files record. The first line names the format,
// the output-settings hash and how many entries the record held when it was
// last rewritten:
//   pixmarsh processed record 2 HASH16 ENTRIES
// then one line per recorded file, later lines replacing earlier ones:
//   KIND DEVICE INODE SIZE MODIFIED_NS CHANGED_NS<TAB>PATH
// KIND is "p" (processed), "i" (written over its own input) or "f" (failed
// to read). Paths may hold any byte but NUL; backslash, tab, CR and LF are
// escaped as \\ \t \r \n. A line without its line break (cut short by a full
// disk or a kill) or with a field that does not read is ignored.
//
// Records of format 1 ("pixmarsh processed record 1 HASH16", lines
// "SIZE MODIFIED_NS CHANGED_NS<TAB>PATH") are read so that an update keeps
// what earlier versions recorded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/file_helpers.h"

namespace pix {

struct RecordHeader {
    int format = 0;  // 1 or 2
    uint64_t hash = 0;
    size_t entries = 0;  // format 2: entries at the last rewrite
};

std::string formatRecordHeader(uint64_t hash, size_t entries);
std::optional<RecordHeader> parseRecordHeader(std::string_view line);

// What the record holds for one path.
struct RecordEntry {
    char kind = 'p';
    FileStamp stamp;
};

struct RecordLine {
    char kind = 'p';
    FileStamp stamp;
    std::string path;
};

std::string formatRecordLine(char kind, const FileStamp& stamp, const std::string& path);
// True when two stamps agree in every field a record line holds (device,
// inode, size, modification and change time).
bool sameRecordedStamp(const FileStamp& a, const FileStamp& b);
// A line of the given format, without its line break.
bool parseRecordLine(std::string_view line, int format, RecordLine& out);

}  // namespace pix
