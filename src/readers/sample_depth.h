#pragma once
// Samples deeper than 8 bits brought to 8: v * 255 / max rounded to the
// nearest. With max = 2^bits - 1 odd, no sample falls on an exact half.
#include <cstdint>

namespace pix {

inline uint8_t sampleTo8Bits(uint32_t v, uint32_t max) {
    return uint8_t((uint64_t(v) * 255 + max / 2) / max);
}

}  // namespace pix
