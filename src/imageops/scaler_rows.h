#pragma once
// The scaler's inner loops over one row, as the passes call them. The plain
// loops stay in scaler.cpp; the functions here run the part of a row that the
// processor's vector instructions can take (scaler_sse2.cpp, with its SSSE3
// and AVX2 variants chosen at run time) and return how far they got, so the
// caller finishes the rest with the plain loop. Both give the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imageops/resample_filters.h"

namespace pix {

// One output byte from a channel sum and its list's weight sum: the quotient
// truncated toward zero and clamped; with a weight sum of 0 the sum read as
// unsigned and shifted right by 8 (a negative sum ends as 255).
inline uint8_t divideClamp(int32_t sum, int32_t weightSum) {
    const int64_t q = weightSum != 0 ? int64_t(sum) / weightSum : int64_t(uint32_t(sum) >> 8);
    return uint8_t(std::clamp<int64_t>(q, 0, 255));
}

// Fast exact division: for a divisor 0 < d <= 8192, trunc((n + 0.5) * (1/d))
// in floats equals the truncated quotient n / d wherever it lies in 0..255:
// (n + 0.5) / d stays at least 0.5/d >= 2^-14 away from every integer, and
// the two float roundings move a value below 256 by at most 2^-15. Sums that
// give quotients outside 0..255 clamp to 0 or 255 either way (their sign and
// size survive the float conversion).
inline bool fastDivisor(int32_t d) { return d > 0 && d <= 8192; }

// Pixels [0, k) of a 24-bit row into three 16-bit planes; returns k.
int32_t spreadBgrVector(const uint8_t* px, int32_t count, int16_t* b, int16_t* g, int16_t* r);

// Outputs [0, k) of one channel of one row of the horizontal pass from the
// 16-bit plane pl (position p of the lists at pl[p - tab.lo]); returns k.
int32_t channelRowVector(const int16_t* pl, const ContributionTable& tab, const float* reciprocal, uint8_t* o);

// acc[x] += wa * a[x] + wb * b[x] for x in [0, k); returns k.
size_t accumulatePairVector(int32_t* acc, const uint8_t* a, const uint8_t* b, int32_t wa, int32_t wb, size_t n);

// out[x] = divideClamp(acc[x], d) for x in [0, k); returns k.
size_t divideRowVector(const int32_t* acc, int32_t d, uint8_t* out, size_t n);

}  // namespace pix
