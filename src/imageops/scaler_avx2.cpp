// The scaler's multiply-adds 256 bits wide, for processors with AVX2
// (chosen at run time; the integer sums are the same whatever the width).
#include "imageops/scaler_sse2.h"

#if PIX_SCALER_RUNTIME_VARIANTS

namespace pix {

namespace {

// Sums a[t] * w[t] over taps 16-bit pairs, sixteen per step; as taps is a multiple of 8, at most
// one group of 8 remains for the 128-bit step. The four 32-bit lanes come back unreduced.
__attribute__((target("avx2"))) inline __m128i dotAvx2(const int16_t* a, const int16_t* w, int32_t taps) {
    __m256i acc = _mm256_setzero_si256();
    int32_t t = 0;
    for (; t + 16 <= taps; t += 16)
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + t)),
                                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + t))));
    // Folds the upper 128-bit half onto the lower, leaving four partial sums.
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    if (t < taps)
        s = _mm_add_epi32(s, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + t)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + t))));
    return s;
}

}  // namespace

// Four outputs per step: output i's weights start at i * taps, so the next three lists follow at w
// + taps onward, and each list reads the plane from its first position minus tab.lo. Returns the
// largest multiple of 4 not above dw; the caller finishes the rest.
__attribute__((target("avx2"))) int32_t channelRowAvx2(const int16_t* pl, const ContributionTable& tab,
                                                       const float* reciprocal, uint8_t* o) {
    const int32_t taps = tab.taps, dw = tab.dstSize;
    int32_t i = 0;
    for (; i + 4 <= dw; i += 4) {
        const int16_t* w = tab.weights.data() + size_t(i) * size_t(taps);
        const int32_t* f = tab.first.data() + i;
        const __m128i s = hsum4(dotAvx2(pl + (f[0] - tab.lo), w, taps), dotAvx2(pl + (f[1] - tab.lo), w + taps, taps),
                                dotAvx2(pl + (f[2] - tab.lo), w + 2 * taps, taps),
                                dotAvx2(pl + (f[3] - tab.lo), w + 3 * taps, taps));
        storeFour(s, tab.weightSum.data() + i, reciprocal + i, o + i);
    }
    return i;
}

bool haveAvx2() {
    // Probed once, on the first call; later calls read the stored result.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// acc[x] += wa * a[x] + wb * b[x] for x in [0, n - n % 32), 256 bits wide.
__attribute__((target("avx2"))) size_t accumulatePairAvx2(int32_t* acc, const uint8_t* a, const uint8_t* b,
                                                          int32_t wa, int32_t wb, size_t n) {
    // Each 32-bit lane holds wa in its low 16 bits and wb in its high 16 bits, so madd on a
    // zero-extended interleaved pair (a[x], b[x]) gives wa * a[x] + wb * b[x], both weights read
    // as signed 16-bit. Example: wa = 3, wb = 2, a = 10, b = 20 gives 70.
    const __m256i wv = _mm256_set1_epi32(int32_t((uint32_t(uint16_t(wb)) << 16) | uint16_t(wa)));
    const __m256i zero = _mm256_setzero_si256();
    size_t x = 0;
    for (; x + 32 <= n; x += 32) {
        // Lanes of 128 bits: unpacking interleaves within each half, so the
        // four products below cover x + 0..7, 16..23, 8..15 and 24..31.
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        const __m256i lo = _mm256_unpacklo_epi8(va, vb), hi = _mm256_unpackhi_epi8(va, vb);
        const __m256i p0 = _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), wv);  // x+0..3 | x+16..19
        const __m256i p1 = _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), wv);  // x+4..7 | x+20..23
        const __m256i p2 = _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), wv);  // x+8..11 | x+24..27
        const __m256i p3 = _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), wv);  // x+12..15 | x+28..31
        __m256i* q = reinterpret_cast<__m256i*>(acc + x);
        // Selector 0x20 joins the low halves of two products and 0x31 their high halves, so q
        // through q + 3 receive x + 0..7, 8..15, 16..23 and 24..31 in order.
        _mm256_storeu_si256(q, _mm256_add_epi32(_mm256_loadu_si256(q), _mm256_permute2x128_si256(p0, p1, 0x20)));
        _mm256_storeu_si256(q + 1, _mm256_add_epi32(_mm256_loadu_si256(q + 1), _mm256_permute2x128_si256(p2, p3, 0x20)));
        _mm256_storeu_si256(q + 2, _mm256_add_epi32(_mm256_loadu_si256(q + 2), _mm256_permute2x128_si256(p0, p1, 0x31)));
        _mm256_storeu_si256(q + 3, _mm256_add_epi32(_mm256_loadu_si256(q + 3), _mm256_permute2x128_si256(p2, p3, 0x31)));
    }
    // x is a multiple of 32 no greater than n; the caller adds the remaining n % 32 bytes.
    return x;
}

}  // namespace pix

#endif
