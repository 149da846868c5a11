#pragma once
// The file under the processed-files record, shared by every process that
// runs the same profile at once (shards of one folder, a timer beside a
// command-line run). Lines are only ever appended, each batch in one write
// with O_APPEND under a shared lock, so no process loses another's lines.
// Rewriting (a fresh record, or a compaction) happens only under an exclusive
// lock, on the text re-read under that lock, into a new file renamed into
// place; an appender that finds the file replaced appends to the new one.
//
// Every failure throws the system's Error naming the record's folder and the
// cause, so a run that relies on the record stops instead of redoing work.
#include <cstddef>
#include <functional>
#include <string>

namespace pix {

class RecordFile {
public:
    // Opens the file for reading and appending, creating it and its folder
    // when missing. A folder or anything but a regular file in its place, a
    // folder that cannot be made, a read-only or full file system all throw.
    explicit RecordFile(std::string path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // The whole text, read under a shared lock.
    std::string read();
    // Appends whole lines (text ends with a line break) in one write.
    void append(const std::string& lines);
    // Replaces the text by rebuild(current text), the current text read under
    // an exclusive lock that holds until the new file is in place.
    void rewrite(const std::function<std::string(const std::string&)>& rebuild);
    // Sets aside disk space for bytes more, so that the appends of a run do
    // not meet a full disk; a full disk throws. File systems without the
    // call are not checked.
    void reserve(size_t bytes);

    const std::string& path() const { return path_; }
    // The message of a failure with the record: names its folder and the cause.
    std::string failure(const std::string& cause) const;

private:
    void open();
    // Locks the open file; when another process replaced it meanwhile, opens
    // the new one and locks that instead.
    void lockCurrent(int operation);
    void unlock();
    std::string readOpen();

    std::string path_;
    int fd_ = -1;
};

}  // namespace pix
