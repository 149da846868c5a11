#pragma once
// Samples of any depth to 8 bits the way ImageMagick (16-bit build) reads
// and then stores them at 8 bits: first to a 16-bit quantum by the sample's
// full range, rounded half up, then to 8 bits by the full ranges, truncated.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pix {

// v of full scale `full` (2^bits - 1, or 1 for floats) as a 16-bit quantum.
inline uint32_t quantum16(double v, double full) {
    const double q = std::floor(65535.0 * v / full + 0.5);
    return q >= 65535 ? 65535u : q > 0 ? uint32_t(q) : 0u;  // also catches NaN
}

// A 16-bit quantum as 8 bits: 255 q / 65535, truncated (exact for 8-bit
// samples, whose quanta are multiples of 257).
inline uint8_t quantum16To8(uint32_t q) { return uint8_t(q * 255 / 65535); }

// A colour quantum stored premultiplied by alpha qa, unpremultiplied. Alpha 0
// keeps black black and makes any other value full.
inline uint32_t unpremultiply(uint32_t q, uint32_t qa) {
    if (qa == 0) return q == 0 ? 0 : 65535;
    const double v = std::floor(double(q) * 65535.0 / double(qa) + 0.5);
    return v >= 65535 ? 65535u : uint32_t(v);
}

}  // namespace pix
