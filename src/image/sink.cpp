#include "image/sink.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "image/error.h"

namespace pix {

void MemorySink::write(const void* data, size_t n) {
    if (pos_ + n > bytes_.size()) bytes_.resize(pos_ + n);
    if (n) std::memcpy(bytes_.data() + pos_, data, n);
    pos_ += n;
}

namespace {
constexpr size_t kBufferSize = 1 << 16;
constexpr const char* kTempPrefix = ".pixmarsh-";
constexpr const char* kTempSuffix = ".tmp";

std::string hostName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
    std::string host(buf);
    for (char& c : host)
        if (c == '/') c = '_';
    return host;
}

// True when name is a temporary file of this host whose process has ended.
bool isOrphan(const std::string& name, const std::string& host) {
    const std::optional<TempFileOwner> owner = tempFileOwner(name);
    if (!owner || (owner->host.empty() ? host : owner->host) != host) return false;
    return ::kill(owner->pid, 0) != 0 && errno == ESRCH;
}

void syncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
}  // namespace

std::optional<TempFileOwner> tempFileOwner(const std::string& name) {
    const size_t pre = std::strlen(kTempPrefix), suf = std::strlen(kTempSuffix);
    if (name.size() <= pre + suf || name.compare(0, pre, kTempPrefix) != 0 ||
        name.compare(name.size() - suf, suf, kTempSuffix) != 0)
        return std::nullopt;
    // HOST-PID-N, or PID-N as older runs named them; the host may hold "-".
    const std::string body = name.substr(pre, name.size() - pre - suf);
    const size_t lastDash = body.rfind('-');
    if (lastDash == std::string::npos || lastDash == 0) return std::nullopt;
    const size_t pidDash = body.rfind('-', lastDash - 1);
    const std::string pidText = pidDash == std::string::npos ? body.substr(0, lastDash)
                                                              : body.substr(pidDash + 1, lastDash - pidDash - 1);
    if (pidText.empty() || pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const pid_t pid = pid_t(std::stol(pidText));
    if (pid <= 0) return std::nullopt;
    return TempFileOwner{pidDash == std::string::npos ? std::string() : body.substr(0, pidDash), pid};
}

size_t removeOrphanedTempFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const std::string host = hostName();
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    size_t removed = 0;
    while (const dirent* e = ::readdir(dir))
        if (isOrphan(e->d_name, host) && ::unlink((base + e->d_name).c_str()) == 0) ++removed;
    ::closedir(dir);
    return removed;
}

FileSink::FileSink(const std::string& path) : path_(path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The temporary name carries no image extension, so a scan never takes it for an input.
    uint64_t stamp = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt, ++stamp) {
        tempPath_ = folder + kTempPrefix + hostName() + "-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) +
                    kTempSuffix;
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) throw Error(msgCannotCreateWriter(path, std::strerror(errno)));
    buf_.reserve(kBufferSize);
}

FileSink::~FileSink() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(tempPath_.c_str());
}

void FileSink::flushBuffer() {
    size_t done = 0;
    while (done < buf_.size()) {
        ssize_t n = ::pwrite(fd_, buf_.data() + done, buf_.size() - done, off_t(bufStart_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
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
        if (buf_.empty()) bufStart_ = pos_;
        const size_t take = std::min(n, kBufferSize - buf_.size());
        buf_.insert(buf_.end(), p, p + take);
        p += take;
        n -= take;
        pos_ += take;
        if (buf_.size() == kBufferSize) flushBuffer();
    }
}

void FileSink::seek(uint64_t pos) {
    flushBuffer();
    pos_ = pos;
}

void FileSink::commit(const CommitCheck& check, bool durable) {
    flushBuffer();
    if (durable && ::fsync(fd_) != 0) throw Error(msgCannotWrite(path_, std::strerror(errno)));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw Error(msgCannotWrite(path_, std::strerror(errno)));
    if (check) check();
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0)
        throw Error(msgCannotCreateWriter(path_, std::strerror(errno)));
    committed_ = true;
    if (durable) syncFolderOf(path_);
}

}  // namespace pix
