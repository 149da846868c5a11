/*
 * Wraps the POSIX calls the batch run needs: byte copies and in-memory bytes are streamed into a
 * FileSink and placed by its commit, while stat-based helpers report a path's kind, size, identity
 * and times. FileStamp is one stat snapshot, and comparing two snapshots tells whether a file
 * changed or whether two paths are one file. probeWriters asks the kernel, through a read lease,
 * whether anyone holds the file open for writing. The path helpers make paths absolute against the
 * working folder and turn them into comparable keys.
 */
#include "engine/file_helpers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "image/error.h"
#include "image/sink.h"

namespace pix {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Owns a descriptor and closes it on scope exit, so each throw in copyFile still releases the
// source; a negative fd (failed open) is not closed.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string copyFile(const std::string& source, const std::string& destination, const Placement& placement) {
    std::string dest = absolutePath(destination);
    // For example, source "in/a.jpg" with destination folder "/out" becomes "/out/a.jpg"; a source
    // without '/' is appended whole.
    if (isFolder(dest)) {
        const size_t slash = source.find_last_of('/');
        if (dest.back() != '/') dest += '/';
        dest += slash == std::string::npos ? source : source.substr(slash + 1);
    }
    // Non-blocking, so that a FIFO or device given as the source cannot hang the run.
    Fd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    struct stat st {};
    // The type test is made on the opened descriptor, so it describes the very file that will be
    // read.
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw Error(msgCannotOpen(source));
    // Refused before any FileSink is made on dest.
    if (sameFile(source, dest)) throw Error(msgCannotCreate(dest));
    FileSink out(dest);
    std::vector<char> chunk(1 << 16);
    while (true) {
        const ssize_t n = ::read(in.fd, chunk.data(), chunk.size());
        // An interrupted read is retried; zero bytes means end of file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error(msgCannotOpen(source));
        if (n == 0) break;
        out.write(chunk.data(), size_t(n));
    }
    return out.commit(placement);
}

std::string writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, const Placement& placement) {
    FileSink out(path);
    if (!bytes.empty()) out.write(bytes.data(), bytes.size());
    return out.commit(placement);
}

FileKind fileKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    if (S_ISDIR(st.st_mode)) return FileKind::Folder;
    return FileKind::Other;
}

FileStamp fileStamp(const std::string& path) {
    struct stat st {};
    FileStamp s;
    if (::stat(path.c_str(), &st) != 0) return s;
    s.kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.size = int64_t(st.st_size);
    // tv_nsec stays within 0..999999999, so the combined nanosecond count orders times correctly,
    // also before 1970.
    s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

WriterProbe probeWriters(const std::string& path) {
    const Fd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (fd.fd < 0) return {};
    // A writer that opens the file in the probe's instant breaks the lease and
    // the kernel signals its holder: SIGURG, ignored unless handled, not SIGIO,
    // which would end the process.
    ::fcntl(fd.fd, F_SETSIG, SIGURG);
    if (::fcntl(fd.fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd.fd, F_SETLEASE, F_UNLCK);
        return {WriterCheck::NoWriter, {}};
    }
    // Any other refusal gives Unknown with the system's text; a failed open above gives Unknown
    // with an empty cause, which callers take as nothing to warn about.
    if (errno == EAGAIN) return {WriterCheck::OpenForWriting, {}};
    return {WriterCheck::Unknown, std::strerror(errno)};
}

int64_t nowNs() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t fileSize(const std::string& path) {
    struct stat st {};
    // Folders count as nothing found, like a missing path.
    if (::stat(absolutePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

bool FileStamp::sameFileAs(const FileStamp& other) const {
    // Missing stamps keep device and inode at 0, so the kind test stops two missing paths from
    // matching.
    return kind != FileKind::Missing && other.kind != FileKind::Missing && device == other.device &&
           inode == other.inode;
}

int64_t fileDate(const FileStamp& stamp) {
    if (stamp.kind == FileKind::Missing) return -1;
    // Whole seconds, rounded down also before 1970, as the file system keeps them.
    int64_t seconds = stamp.modifiedNs / 1000000000;
    // Division truncates toward zero: -1.5 s gives -1 with remainder -0.5 s, corrected to -2.
    if (stamp.modifiedNs % 1000000000 < 0) --seconds;
    // Clearing the low bit rounds down to an even second: 1001 gives 1000, -3 gives -4.
    return seconds & ~int64_t(1);
}

int64_t fileDate(const std::string& path) { return fileDate(fileStamp(path)); }

void setFileDate(const std::string& path, int64_t date) {
    // A -1 from fileDate on a missing file makes this a no-op; UTIME_OMIT leaves the access time
    // alone.
    if (date < 0) return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(date);
    times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void createFolders(const std::string& folder) {
    std::string path;
    for (size_t i = 0; i < folder.size(); ++i) {
        path += folder[i];
        if (folder[i] == '/' || i + 1 == folder.size()) {
            // Each prefix ending in '/' and the whole path are made in turn: "/a/b" makes "/a/"
            // then "/a/b"; the bare root is skipped and existing folders only fail silently.
            if (path.size() > 1) ::mkdir(path.c_str(), 0777);
        }
    }
}

void deleteFile(const std::string& path) { ::unlink(path.c_str()); }

std::string deleteFileReporting(const std::string& path) {
    // A file already gone counts as deleted.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return std::strerror(errno);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // A folder is reported as not existing.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[PATH_MAX];
    // Without a working folder the relative path comes back unchanged.
    if (!::getcwd(buf, sizeof buf)) return path;
    std::string cwd(buf);
    if (cwd.empty() || cwd.back() != '/') cwd += '/';
    return cwd + path;
}

std::string normalPath(const std::string& path) {
    const std::string abs = absolutePath(path);
    std::vector<std::string> parts;
    size_t start = 0;
    // Using <= lets the part after the last '/' be handled: "/a/./b/../c//d" gives "/a/c/d"; ".."
    // at the root is dropped, and "/" itself gives "".
    while (start <= abs.size()) {
        const size_t slash = std::min(abs.find('/', start), abs.size());
        const std::string part = abs.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string key;
    for (const std::string& part : parts) key += "/" + part;
    return key;
}

std::string executableFolder() {
    char buf[PATH_MAX];
    // readlink does not end the buffer with a terminator, so only n bytes are used; one byte is
    // kept spare.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string p(buf, size_t(n));
    return p.substr(0, p.find_last_of('/') + 1);
}

}  // namespace pix
