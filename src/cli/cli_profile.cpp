/*
 * Builds the command line's profile texts and files: the message for a run with no profile, the
 * warning for outputs that replace their originals, the profile's numbered lines with the --set
 * settings applied, and the new profile `init` writes. writeInitProfile creates the file
 * exclusively, writes the template's lines and returns 1 with the reason on standard error when
 * creating, writing or closing fails; after a write or close failure it unlinks the partial file.
 */
#include "cli/cli_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/error.h"
#include "profile/profile_file.h"
#include "profile/profile_template.h"
#include "engine/user_folders.h"

namespace pix {

std::string noProfileMessage(const std::string& exeFolder) {
    std::string beside = exeFolder;
    // The slash is added only when missing, so "/opt/pix" and "/opt/pix/" both give
    // "/opt/pix/default.ini".
    if (beside.empty() || beside.back() != '/') beside += '/';
    return "no profile to run: no --profile was given and there is no default profile (neither " + beside +
           "default.ini nor " + userConfigFolder() +
           "default.ini); make one with\n"
           "  pixmarsh-cli init\n"
           "then set its directory (the folder to convert) and savein (where outputs go)";
}

std::string replacedOriginalsWarning(const std::string& example) {
    return "this run writes its outputs over their originals (" + example +
           " is replaced by its own output); set savein, prefix or suffix to keep the originals, or add the line "
           "replaceoriginals to the profile if that is what you want";
}

std::vector<ProfileLine> cliProfileLines(const std::string& path, const std::vector<KeySetting>& settings) {
    std::vector<std::string> raw;
    if (!readProfileFile(path, raw)) throw Error("the profile " + path + " is not there any more");
    return withSettings(numberedLines(path, raw), settings);
}

int writeInitProfile(const std::string& path, const std::vector<KeySetting>& settings) {
    std::string text;
    // Each template line ends in CR LF, including the last.
    for (const std::string& line : profileTemplate(settings)) text += line + "\r\n";
    createFoldersFor(path);
    // O_EXCL: an existing profile, or one made meanwhile, is never replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        std::fprintf(stderr, "pixmarsh-cli: %s: %s\n", path.c_str(),
                     err == EEXIST ? "already there; init never replaces a profile (name another FILE)"
                                   : std::strerror(err));
        return 1;
    }
    size_t done = 0;
    // write may take fewer bytes than asked; the loop resumes from done until every byte is out.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A return of 0 is treated as a failure too, so the loop cannot spin without progress.
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            std::fprintf(stderr, "pixmarsh-cli: cannot write %s: %s\n", path.c_str(), std::strerror(err));
            return 1;
        }
        done += size_t(n);
    }
    // close can report a write error that was deferred, so its failure also discards the file.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        std::fprintf(stderr, "pixmarsh-cli: cannot write %s: %s\n", path.c_str(), std::strerror(err));
        return 1;
    }
    std::printf("wrote %s: every key, commented, with its default and what it does\n", path.c_str());
    return 0;
}

}  // namespace pix
