#include "cli/own_temp_files.h"

#include <dirent.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "image/sink.h"

namespace pix {

size_t removeOwnTemporaryFiles() {
    // The open descriptors name the files in hand; a temporary file is open
    // from its creation until just before it is renamed into place.
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return 0;
    size_t removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, size_t(n));
        const size_t slash = path.find_last_of('/');
        if (path[0] != '/' || slash == std::string::npos) continue;
        const std::optional<TempFileOwner> owner = tempFileOwner(path.substr(slash + 1));
        if (owner && owner->pid == ::getpid() && owner->host == temporaryFileHost() && ::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace pix
