#pragma once
// Whether a profile's outputs would replace their inputs: an output with the
// input's own folder, name and extension. Judged from the profile's lines
// alone, so that a front end can ask before the first file is touched.
#include <optional>
#include <string>
#include <vector>

namespace pix {

// The output path the profile's lines give the input (the same folder, name
// and extension rules as the run's plan).
std::string plannedOutput(const std::vector<std::string>& lines, const std::string& input);

// The first of files whose output would be the file itself; nothing when none
// would be, or when the profile has the replaceoriginals flag.
std::optional<std::string> inPlaceExample(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& files);

}  // namespace pix
