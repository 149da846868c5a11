#pragma once
// The file-system events of a hot folder (Linux inotify): files closed after
// writing and files moved in; with recursion, folders that appear are watched
// in turn and the files already in them reported. The only code of the scan
// that knows inotify.
#include <map>
#include <string>
#include <vector>

namespace pix {

// What listening on a folder can give.
enum class EventSupport {
    Events,       // every folder is watched
    LimitReached, // the kernel's watch limit (or its memory) ran out: some folder is not watched
    NoEvents,     // a network or user-space file system that sends no events for others' changes
    Unavailable,  // the folder cannot be watched (missing, not readable)
};

// True when a file system of this statfs type sends inotify events for
// changes made by other machines or processes (not NFS, SMB, FUSE, 9p, ...).
bool fileSystemSendsEvents(long fsType);

struct FolderEventBatch {
    std::vector<std::string> files;  // arrived files (paths as watched), in order, repeats possible
    bool overflow = false;           // the kernel's queue overflowed: events were lost
    bool limitReached = false;       // a folder that appeared could not be watched
};

class FolderEvents {
public:
    FolderEvents();
    ~FolderEvents();
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Starts watching folder (with recursive, its sub-folders too; links to
    // folders are not followed). why tells what went wrong when the answer
    // is not Events.
    EventSupport watch(const std::string& folder, bool recursive, std::string& why);
    // The descriptor that becomes readable when events wait; -1 when closed.
    int fd() const { return fd_; }
    // Reads the waiting events without blocking.
    FolderEventBatch read();
    // Stops listening: closes the descriptor.
    void close();

private:
    // Watches folder and, with recursion, every folder under it; the files
    // found in them go to found when given. False when the watch limit is hit.
    bool watchTree(const std::string& folder, std::vector<std::string>* found, bool topWatched);
    bool addWatch(const std::string& folder);

    int fd_ = -1;
    bool recursive_ = false;
    std::map<int, std::string> folders_;  // watch descriptor -> folder path ending in "/"
};

}  // namespace pix
