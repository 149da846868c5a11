#pragma once
// The TIFF writer's plan: everything decided before the first byte is
// written - what the pixels become (bilevel, gray, palette, RGB with or
// without alpha), at what depth, with which compression, in how many strips.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/image.h"
#include "imageops/palette_quantiser.h"
#include "imageops/reductions.h"
#include "writers/ccitt.h"

namespace pix {

// The Compression tag's values.
enum class TiffCompression : uint16_t {
    None = 1, Huffman = 2, Group3 = 3, Group4 = 4, Lzw = 5, PackBits = 32773, Deflate = 32946,
};

inline bool isCcitt(TiffCompression c) {
    return c == TiffCompression::Huffman || c == TiffCompression::Group3 || c == TiffCompression::Group4;
}

enum class TiffPixels { Bilevel, Gray, Palette, Rgb };

struct TiffPlan {
    TiffPixels kind = TiffPixels::Rgb;
    int bits = 8;              // bits per sample written
    int samples = 3;           // samples per pixel written
    TiffCompression compression = TiffCompression::None;
    CcittMode ccitt = CcittMode::Huffman;
    int fillOrder = 1;
    bool predictor = false;
    bool alpha = false;        // RGB rows carry the alpha plane as a fourth sample
    int32_t rowsPerStrip = 1;
    int32_t stripCount = 0;
    size_t rowBytes = 0;       // one uncompressed row as written
    // Where the samples come from for bilevel, and for gray or palette pixels.
    std::optional<BilevelImage> bilevel;
    std::optional<PaletteQuantiser> quantiser;
};

// The plan for a 24-bit image with its encoding parameters.
TiffPlan planTiff(const Image& img);

}  // namespace pix
