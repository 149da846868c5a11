// The scaler's spreading of 24-bit pixels into planes with SSSE3 byte
// shuffles, for processors that have them (chosen at run time).
#include "imageops/scaler_sse2.h"

#if PIX_SCALER_RUNTIME_VARIANTS

namespace pix {

namespace {

// pshufb masks that pick channel c of pixels 8h..8h+7 of a 48-byte block of
// 16 BGR pixels out of its 16-byte part j, as 16-bit lanes (0x80: zero).
struct SpreadMasks {
    alignas(16) int8_t m[3][2][2][16];  // [channel][half][part h or h+1]
};
constexpr SpreadMasks makeSpreadMasks() {
    SpreadMasks s{};
    for (int c = 0; c < 3; ++c)
        for (int h = 0; h < 2; ++h)
            for (int k = 0; k < 2; ++k)
                for (int lane = 0; lane < 8; ++lane) {
                    const int byte = 3 * (8 * h + lane) + c, part = h + k;
                    const bool here = byte >= 16 * part && byte < 16 * part + 16;
                    s.m[c][h][k][2 * lane] = here ? int8_t(byte - 16 * part) : int8_t(-128);
                    s.m[c][h][k][2 * lane + 1] = int8_t(-128);
                }
    return s;
}
constexpr SpreadMasks kSpreadMasks = makeSpreadMasks();

}  // namespace

__attribute__((target("ssse3"))) int32_t spreadBgrSsse3(const uint8_t* px, int32_t count, int16_t* b, int16_t* g,
                                                         int16_t* r) {
    int16_t* planes[3] = {b, g, r};
    int32_t x = 0;
    for (; x + 16 <= count; x += 16, px += 48) {
        const __m128i part[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(px)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 16)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 32))};
        for (int c = 0; c < 3; ++c)
            for (int h = 0; h < 2; ++h) {
                const __m128i* m = reinterpret_cast<const __m128i*>(kSpreadMasks.m[c][h]);
                const __m128i v = _mm_or_si128(_mm_shuffle_epi8(part[h], _mm_load_si128(m)),
                                               _mm_shuffle_epi8(part[h + 1], _mm_load_si128(m + 1)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[c] + x + 8 * h), v);
            }
    }
    return x;
}

bool haveSsse3() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}

}  // namespace pix

#endif
