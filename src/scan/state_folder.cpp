/*
 * An absolute XDG_STATE_HOME wins; otherwise HOME is used, and without HOME the path is relative
 * to the working folder.
 */
#include "scan/state_folder.h"

#include <cstdlib>

namespace pix {

std::string userStateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return std::string(state) + "/pixmarsh/";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/state/pixmarsh/";
}

}  // namespace pix
