#pragma once
// The codec libraries this build runs on, with their versions, for --version
// and bug reports.
#include <string>

namespace pix {

// One line per library: "libjpeg-turbo 2.1.5 (API 62)", "libpng 1.6.39", ...
std::string libraryVersions();

}  // namespace pix
