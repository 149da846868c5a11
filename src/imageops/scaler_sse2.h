#pragma once
// SSE2 helpers shared by the scaler's vector files, and the SSSE3 and AVX2
// variants that scaler_sse2.cpp picks when the processor has them. Only for
// builds whose baseline includes SSE2 (every x86-64 build).
#if defined(__SSE2__)
#include <immintrin.h>

#include <cstring>

#include "imageops/scaler_rows.h"

// The variants chosen at run time need GCC's target attribute and
// __builtin_cpu_supports.
#if defined(__GNUC__)
#define PIX_SCALER_RUNTIME_VARIANTS 1
#endif

namespace pix {

inline __m128i dot(const int16_t* a, const int16_t* w, int32_t taps) {
    __m128i acc = _mm_setzero_si128();
    for (int32_t t = 0; t < taps; t += 8)
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + t)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + t))));
    return acc;
}

// [sum(a), sum(b), sum(c), sum(d)]
inline __m128i hsum4(__m128i a, __m128i b, __m128i c, __m128i d) {
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// Quotients clamped to 0..255 for divisors accepted by fastDivisor, given
// as their float reciprocals.
inline __m128i divClamp(__m128i sums, __m128 reciprocal) {
    __m128 q = _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sums), _mm_set1_ps(0.5f)), reciprocal);
    q = _mm_min_ps(_mm_max_ps(q, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(q);
}

// Four outputs' sums to bytes.
inline void storeFour(__m128i sums, const int32_t* d, const float* reciprocal, uint8_t* o) {
    if (fastDivisor(d[0]) && fastDivisor(d[1]) && fastDivisor(d[2]) && fastDivisor(d[3])) {
        const __m128i q = divClamp(sums, _mm_loadu_ps(reciprocal));
        const uint32_t v = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q)));
        std::memcpy(o, &v, 4);
    } else {
        alignas(16) int32_t s[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
        for (int k = 0; k < 4; ++k) o[k] = divideClamp(s[k], d[k]);
    }
}

#if PIX_SCALER_RUNTIME_VARIANTS
bool haveSsse3();
int32_t spreadBgrSsse3(const uint8_t* px, int32_t count, int16_t* b, int16_t* g, int16_t* r);

bool haveAvx2();
int32_t channelRowAvx2(const int16_t* pl, const ContributionTable& tab, const float* reciprocal, uint8_t* o);
size_t accumulatePairAvx2(int32_t* acc, const uint8_t* a, const uint8_t* b, int32_t wa, int32_t wb, size_t n);
#endif

}  // namespace pix

#endif
