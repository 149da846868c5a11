#pragma once
#include <string>

namespace pix {

// The user's state folder for Pixmarsh ($XDG_STATE_HOME/pixmarsh/, else
// ~/.local/state/pixmarsh/), ending in "/"; it is created when first written.
std::string userStateFolder();

}  // namespace pix
