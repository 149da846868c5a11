#include "cli/own_temp_files.h"

#include <dirent.h>
#include <unistd.h>

#include <string>

namespace pix {

namespace {

// True for a temporary output name of this process: ".pixmarsh-", the host,
// "-PID-", a number, ".tmp".
bool isOwnTemporaryName(const std::string& name, const std::string& pidPart) {
    const std::string prefix = ".pixmarsh-", suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string body = name.substr(prefix.size() - 1, name.size() - prefix.size() - suffix.size() + 1);
    const size_t lastDash = body.rfind('-');
    const std::string number = body.substr(lastDash + 1);
    const std::string head = body.substr(0, lastDash + 1);  // "-HOST-PID-"
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
           head.size() > pidPart.size() && head.compare(head.size() - pidPart.size(), pidPart.size(), pidPart) == 0;
}

}  // namespace

size_t removeOwnTemporaryFiles() {
    // The open descriptors name the files in hand; a temporary file is open
    // from its creation until just before it is renamed into place.
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return 0;
    const std::string pidPart = "-" + std::to_string(::getpid()) + "-";
    size_t removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, size_t(n));
        const size_t slash = path.find_last_of('/');
        if (path[0] != '/' || slash == std::string::npos) continue;
        if (isOwnTemporaryName(path.substr(slash + 1), pidPart) && ::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace pix
