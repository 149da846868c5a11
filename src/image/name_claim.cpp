#include "image/name_claim.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pix {

namespace {

// The errors by which a file system says it does not offer a way.
bool unsupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EPERM; }

int byRename(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return errno == EEXIST ? EEXIST : unsupported(errno) ? ENOTSUP : errno;
}

int byLink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        const int err = errno;
        // Over NFS a link whose reply was lost reports an error though it
        // was made: the temporary file then has two names.
        struct stat st {};
        if (err == EEXIST || ::stat(from.c_str(), &st) != 0 || st.st_nlink != 2)
            return err == EEXIST ? EEXIST : unsupported(err) ? ENOTSUP : err;
    }
    ::unlink(from.c_str());
    return 0;
}

int byPlaceholder(const std::string& from, const std::string& to) {
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    const int err = errno;
    ::unlink(to.c_str());
    return err;
}

}  // namespace

int claimNameBy(ClaimWay way, const std::string& from, const std::string& to) {
    switch (way) {
        case ClaimWay::RenameNoReplace: return byRename(from, to);
        case ClaimWay::LinkThenUnlink: return byLink(from, to);
        case ClaimWay::ExclusivePlaceholder: return byPlaceholder(from, to);
    }
    return ENOTSUP;
}

int claimName(const std::string& from, const std::string& to) {
    int err = ENOTSUP;
    for (ClaimWay way : {ClaimWay::RenameNoReplace, ClaimWay::LinkThenUnlink, ClaimWay::ExclusivePlaceholder}) {
        err = claimNameBy(way, from, to);
        if (err != ENOTSUP) break;
    }
    return err;
}

std::string numberedName(const std::string& path, int n) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // A name's leading dot begins no extension.
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();
    return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

}  // namespace pix
