#include "readers/input_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace pix {

namespace {

// A read lease on fd: while it is held, opening the file for writing or
// truncating it waits until the lease is given up (at close), so a mapped
// file keeps its bytes. The break is announced with SIGURG, whose default
// action is to ignore it, instead of SIGIO, which would end the process.
bool takeReadLease(int fd) {
    return ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

bool readWhole(int fd, std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;  // the file shrank meanwhile: what is there is all there is
        done += size_t(n);
    }
    data.resize(done);
    return true;
}

}  // namespace

InputFile::~InputFile() {
    if (mapped_) ::munmap(mapped_, size_);
    if (fd_ >= 0) ::close(fd_);  // also gives up the lease
}

void InputFile::release(size_t from, size_t to) {
    if (!mapped_) return;
    to = std::min(to, size_);
    if (from == 0) {
        const size_t end = to / page_ * page_;
        if (end <= released_) return;
        ::madvise(mapped_ + released_, end - released_, MADV_DONTNEED);
        released_ = end;
        return;
    }
    if (to < size_) return;  // only a prefix or a tail is given back
    const size_t begin = std::max((from + page_ - 1) / page_ * page_, released_);
    const size_t end = std::min(releasedFrom_, (size_ + page_ - 1) / page_ * page_);
    if (begin >= end) return;
    ::madvise(mapped_ + begin, end - begin, MADV_DONTNEED);
    releasedFrom_ = begin;
}

bool InputFile::open(const std::string& path, size_t copyAtMost) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size_ = size_t(st.st_size);
    if (size_ == 0) return true;
    if (takeReadLease(fd_)) {
        // The size may have changed between fstat and the lease.
        if (::fstat(fd_, &st) == 0 && size_t(st.st_size) == size_) {
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
            if (p != MAP_FAILED) {
                ::madvise(p, size_, MADV_SEQUENTIAL);
                mapped_ = static_cast<uint8_t*>(p);
                page_ = size_t(::sysconf(_SC_PAGESIZE));
                return true;
            }
        }
        ::fcntl(fd_, F_SETLEASE, F_UNLCK);
        if (::fstat(fd_, &st) != 0) return false;
        size_ = size_t(st.st_size);
    }
    copy_.resize(std::min(size_, copyAtMost));
    if (!readWhole(fd_, copy_)) return false;
    size_ = copy_.size();
    return true;
}

}  // namespace pix
