/*
 * Writes output bytes into a growable memory buffer or, through FileSink, into a temporary file
 * next to the target that commit() later moves or claims into place. The file is opened with
 * O_EXCL, so creation fails on an existing name instead of reusing it. FileSink gathers writes in
 * a 64 KiB buffer flushed with positioned writes, so seek() only has to flush and move the logical
 * position. Temporary names hold the host, the process id and a random token, which lets
 * removeOrphanedTempFiles read a leftover name back and delete the file once that process is gone.
 * The calls go construct, write and seek, then commit; destruction without commit unlinks the
 * temporary file.
 */
#include "image/sink.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "image/error.h"
#include "image/name_claim.h"

namespace pix {

// Writing past the end grows the buffer, and a write after seeking back overwrites in place.
// Seeking beyond the end leaves a zero-filled gap once more bytes follow.
void MemorySink::write(const void* data, size_t n) {
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    if (n) std::memcpy(bytes_.data() + pos_, data, n);
    pos_ += n;
}

namespace {
// Writes gather up to this many bytes before one pwrite; a full buffer is flushed at once.
constexpr size_t kBufferSize = 1 << 16;
constexpr std::string_view kTempPrefix = ".pixmarsh-";
constexpr std::string_view kTempSuffix = "~pxw.tmp";
// The last number a taken name may get before the write is an error.
constexpr int kMaxNumber = 9999;

// Only a full 8-byte getrandom result is used; a short read or an error falls back to the clock
// and a stack address.
uint64_t randomToken() {
    uint64_t token = 0;
    if (::getrandom(&token, sizeof token, 0) == ssize_t(sizeof token)) return token;
    // No entropy call: the clock and the address of a local still differ between tries.
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ uint64_t(uintptr_t(&token));
}

// True when the entry is a temporary file this user's process of this host
// wrote and that process has ended.
bool isOrphan(int folder, const char* name, const std::string& host) {
    // Names that don't parse, or that come from another host, are rejected before any system call,
    // since their pid cannot be probed here.
    const std::optional<TempFileOwner> owner = tempFileOwner(name);
    if (!owner || owner->host != host) return false;
    struct stat st {};
    // A symlink, a folder or a file owned by another user is never removed, even with a matching
    // name.
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Signal 0 only probes the process. ESRCH means it no longer exists, while EPERM (alive but
    // another user's) keeps the file.
    return ::kill(owner->pid, 0) != 0 && errno == ESRCH;
}

void syncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // For "out/a.png" the folder is "out/"; a bare name uses the current folder.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // A folder that cannot be opened is skipped without error.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

std::string temporaryFileHost() {
    char buf[256] = {};
    // At most 255 bytes are read, so buf stays NUL-terminated even when the name is truncated; a
    // failed or empty name becomes "localhost".
    if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "localhost";
    std::string host(buf);
    // A '/' would turn the name into a path, and a '~' would break the HOST~PID~TOKEN split that
    // tempFileOwner depends on.
    for (char& c : host)
        if (c == '/' || c == '~') c = '_';
    return host;
}

std::string temporaryFileName(const TempFileOwner& owner) {
    char token[17];
    // %016llx pads to exactly 16 lowercase hex digits, the only form tempFileOwner accepts; token
    // holds those plus the terminator.
    std::snprintf(token, sizeof token, "%016llx", static_cast<unsigned long long>(owner.token));
    return std::string(kTempPrefix) + owner.host + "~" + std::to_string(owner.pid) + "~" + token +
           std::string(kTempSuffix);
}

std::optional<TempFileOwner> tempFileOwner(const std::string& name) {
    const std::string_view n = name;
    // The name must be longer than prefix plus suffix, so the body has at least one character.
    if (n.size() <= kTempPrefix.size() + kTempSuffix.size() || !n.starts_with(kTempPrefix) || !n.ends_with(kTempSuffix))
        return std::nullopt;
    // HOST~PID~TOKEN; the host holds no "~".
    const std::string_view body = n.substr(kTempPrefix.size(), n.size() - kTempPrefix.size() - kTempSuffix.size());
    // Example: body "box~412~00000000000000ff" gives first 3 and second 7. Without a first '~' the
    // second search starts at npos and fails too.
    const size_t first = body.find('~'), second = body.find('~', first == std::string_view::npos ? first : first + 1);
    // An empty host or a missing separator rejects the name.
    if (first == 0 || first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
    const std::string_view pidText = body.substr(first + 1, second - first - 1);
    const std::string_view tokenText = body.substr(second + 1);
    // The pid must be 1 to 9 digits with no leading zero, so each pid has one spelling and fits
    // stol.
    if (pidText.empty() || pidText.size() > 9 || pidText[0] == '0' ||
        pidText.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Uppercase hex is refused because temporaryFileName only writes lowercase.
    if (tokenText.size() != 16 || tokenText.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return std::nullopt;
    return TempFileOwner{std::string(body.substr(0, first)), pid_t(std::stol(std::string(pidText))),
                         std::stoull(std::string(tokenText), nullptr, 16)};
}

// Entries are judged and unlinked relative to the open directory's descriptor, so readdir names
// are never joined into paths. "." and ".." never parse as temporary names, and failed unlinks are
// simply not counted.
size_t removeOrphanedTempFiles(const std::string& folder) {
    // An empty folder means the current one; a folder that cannot be opened yields 0.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const std::string host = temporaryFileHost();
    size_t removed = 0;
    while (const dirent* e = ::readdir(dir))
        if (isOrphan(::dirfd(dir), e->d_name, host) && ::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
    ::closedir(dir);
    return removed;
}

// The temporary file goes into the target's folder so that the final rename stays within one
// filesystem.
FileSink::FileSink(const std::string& path) : path_(path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The temporary name carries no image extension, so a scan never takes it for an input.
    TempFileOwner owner{temporaryFileHost(), ::getpid(), 0};
    // Only EEXIST retries with a fresh token, up to 100 times; any other open error stops at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        owner.token = randomToken();
        tempPath_ = folder + temporaryFileName(owner);
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    // errno comes from the last open, after all retries or at the first other failure.
    if (fd_ < 0) throw Error(msgCannotCreateWriter(path, std::strerror(errno)));
    // Reserved once, so the buffer never reallocates while it fills.
    buf_.reserve(kBufferSize);
}

FileSink::~FileSink() {
    if (fd_ >= 0) ::close(fd_);
    // After commit the file is left alone; otherwise the partial temporary file is deleted.
    if (!committed_) ::unlink(tempPath_.c_str());
}

void FileSink::flushBuffer() {
    size_t done = 0;
    while (done < buf_.size()) {
        // pwrite at bufStart_ + done puts the bytes where they belong whatever the descriptor's
        // own offset is, which is why seek needs no lseek.
        ssize_t n = ::pwrite(fd_, buf_.data() + done, buf_.size() - done, off_t(bufStart_ + done));
        // An interrupted call is retried with no progress counted.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes counts as a full disk, so a short write never passes silently.
            const int err = n < 0 ? errno : ENOSPC;
            throw Error(msgCannotWrite(path_, std::strerror(err)));
        }
        done += size_t(n);
    }
    buf_.clear();
}

void FileSink::write(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        // An empty buffer starts at the current logical position, which seek may have moved since
        // the last flush.
        if (buf_.empty()) bufStart_ = pos_;
        // Example: 100,000 bytes into an empty buffer flush 65,536 and leave 34,464 buffered.
        const size_t take = std::min(n, kBufferSize - buf_.size());
        buf_.insert(buf_.end(), p, p + take);
        p += take;
        n -= take;
        pos_ += take;
        if (buf_.size() == kBufferSize) flushBuffer();
    }
}

void FileSink::seek(uint64_t pos) {
    // Flushing first keeps the buffer one contiguous run starting at bufStart_.
    flushBuffer();
    pos_ = pos;
}

std::string FileSink::commit(const Placement& placement) {
    // The order is flush, optional fsync, check, close, then place. A throwing check leaves
    // committed_ false, so the destructor deletes the temporary file and the target stays as it
    // was.
    flushBuffer();
    if (placement.durable && ::fsync(fd_) != 0) throw Error(msgCannotWrite(path_, std::strerror(errno)));
    // The file stays open while it waits for its turn: a stopped command line
    // finds the files in hand by their open descriptors and removes them.
    if (placement.check) placement.check();
    const int fd = fd_;
    // fd_ is cleared before close so the destructor never closes the descriptor again, even when
    // close fails and throws.
    fd_ = -1;
    if (::close(fd) != 0) throw Error(msgCannotWrite(path_, std::strerror(errno)));
    std::string placed = path_;
    if (!placement.keepExisting) {
        if (::rename(tempPath_.c_str(), path_.c_str()) != 0)
            throw Error(msgCannotCreateWriter(path_, std::strerror(errno)));
    } else {
        // The first try claims the target name itself, and each later try claims
        // numberedName(path_, n - 1). Tries stop with an error after the name numbered kMaxNumber
        // is also taken.
        for (int n = 2;; ++n) {
            const int err = claimName(tempPath_, placed);
            if (err == 0) break;
            // Any error other than a taken name ends the loop at once.
            if (err != EEXIST || n > kMaxNumber) throw Error(msgCannotCreateWriter(placed, std::strerror(err)));
            placed = numberedName(path_, n);
        }
    }
    // Set before the folder sync, whose failures are not reported.
    committed_ = true;
    if (placement.durable) syncFolderOf(placed);
    return placed;
}

}  // namespace pix
