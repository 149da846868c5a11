/*
 * Turns byte counts and failures into text. sizeText scales by 1000 with one decimal,
 * changePercentText rounds the relative change, sizeChangeText joins the two, and failureLines
 * lists each failed input once.
 */
#include "engine/run_text.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace pix {

namespace {
constexpr const char* kMinus = "\u2212";  // the minus sign, not a hyphen
}  // namespace

std::string sizeText(int64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + " B";
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes);
    size_t unit = 0;
    // For 999,950 bytes, value is 999.95, and round(9999.5) = 10000, so it moves on to 0.99995 MB.
    // That prints "1.0 MB" rather than "1000.0 kB". The loop never goes past EB.
    value /= 1000;
    // Moves up a unit also when rounding to one decimal would show 1000.0.
    while (std::round(value * 10) >= 10000 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", value, kUnits[unit]);
    return buf;
}

std::string changePercentText(int64_t before, int64_t after) {
    // For 1000 bytes becoming 80, (80 − 1000) × 100 / 1000 = −92, which gives "−92 %".
    // sizeChangeText calls this only when before > 0.
    const long long percent = std::llround((double(after) - double(before)) * 100.0 / double(before));
    if (percent < 0) return kMinus + std::to_string(-percent) + " %";
    if (percent > 0) return "+" + std::to_string(percent) + " %";
    return "0 %";
}

std::string sizeChangeText(int64_t before, int64_t after) {
    std::string text = sizeText(before) + " \u2192 " + sizeText(after);
    if (before > 0) text += " (" + changePercentText(before, after) + ")";
    return text;
}

std::vector<std::string> failureLines(const RunResult& result) {
    std::vector<std::string> lines;
    std::set<std::string> named;
    for (const FileOutcome& f : result.files) {
        // insert fails for an input already named, so a path that failed twice gives one line.
        if (f.status != FileStatus::Failed || !named.insert(f.input).second) continue;
        lines.push_back(f.message.find(f.input) != std::string::npos ? f.message : f.input + ": " + f.message);
    }
    return lines;
}

}  // namespace pix
