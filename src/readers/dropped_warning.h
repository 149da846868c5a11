#pragma once
// The warning of a file holding more pictures than the one taken.
#include <cstdint>
#include <string>

namespace pix {

// "<taken> of N taken; N-1 <one|many> dropped", e.g. "first page of 3
// taken; 2 pages dropped".
inline std::string droppedWarning(const std::string& taken, int64_t total, const char* one, const char* many) {
    return taken + " of " + std::to_string(total) + " taken; " + std::to_string(total - 1) + " " +
           (total == 2 ? one : many) + " dropped";
}

}  // namespace pix
