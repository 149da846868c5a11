#include "writers/tiff_plan.h"

#include <algorithm>

namespace pix {

namespace {

// Strips hold about this many bytes of raw rows each.
constexpr int64_t kStripTarget = 524288;

TiffCompression compressionFor(uint8_t code, CcittMode& mode) {
    switch (code) {
        case kTiffHuffman: mode = CcittMode::Huffman; return TiffCompression::Huffman;
        case kTiffG3OneD: mode = CcittMode::Group3OneD; return TiffCompression::Group3;
        case kTiffG3: mode = CcittMode::Group3TwoD; return TiffCompression::Group3;
        case kTiffG4: mode = CcittMode::Group4; return TiffCompression::Group4;
        case kTiffLzw: return TiffCompression::Lzw;
        case kTiffPackBits: return TiffCompression::PackBits;
        case kTiffDeflate: return TiffCompression::Deflate;
        default: return TiffCompression::None;
    }
}

}  // namespace

TiffPlan planTiff(const Image& img) {
    const EncodingParams& p = img.params;
    const int32_t w = img.width, h = img.height;
    const int B = p.bitsPerSample, S = p.samplesPerPixel;

    TiffPlan plan;
    plan.compression = compressionFor(p.tiff.compression, plan.ccitt);
    if (S == 1 && B == 1) {
        plan.bilevel = bilevelFor(img);
        plan.kind = TiffPixels::Bilevel;
        plan.bits = 1;
    } else if (S == 1 && ((B >= 2 && B <= 8) || B == 16)) {
        plan.quantiser.emplace(img, std::min(1 << std::min(B, 8), 256));
        if (plan.compression != TiffCompression::Lzw && plan.compression != TiffCompression::PackBits &&
            plan.compression != TiffCompression::Deflate)
            plan.compression = TiffCompression::None;
        plan.kind = plan.quantiser->isGray() ? TiffPixels::Gray : TiffPixels::Palette;
        plan.bits = (plan.kind == TiffPixels::Palette && B == 16) ? 8 : B;
    } else {
        // The working image holds RGB, and the photometric setting is RGB
        // unless something other than a load sets it: every other depth an
        // input may leave (16 bits, 2 or 4 samples, 5-bit BMP colour) is
        // written as 8-bit RGB.
        plan.kind = TiffPixels::Rgb;
        plan.bits = 8;
    }
    if (isCcitt(plan.compression) && plan.kind != TiffPixels::Bilevel) plan.compression = TiffCompression::None;
    plan.fillOrder = p.tiff.fillOrder == 2 ? 2 : 1;
    const int effectiveB = (plan.kind == TiffPixels::Rgb && B > 8 && S != 1) ? 8 : B;
    plan.predictor = plan.compression == TiffCompression::Lzw && effectiveB == 8 && plan.kind == TiffPixels::Rgb &&
                     !img.hasAlpha();
    plan.alpha = plan.kind == TiffPixels::Rgb && img.hasTransparency() &&
                 (plan.compression == TiffCompression::None || plan.compression == TiffCompression::Lzw ||
                  plan.compression == TiffCompression::PackBits);

    plan.samples = plan.kind == TiffPixels::Rgb ? (plan.alpha ? 4 : 3) : 1;
    switch (plan.kind) {
        case TiffPixels::Bilevel: plan.rowBytes = (size_t(w) + 7) / 8; break;
        case TiffPixels::Rgb: plan.rowBytes = size_t(w) * size_t(plan.samples); break;
        default: plan.rowBytes = plan.bits == 16 ? size_t(w) * 2 : (size_t(w) * size_t(plan.bits) + 7) / 8; break;
    }

    // Strips: rows as held in memory (bilevel or 24-bit) rounded up to 4 bytes.
    const int64_t memoryRow =
        ((plan.kind == TiffPixels::Bilevel ? (int64_t(w) + 7) / 8 : int64_t(w) * 3) + 3) / 4 * 4;
    const int64_t n = std::max<int64_t>(1, int64_t(h) * memoryRow / kStripTarget);
    // At least one row per strip, also when a single row is longer than the target.
    plan.rowsPerStrip = plan.compression == TiffCompression::Deflate ? h : std::max<int32_t>(1, int32_t(h / n));
    plan.stripCount = (h + plan.rowsPerStrip - 1) / plan.rowsPerStrip;
    return plan;
}

}  // namespace pix
