#include "scan/folder_events.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

namespace pix {

namespace {

// Events that mean a file arrived whole or a folder appeared. A file being
// written sends IN_CLOSE_WRITE when its writer closes it; its IN_CREATE is no
// arrival (its content is still to come), unless it appeared whole.
constexpr uint32_t kWatchMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// statfs types whose changes made elsewhere never reach inotify.
constexpr long kSilentFileSystems[] = {
    0x6969,                // NFS
    0x517B,                // SMB
    long(0xFF534D42),      // CIFS
    long(0xFE534D42),      // SMB2
    0x65735546,            // FUSE (sshfs, rclone, ...)
    0x01021997,            // 9p
    0x00C36400,            // Ceph
    0x73757245,            // Coda
    0x5346414F,            // AFS
    0x6B414653,            // kAFS
};

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// A name made for content that is already there (a hard link, a symbolic
// link, a temporary file linked in by linkat) sends IN_CREATE only; a file
// opened to be written is still empty then, and its close will tell.
bool appearedWhole(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size > 0);
}

}  // namespace

bool fileSystemSendsEvents(long fsType) {
    return std::find(std::begin(kSilentFileSystems), std::end(kSilentFileSystems), fsType) ==
           std::end(kSilentFileSystems);
}

FolderEvents::FolderEvents() = default;

FolderEvents::~FolderEvents() { close(); }

void FolderEvents::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    folders_.clear();
}

EventSupport FolderEvents::watch(const std::string& folder, bool recursive, std::string& why) {
    close();
    recursive_ = recursive;
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0) {
        why = std::strerror(errno);
        return EventSupport::Unavailable;
    }
    if (!fileSystemSendsEvents(long(fs.f_type))) {
        why = "its file system sends no change events";
        return EventSupport::NoEvents;
    }
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        why = std::strerror(errno);
        return errno == EMFILE ? EventSupport::LimitReached : EventSupport::Unavailable;
    }
    if (!addWatch(withSlash(folder))) {
        why = std::strerror(errno);
        const bool limit = errno == ENOSPC;
        close();
        return limit ? EventSupport::LimitReached : EventSupport::Unavailable;
    }
    if (recursive && !watchTree(withSlash(folder), nullptr, true)) {
        why = "the kernel's limit of watched folders is reached (fs.inotify.max_user_watches)";
        return EventSupport::LimitReached;
    }
    return EventSupport::Events;
}

bool FolderEvents::addWatch(const std::string& folder) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchMask);
    if (wd < 0) return false;
    folders_[wd] = folder;
    return true;
}

bool FolderEvents::watchTree(const std::string& top, std::vector<std::string>* found, bool topWatched) {
    // Breadth first, as the scan walks; a folder is watched before it is
    // listed, so a file that arrives in between is seen one way or the other.
    std::deque<std::string> queue{top};
    bool skipWatch = topWatched;
    while (!queue.empty()) {
        const std::string folder = queue.front();
        queue.pop_front();
        if (!skipWatch && !addWatch(folder)) {
            if (errno == ENOSPC || errno == ENOMEM) return false;
            continue;  // gone again, or not readable
        }
        skipWatch = false;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (::lstat((folder + name).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode))
                queue.push_back(folder + name + "/");
            else if (found)
                found->push_back(folder + name);
        }
        ::closedir(dir);
    }
    return true;
}

FolderEventBatch FolderEvents::read() {
    FolderEventBatch batch;
    if (fd_ < 0) return batch;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: nothing more waits
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                batch.overflow = true;
                continue;
            }
            if (e->mask & IN_IGNORED) {
                folders_.erase(e->wd);
                continue;
            }
            const auto folder = folders_.find(e->wd);
            if (folder == folders_.end() || e->len == 0) continue;
            const std::string path = folder->second + e->name;
            if (e->mask & IN_ISDIR) {
                // A folder made here or moved in: watched from now on, and
                // the files it already holds count as arrived.
                if (recursive_ && (e->mask & (IN_CREATE | IN_MOVED_TO)) && !watchTree(withSlash(path), &batch.files, false))
                    batch.limitReached = true;
            } else if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                batch.files.push_back(path);
            } else if ((e->mask & IN_CREATE) && appearedWhole(path)) {
                batch.files.push_back(path);
            }
        }
    }
    return batch;
}

}  // namespace pix
