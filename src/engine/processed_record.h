#pragma once
// The processed-files record of a profile: which inputs its runs processed,
// which outputs they wrote (outputs written over their own input apart), and
// which inputs failed to read, each with the identity and stamp the file had
// (device, inode, size, modification and change time). A listed file whose
// stamp still matches is left out of later runs; any change to it, a copy
// with kept times over it included, makes it new again.
//
// The record belongs to one profile file (its name comes from the profile's
// real path) and holds for one set of output settings (outputSettingsHash):
// editing a key that changes outputs starts it afresh, editing the interval
// and the like keeps it. Several processes may use one record at once; see
// RecordFile. A record that cannot be read or written throws the system's
// Error naming its folder and the cause.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/file_helpers.h"
#include "engine/record_file.h"
#include "engine/record_lines.h"

namespace pix {

class EngineProfile;

// What a run keeps in the record: everything with process-once, only the
// outputs written over their own input without it.
enum class RecordScope { Everything, InPlaceOnly };

// How the record knows a file whose stamp has not changed since.
enum class Known { No, Processed, InPlace, Failed };

class ProcessedRecord {
public:
    // Opens the record at path for the profile's output settings, sets
    // aside room for the lines of expectedFiles files, and starts it afresh
    // when it holds another settings hash, a damaged header, or nothing.
    ProcessedRecord(std::string path, const EngineProfile& profile, RecordScope scope, size_t expectedFiles);
    ProcessedRecord(std::string path, uint64_t settingsHash, uint64_t legacyHash, RecordScope scope,
                    size_t expectedFiles);

    // The record's word on a file as it is now; within InPlaceOnly only
    // outputs written over their own input are known.
    Known lookUp(const std::string& path) const;

    // Records a processed input or a written output with its current stamp.
    void addProcessed(const std::string& path);
    // Records an output written over its own input, whatever the scope.
    void addInPlace(const std::string& path);
    // Records an input that could not be read, with the stamp it had then.
    void addFailed(const std::string& path, const FileStamp& stamp);
    // Rewrites the record with one line per file that still has its recorded
    // stamp, under an exclusive lock on what the file holds by then.
    void compact();
    // Throws when an earlier line could not be written: a run then stops
    // before it writes outputs the record would not know.
    void check() const;

    size_t size() const { return entries_.size(); }

private:
    // Rewrites the record (unless it is current and only then is asked) and
    // takes its entries from the text the rewrite found or made.
    void rewrite(bool evenWhenCurrent);
    void add(char kind, const std::string& path, const FileStamp& stamp);

    RecordFile file_;
    const uint64_t settingsHash_, legacyHash_;
    const RecordScope scope_;
    std::unordered_map<std::string, RecordEntry> entries_;
    mutable std::mutex mutex_;
    std::string broken_;  // the failure of an earlier append
};

// The record file for a profile file in the state folder, named after the
// profile's real path: "p.ini", "./p.ini" and its absolute path share one.
std::string processedRecordPath(const std::string& stateFolder, const std::string& profilePath);

}  // namespace pix
