#pragma once
// Where one user's settings and records live. Settings (the default profile
// and the window's placement file FORM.INI) go to $XDG_CONFIG_HOME/pixmarsh/,
// records a run keeps for later runs (the run log, the process-once record) to
// $XDG_STATE_HOME/pixmarsh/. A default.ini beside the executable takes
// precedence, so a build folder, the demo and the tests run self-contained.
// Every folder returned ends with "/"; none is created here: the first save
// creates it.
#include <string>

namespace pix {

// $XDG_CONFIG_HOME/pixmarsh/, or ~/.config/pixmarsh/ when the variable is
// unset, empty or not an absolute path.
std::string userConfigFolder();
// $XDG_STATE_HOME/pixmarsh/, or ~/.local/state/pixmarsh/ likewise.
std::string userStateFolder();

// The folder holding the default profile and FORM.INI: exeFolder when a
// default.ini exists there, else userConfigFolder().
std::string settingsFolder(const std::string& exeFolder);
// settingsFolder(exeFolder) + "default.ini".
std::string defaultProfilePath(const std::string& exeFolder);

// Creates the missing folders above a file about to be written, private to
// the user (mode 0700, as the base directory rules ask); failures are silent:
// the write that follows reports them.
void createFoldersFor(const std::string& filePath);

}  // namespace pix
