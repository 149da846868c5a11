#pragma once
// The system's rounding: the nearest integer, an exact half going to the
// even neighbour, whatever the floating-point environment's rounding mode.
// Every rounding of a computed value to a whole number goes through here.
#include <cmath>
#include <cstdint>

namespace pix {

// The rounded value itself, still in extended precision (exact: floor and
// the fraction below it are both representable). Infinities and NaN pass
// through; callers that need an integer clamp first.
inline long double roundHalfEven(long double x) {
    const long double f = std::floor(x);
    const long double d = x - f;
    if (d > 0.5L) return f + 1;
    if (d < 0.5L) return f;
    return std::fmod(f, 2.0L) == 0.0L ? f : f + 1;
}

// The rounded value as an integer, for values well inside the 64-bit range.
inline int64_t roundHalfEven(double x) { return int64_t(roundHalfEven(static_cast<long double>(x))); }

}  // namespace pix
