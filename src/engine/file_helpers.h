#pragma once
// File helpers of the batch run. The file-system calls of the engine live here
// and in the scan, so a port to another platform touches two small files.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "image/sink.h"

namespace pix {

// Byte copy. The destination is made absolute; when it names an existing
// folder the source's name is appended. "Cannot open file %s" when the source
// cannot be read or is not a regular file; "Cannot create file %s" when the
// destination is the source itself, which is never truncated; the file
// creation error with its cause when the destination cannot be written. A
// short write (full disk) is an error and leaves no partial copy. The copy
// takes its place as FileSink::commit does; returns the path it took.
std::string copyFile(const std::string& source, const std::string& destination, const Placement& placement = {});

// Writes bytes into a new file at path, as FileSink does; returns the path it took.
std::string writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                           const Placement& placement = {});

// What a path names, links followed.
enum class FileKind { Missing, Regular, Folder, Other };
FileKind fileKind(const std::string& path);

// What a path names with its size, times and identity, from one look: to
// tell whether it changed between two looks and whether two paths name one file.
struct FileStamp {
    FileKind kind = FileKind::Missing;
    int64_t size = -1;
    int64_t modifiedNs = 0;  // last modification
    int64_t changedNs = 0;   // last status change: also moves when a copy resets the modification time
    uint64_t device = 0, inode = 0;
    bool operator==(const FileStamp&) const = default;
    // True when both stamps are of one existing file (same device and inode).
    bool sameFileAs(const FileStamp& other) const;
};
// The stamp of a file; size -1 when nothing is found.
FileStamp fileStamp(const std::string& path);
// Nanoseconds since the epoch, by the same clock as the stamps.
int64_t nowNs();

// Whether any process holds a file open for writing, as the kernel tells it:
// a read lease is refused while a writer has the file open. Leases are
// unavailable for a file of another owner without CAP_LEASE, on network file
// systems and where they are switched off; `cause` then says why.
enum class WriterCheck { NoWriter, OpenForWriting, Unknown };
struct WriterProbe {
    WriterCheck check = WriterCheck::Unknown;
    std::string cause;  // Unknown: why the kernel could not be asked ("" when the file could not be opened)
};
WriterProbe probeWriters(const std::string& path);

// Size of the file at path (64-bit), or -1 when nothing is found.
int64_t fileSize(const std::string& path);

// Last-modification time, as the directory entry's two-second resolution
// keeps it; -1 when the file cannot be found.
int64_t fileDate(const FileStamp& stamp);
int64_t fileDate(const std::string& path);
// Sets the last-modification time; failures are silent.
void setFileDate(const std::string& path, int64_t date);

// Creates a folder and every missing folder above it; failures are silent.
void createFolders(const std::string& folder);
// Deletes a file; failures are silent.
void deleteFile(const std::string& path);
// Deletes a file; returns the cause when it could not ("" on success).
std::string deleteFileReporting(const std::string& path);
bool fileExists(const std::string& path);
// True when both paths name one existing file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);
// The path made absolute against the working folder, otherwise as written.
std::string absolutePath(const std::string& path);
// The path as a key for "the same place": absolute, without "." parts,
// ".." parts and doubled separators. Works for files not yet written, which
// have no inode to compare.
std::string normalPath(const std::string& path);
// The folder of the running executable, ending in "/".
std::string executableFolder();

}  // namespace pix
