#pragma once
// The profile `pixmarsh-cli init` writes: every key of the key table on a
// commented line showing the value a run takes without it, under a line
// that says what the key does. Settings given to init stand uncommented in
// their key's place.
#include <string>
#include <vector>

#include "profile/profile_lines.h"

namespace pix {

std::vector<std::string> profileTemplate(const std::vector<KeySetting>& settings = {});

}  // namespace pix
