/*
 * Holds one descriptor on the record's path and reopens it whenever lockCurrent finds that the
 * name now points to another file. Reads and appends take a shared flock, and rewrite takes an
 * exclusive one. rewrite writes a pid-named temporary file, fsyncs it, renames it over the path,
 * and reopens. Every failure becomes an Error worded by failure().
 */
#include "engine/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/user_folders.h"
#include "image/error.h"

namespace pix {

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // The trailing slash is kept, so "a/b.txt" gives "a/"; a bare name gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A write may take fewer bytes than asked, so it loops; a write of zero bytes sets errno to
// ENOSPC, so callers can always report errno as the cause.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace

RecordFile::RecordFile(std::string path) : path_(std::move(path)) {
    createFoldersFor(path_);
    open();
}

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string RecordFile::failure(const std::string& cause) const {
    return "The processed-files record in " + folderOf(path_) + " cannot be used: " + cause;
}

void RecordFile::open() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    if (fd_ < 0) throw Error(failure(std::strerror(errno)));
    struct stat st {};
    // Anything but a regular file is closed, and fd_ is set to -1 so that neither the destructor
    // nor a later open closes it again.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw Error(failure(path_ + " is not a regular file"));
    }
}

void RecordFile::lockCurrent(int operation) {
    while (true) {
        if (::flock(fd_, operation) != 0) {
            if (errno == EINTR) continue;
            throw Error(failure(std::strerror(errno)));
        }
        struct stat open {}, named {};
        // A rename by another process's rewrite, or a removal, changes the inode the name leads
        // to, so the loop reopens, which closes the old descriptor and drops its lock, and then
        // locks the new file.
        if (::fstat(fd_, &open) == 0 && ::stat(path_.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
            open.st_ino == named.st_ino)
            return;
        // Replaced (or removed) by another process since it was opened.
        this->open();
    }
}

void RecordFile::unlock() { ::flock(fd_, LOCK_UN); }

std::string RecordFile::readOpen() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw Error(failure(std::strerror(errno)));
    // Read in one piece of the size it has, and on while it grows.
    std::string text(size_t(st.st_size) + 4096, '\0');
    size_t at = 0;
    while (true) {
        if (at == text.size()) text.resize(text.size() * 2);
        // pread reads at an explicit offset, so the O_APPEND file position plays no part.
        const ssize_t n = ::pread(fd_, text.data() + at, text.size() - at, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error(failure(std::strerror(errno)));
        if (n == 0) break;
        at += size_t(n);
    }
    text.resize(at);
    return text;
}

std::string RecordFile::read() {
    lockCurrent(LOCK_SH);
    try {
        std::string text = readOpen();
        unlock();
        return text;
    } catch (...) {
        unlock();
        throw;
    }
}

void RecordFile::append(const std::string& lines) {
    lockCurrent(LOCK_SH);
    const bool ok = writeAll(fd_, lines);
    // errno is saved before unlock can change it.
    const int err = errno;
    unlock();
    if (!ok) throw Error(failure(std::strerror(err)));
}

void RecordFile::rewrite(const std::function<std::string(const std::string&)>& rebuild) {
    lockCurrent(LOCK_EX);
    const std::string temp = path_ + "." + std::to_string(::getpid()) + ".new";
    try {
        const std::string current = readOpen();
        const std::string text = rebuild(current);
        // Unchanged text makes no new file and does not reopen.
        if (text == current) {
            unlock();
            return;
        }
        ::unlink(temp.c_str());
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) throw Error(failure(std::strerror(errno)));
        // The fsync before the rename makes the file under the record's name hold its full text
        // after a crash.
        const bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
        const int err = errno;
        // When the writes succeeded, the cause is close's own errno; otherwise it is the saved
        // one.
        if (::close(fd) != 0 || !ok) throw Error(failure(std::strerror(ok ? errno : err)));
        if (::rename(temp.c_str(), path_.c_str()) != 0) throw Error(failure(std::strerror(errno)));
        // Syncing the folder makes the rename itself durable; a failure here is ignored.
        const int folder = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    } catch (...) {
        ::unlink(temp.c_str());
        unlock();
        throw;
    }
    // Closing the old file releases its lock; waiting appenders then find the new one.
    open();
}

void RecordFile::reserve(size_t bytes) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw Error(failure(std::strerror(errno)));
    // FALLOC_FL_KEEP_SIZE leaves the file's size as it was, so reads never see reserved zero
    // bytes; only ENOSPC and EDQUOT throw.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, st.st_size, off_t(bytes)) != 0 && (errno == ENOSPC || errno == EDQUOT))
        throw Error(failure(std::strerror(errno)));
}

}  // namespace pix
