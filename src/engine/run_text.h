#pragma once
// Texts every front end builds from a run's result: sizes as a person reads
// them (decimal units: 1 kB = 1000 bytes) and the failed files with their
// causes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_result.h"

namespace pix {

// "512 B", "1.2 kB", "15.2 MB", "3.0 GB": one decimal from kB on.
std::string sizeText(int64_t bytes);
// "15.2 MB → 1.2 MB (−92 %)"; without the change when before is 0.
std::string sizeChangeText(int64_t before, int64_t after);
// "−92 %", "+5 %", "0 %": the change from before to after, rounded.
std::string changePercentText(int64_t before, int64_t after);

// Each failed file once, in job order: "file: cause", or the cause alone
// when it names the file already.
std::vector<std::string> failureLines(const RunResult& result);

}  // namespace pix
