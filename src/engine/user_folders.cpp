#include "engine/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/file_helpers.h"

namespace pix {

namespace {

// The home folder: $HOME, or the account's entry when HOME is unset (a
// service started without a login environment).
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// A base folder named by an environment variable, or home + fallback. The
// base directory rules ignore a relative value: it would depend on the
// working folder of whoever started the program.
std::string baseFolder(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return withSlash(value);
    return withSlash(homeFolder()) + fallbackUnderHome;
}

}  // namespace

std::string userConfigFolder() { return baseFolder("XDG_CONFIG_HOME", ".config/") + "pixmarsh/"; }

std::string userStateFolder() { return baseFolder("XDG_STATE_HOME", ".local/state/") + "pixmarsh/"; }

std::string settingsFolder(const std::string& exeFolder) {
    const std::string beside = withSlash(exeFolder);
    return fileExists(beside + "default.ini") ? beside : userConfigFolder();
}

std::string defaultProfilePath(const std::string& exeFolder) { return settingsFolder(exeFolder) + "default.ini"; }

void createFoldersFor(const std::string& filePath) {
    for (size_t slash = filePath.find('/', 1); slash != std::string::npos; slash = filePath.find('/', slash + 1))
        ::mkdir(filePath.substr(0, slash).c_str(), 0700);
}

}  // namespace pix
