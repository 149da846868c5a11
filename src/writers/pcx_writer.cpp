// PCX output: 1 bit (bilevel), 4 or 8 bits (palette) in one plane, or 24 bits
// in three planes, with run-length coded lines.
#include <optional>
#include <string>
#include <vector>

#include "image/error.h"
#include "imageops/palette_quantiser.h"
#include "imageops/reductions.h"
#include "writers/palette_rows.h"
#include "writers/pcx_rle.h"
#include "writers/writers.h"

namespace pix {

namespace {

enum class PcxDepth { Bits1, Bits4, Bits8, Bits24 };

// Picks the PCX depth from bitsPerSample times samplesPerPixel, with 1 bit per sample always
// becoming Bits1. Other depths fall to the nearest one: 2 bits × 1 sample gives 2, so Bits4; 16
// bits × 3 samples gives 48, so Bits24.
PcxDepth depthOf(const EncodingParams& p) {
    if (p.bitsPerSample == 1) return PcxDepth::Bits1;
    switch (p.bitsPerSample * p.samplesPerPixel) {
        case 4: return PcxDepth::Bits4;
        case 8: return PcxDepth::Bits8;
        case 24: return PcxDepth::Bits24;
        default:
            // Depths an input may carry over (2 bits, 16 bits...): the nearest one PCX has.
            if (p.samplesPerPixel >= 3) return PcxDepth::Bits24;
            // For example, 16 bits × 1 sample gives 16, which is not below 4, so the image is
            // written as an 8-bit palette.
            return p.bitsPerSample * p.samplesPerPixel < 4 ? PcxDepth::Bits4 : PcxDepth::Bits8;
    }
}

}  // namespace

void writePcx(const Image& img, ByteSink& out) {
    const EncodingParams& p = img.params;
    // The header stores width − 1 and height − 1 in 16-bit fields, so 65536 is the largest size
    // that fits.
    if (img.width > 65536 || img.height > 65536)
        throw Error("Cannot write a PCX of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                    " pixels: at most 65536 in each direction");
    const PcxDepth depth = depthOf(p);
    const size_t w = size_t(img.width);
    // Bytes of one plane per line. For width 13: Bits1 gives (13 + 7) / 8 = 2, Bits4 gives (13 +
    // 1) / 2 = 7, and Bits8 or Bits24 give 13.
    size_t lineBytes = depth == PcxDepth::Bits1 ? (w + 7) / 8 : depth == PcxDepth::Bits4 ? (w + 1) / 2 : w;
    // The unpadded count is kept because run-length coding is given only these bytes, while
    // uncompressed lines write the whole padded plane.
    const size_t ownBytes = lineBytes;
    // Lines are rounded up to an even byte count, so 7 becomes 8.
    if (lineBytes & 1) ++lineBytes;
    // The padded count goes into a 16-bit header field at offset 66.
    if (lineBytes > 65535)
        throw Error("Cannot write a PCX of " + std::to_string(img.width) + " pixels' width");

    std::optional<BilevelImage> bw;
    std::optional<PaletteQuantiser> quantiser;
    std::vector<RgbColour> palette;
    // Bilevel takes its two colours from the reduction. The 4-bit and 8-bit depths quantise to 16
    // or 256 colours, padded to full size. 24-bit leaves the palette empty.
    if (depth == PcxDepth::Bits1) {
        bw = bilevelFor(img);
        palette = {bw->colour0, bw->colour1};
    } else if (depth == PcxDepth::Bits4) {
        quantiser.emplace(img, 16);
        palette = paddedPalette(*quantiser, 16);
    } else if (depth == PcxDepth::Bits8) {
        quantiser.emplace(img, 256);
        palette = paddedPalette(*quantiser, 256);
    }

    // The header is zero-filled, so every field not set below stays 0.
    uint8_t header[128] = {};
    auto put16 = [&](int at, uint32_t v) {
        header[at] = uint8_t(v);
        header[at + 1] = uint8_t(v >> 8);
    };
    header[0] = 10;
    header[1] = p.pcx.version;
    header[2] = p.pcx.rle ? 1 : 0;
    // Bits per pixel per plane: 8 serves both the 8-bit palette and each of the three 24-bit
    // planes.
    header[3] = depth == PcxDepth::Bits1 ? 1 : depth == PcxDepth::Bits4 ? 4 : 8;
    put16(8, uint32_t(img.width - 1));
    put16(10, uint32_t(img.height - 1));
    put16(12, uint32_t(p.horizontalDpi));
    put16(14, uint32_t(p.verticalDpi));
    // Only 1-bit and 4-bit images use the header palette at offsets 16 to 63. The 8-bit palette
    // goes in the tail after the lines instead.
    if (depth == PcxDepth::Bits1 || depth == PcxDepth::Bits4)
        for (size_t i = 0; i < palette.size(); ++i) {
            header[16 + 3 * i] = palette[i].r;
            header[17 + 3 * i] = palette[i].g;
            header[18 + 3 * i] = palette[i].b;
        }
    // Plane count: 3 for 24-bit, otherwise 1.
    header[65] = depth == PcxDepth::Bits24 ? 3 : 1;
    put16(66, uint32_t(lineBytes));
    put16(68, depth == PcxDepth::Bits24 ? 0 : 1);
    out.write(header, sizeof header);

    std::vector<uint8_t> indexes(w);
    std::vector<uint8_t> plane(lineBytes);
    std::vector<uint8_t> coded;
    auto emit = [&]() {
        if (p.pcx.rle) {
            coded.clear();
            pcxRleLine(plane.data(), ownBytes, coded);
            out.write(coded);
        } else {
            out.write(plane);
        }
    };
    for (int32_t y = 0; y < img.height; ++y) {
        // Zeroing each line keeps the padding byte at 0 and gives packed nibbles a clean start.
        std::fill(plane.begin(), plane.end(), 0);
        if (depth == PcxDepth::Bits1) {
            const uint8_t* r = bw->bits.row(y);
            std::copy(r, r + ownBytes, plane.begin());
            emit();
        } else if (depth == PcxDepth::Bits4) {
            quantisedRow(img, *quantiser, y, indexes.data());
            packIndexes(indexes.data(), img.width, 4, plane.data());
            emit();
        } else if (depth == PcxDepth::Bits8) {
            quantisedRow(img, *quantiser, y, plane.data());
            emit();
        } else {
            const uint8_t* src = img.row(y);
            // Channel 2 of the BGR source is red, so each line is written as three planes in red,
            // green, blue order.
            for (int channel = 2; channel >= 0; --channel) {  // red, green, blue planes
                for (size_t x = 0; x < w; ++x) plane[x] = src[3 * x + size_t(channel)];
                emit();
            }
        }
    }
    // The 8-bit tail is 769 bytes: a byte of 12 then 256 × 3 colour bytes. The palette was padded
    // to 256 entries, so every index exists.
    if (depth == PcxDepth::Bits8) {
        std::vector<uint8_t> tail(769);
        tail[0] = 12;
        for (size_t i = 0; i < 256; ++i) {
            tail[1 + 3 * i] = palette[i].r;
            tail[2 + 3 * i] = palette[i].g;
            tail[3 + 3 * i] = palette[i].b;
        }
        out.write(tail);
    }
}

}  // namespace pix
