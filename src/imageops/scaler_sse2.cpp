// The scaler's row loops with SSE2, the x86-64 baseline, handing over to the
// SSSE3 and AVX2 variants where the processor has them. Builds without SSE2
// do the whole row in the plain loops.
#include "imageops/scaler_rows.h"
#include "imageops/scaler_sse2.h"

namespace pix {

#if defined(__SSE2__)

namespace {

// Computes outputs in groups of four. Output i dots taps weights, stored taps per output from
// index i*taps, against the samples from first[i], with pl indexed from tab.lo. It returns how
// many outputs it wrote, a multiple of 4, so dw 10 returns 8 and the caller finishes outputs 8 and
// 9.
int32_t channelRowSse2(const int16_t* pl, const ContributionTable& tab, const float* reciprocal, uint8_t* o) {
    const int32_t taps = tab.taps, dw = tab.dstSize;
    int32_t i = 0;
    for (; i + 4 <= dw; i += 4) {
        const int16_t* w = tab.weights.data() + size_t(i) * size_t(taps);
        const int32_t* f = tab.first.data() + i;
        // hsum4 puts each output's total in its own lane, so lane k belongs to output i+k.
        const __m128i s = hsum4(dot(pl + (f[0] - tab.lo), w, taps), dot(pl + (f[1] - tab.lo), w + taps, taps),
                                dot(pl + (f[2] - tab.lo), w + 2 * taps, taps),
                                dot(pl + (f[3] - tab.lo), w + 3 * taps, taps));
        // The float reciprocals are used only when all four weight sums pass fastDivisor;
        // otherwise each lane is divided exactly with divideClamp.
        storeFour(s, tab.weightSum.data() + i, reciprocal + i, o + i);
    }
    return i;
}

}  // namespace

// Returns the number of pixels spread into the planes. Without SSSE3 it returns 0 and the caller
// spreads every pixel.
int32_t spreadBgrVector(const uint8_t* px, int32_t count, int16_t* b, int16_t* g, int16_t* r) {
#if PIX_SCALER_RUNTIME_VARIANTS
    if (haveSsse3()) return spreadBgrSsse3(px, count, b, g, r);
#endif
    return 0;
}

int32_t channelRowVector(const int16_t* pl, const ContributionTable& tab, const float* reciprocal, uint8_t* o) {
#if PIX_SCALER_RUNTIME_VARIANTS
    if (haveAvx2()) return channelRowAvx2(pl, tab, reciprocal, o);
#endif
    return channelRowSse2(pl, tab, reciprocal, o);
}

// Adds wa*a[x] + wb*b[x] to acc[x]. The AVX2 variant, when present, handles a prefix and returns
// where it stopped, and this loop goes on from there over the remaining full blocks of 16; the
// returned x tells the caller where its plain loop starts.
size_t accumulatePairVector(int32_t* acc, const uint8_t* a, const uint8_t* b, int32_t wa, int32_t wb, size_t n) {
    size_t x = 0;
#if PIX_SCALER_RUNTIME_VARIANTS
    if (haveAvx2()) x = accumulatePairAvx2(acc, a, b, wa, wb, n);
#endif
    // wa goes in the low 16 bits and wb in the high 16 bits of every lane, so madd over
    // interleaved (a, b) pairs gives a*wa + b*wb; for example, wa 3 and wb 5 make each lane
    // 0x00050003.
    const __m128i wv = _mm_set1_epi32(int32_t((uint32_t(uint16_t(wb)) << 16) | uint16_t(wa)));
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= n; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // Interleaving and then zero-extending keeps the 16 results in x order across the four
        // accumulator vectors.
        const __m128i lo = _mm_unpacklo_epi8(va, vb), hi = _mm_unpackhi_epi8(va, vb);
        __m128i* p = reinterpret_cast<__m128i*>(acc + x);
        _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wv)));
        _mm_storeu_si128(p + 1, _mm_add_epi32(_mm_loadu_si128(p + 1), _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wv)));
        _mm_storeu_si128(p + 2, _mm_add_epi32(_mm_loadu_si128(p + 2), _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wv)));
        _mm_storeu_si128(p + 3, _mm_add_epi32(_mm_loadu_si128(p + 3), _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wv)));
    }
    return x;
}

// Works only for divisors accepted by fastDivisor; for any other d it returns 0 and the caller
// divides the whole row.
size_t divideRowVector(const int32_t* acc, int32_t d, uint8_t* out, size_t n) {
    size_t x = 0;
    if (fastDivisor(d)) {
        const __m128 dv = _mm_set1_ps(1.0f / float(d));
        for (; x + 16 <= n; x += 16) {
            const __m128i* p = reinterpret_cast<const __m128i*>(acc + x);
            const __m128i q0 = divClamp(_mm_loadu_si128(p), dv), q1 = divClamp(_mm_loadu_si128(p + 1), dv);
            const __m128i q2 = divClamp(_mm_loadu_si128(p + 2), dv), q3 = divClamp(_mm_loadu_si128(p + 3), dv);
            // Signed then unsigned saturating packs keep the clamped 0..255 quotients in x order.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3)));
        }
    }
    return x;
}

#else

int32_t spreadBgrVector(const uint8_t*, int32_t, int16_t*, int16_t*, int16_t*) { return 0; }
int32_t channelRowVector(const int16_t*, const ContributionTable&, const float*, uint8_t*) { return 0; }
size_t accumulatePairVector(int32_t*, const uint8_t*, const uint8_t*, int32_t, int32_t, size_t) { return 0; }
size_t divideRowVector(const int32_t*, int32_t, uint8_t*, size_t) { return 0; }

#endif

}  // namespace pix
