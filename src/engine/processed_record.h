#pragma once
// The process-once record of a profile: which inputs its runs processed and
// which outputs they wrote, each with the size and modification time it had.
// A file that is listed and unchanged is left out of later runs. The record
// is tied to the profile's text: editing the profile starts it afresh. A lost
// or damaged record only means that files are processed again.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/file_helpers.h"

namespace pix {

class ProcessedRecord {
public:
    // Reads the record at path when it belongs to the profile whose text
    // hashes to profileHash; otherwise starts an empty one there.
    ProcessedRecord(std::string path, uint64_t profileHash);

    // True when path was processed or written by this profile and has not
    // changed since.
    bool isDone(const std::string& path) const;
    // Records a processed input or a written output with its current stamp.
    void add(const std::string& path);

private:
    void append(const std::string& line);

    std::string path_;
    std::string header_;
    std::unordered_map<std::string, FileStamp> entries_;
    mutable std::mutex mutex_;
};

// A 64-bit FNV-1a hash, stable across machines and runs.
uint64_t stableHash(const std::string& text, uint64_t seed = 0xcbf29ce484222325ull);

// The record file for a profile file in the state folder.
std::string processedRecordPath(const std::string& stateFolder, const std::string& profilePath);

}  // namespace pix
