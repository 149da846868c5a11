#pragma once
// The profile as the command line takes it: which file, its lines with the
// --set settings in place, and the profile `init` writes.
#include <string>
#include <vector>

#include "profile/profile_lines.h"

namespace pix {

// The message for a run with no --profile and no default profile anywhere:
// where one was looked for and how to make one.
std::string noProfileMessage(const std::string& exeFolder);

// The warning before a run whose outputs replace their inputs, naming the
// example file.
std::string replacedOriginalsWarning(const std::string& example);

// The lines of the profile file with the settings in place. Throws when the
// file cannot be read, and when it is not there any more.
std::vector<ProfileLine> cliProfileLines(const std::string& path, const std::vector<KeySetting>& settings);

// Writes init's profile to path, never over an existing file. Returns the
// exit status; messages go to standard error, the file's name to standard
// output.
int writeInitProfile(const std::string& path, const std::vector<KeySetting>& settings);

}  // namespace pix
