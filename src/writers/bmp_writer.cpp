// BMP output: 1, 4, 8, 24 or 32 bits per pixel, bottom-up rows, optional
// RLE8/RLE4 coding of 8- and 4-bit bitmaps.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "image/error.h"
#include "imageops/palette_quantiser.h"
#include "imageops/reductions.h"
#include "writers/bmp_rle.h"
#include "writers/palette_rows.h"
#include "writers/writers.h"

namespace pix {

namespace {

// 1 and 4 bits per sample are kept as asked; otherwise one sample per pixel gives an 8-bit
// palette, and colour gives 24 bits, or 32 when the image has alpha.
int bitsPerPixel(const Image& img) {
    const EncodingParams& p = img.params;
    if (p.bitsPerSample == 1 || p.bitsPerSample == 4) return p.bitsPerSample;
    if (p.samplesPerPixel == 1) return 8;
    return img.hasAlpha() ? 32 : 24;
}

// 300 dpi gives 300 / 2.54 * 100 = 11811.02, rounded to 11811 pixels per metre.
uint32_t pixelsPerMetre(int32_t dpi) { return uint32_t(int64_t(std::lround(dpi / 2.54 * 100))); }

}  // namespace

void writeBmp(const Image& img, ByteSink& out) {
    const EncodingParams& p = img.params;
    const int bpp = bitsPerPixel(img);
    const bool small = p.bmp.headerKind == BmpHeaderKind::Header12;
    // The 12-byte header stores width and height in 16 bits each.
    if (small && (img.width > 65535 || img.height > 65535))
        throw Error("Cannot write a BMP of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                    " pixels with a 12-byte header: at most 65535 in each direction");
    // The 12-byte header has no compression field, so its bitmaps stay uncoded.
    const bool rle = p.bmp.rle && !small && (bpp == 4 || bpp == 8);
    // Compression 1 is RLE8 and 2 is RLE4; 0 means the rows are stored uncoded.
    const uint32_t compression = rle ? (bpp == 8 ? 1 : 2) : 0;
    const uint32_t infoSize = small ? 12 : p.bmp.headerKind == BmpHeaderKind::Header64 ? 64 : 40;

    std::optional<BilevelImage> bw;
    std::optional<PaletteQuantiser> quantiser;
    std::vector<RgbColour> palette;
    if (bpp == 1) {
        bw = bilevelFor(img);
        palette = {bw->colour0, bw->colour1};
    } else if (bpp <= 8) {
        // The palette is padded to the full 2^bpp entries, matching the colour count written in
        // the header.
        quantiser.emplace(img, 1 << bpp);
        palette = paddedPalette(*quantiser, 1 << bpp);
    }

    // File header, rewritten at the end.
    const uint64_t start = out.tell();
    // These zeros fill both the 14-byte file header placeholder and the 24-byte tail of the
    // 64-byte info header.
    uint8_t zeros[24] = {};
    out.write(zeros, 14);

    const uint64_t infoAt = out.tell();
    if (small) {
        out.put32le(12);
        out.put16le(uint16_t(img.width));
        out.put16le(uint16_t(img.height));
        out.put16le(1);
        out.put16le(uint16_t(bpp));
    } else {
        out.put32le(infoSize);
        out.put32le(uint32_t(img.width));
        out.put32le(uint32_t(img.height));
        out.put16le(1);
        out.put16le(uint16_t(bpp));
        out.put32le(compression);
        out.put32le(0);  // pixel data size, rewritten at the end
        out.put32le(pixelsPerMetre(p.horizontalDpi));
        out.put32le(pixelsPerMetre(p.verticalDpi));
        out.put32le(bpp <= 8 ? 1u << bpp : 0u);
        out.put32le(bpp == 32 ? 1u : 1u << (bpp % 32));
        if (infoSize == 64) out.write(zeros, 24);
    }
    for (const RgbColour& c : palette) {
        const uint8_t entry[4] = {c.b, c.g, c.r, 0};
        // The 12-byte header takes 3-byte palette entries, the larger headers take 4 with a zero
        // pad byte.
        out.write(entry, small ? 3 : 4);
    }

    const uint64_t dataAt = out.tell();
    const size_t w = size_t(img.width);
    std::vector<uint8_t> indexes(w);
    std::vector<uint8_t> line;
    // Rows are padded to a multiple of 4 bytes: a width of 10 at 4 bits is 40 bits, and (40 + 31)
    // / 32 * 4 = 8 bytes.
    const size_t stride = ((w * size_t(bpp) + 31) / 32) * 4;
    // BMP rows run bottom-up, so the last image row is written first.
    for (int32_t y = img.height - 1; y >= 0; --y) {
        line.clear();
        if (bpp == 1) {
            line.assign(stride, 0);
            const uint8_t* r = bw->bits.row(y);
            std::copy(r, r + bw->bits.stride(), line.begin());
        } else if (bpp <= 8) {
            quantisedRow(img, *quantiser, y, indexes.data());
            if (rle) {
                if (bpp == 8) bmpRle8Row(indexes.data(), img.width, line);
                else bmpRle4Row(indexes.data(), img.width, line);
                // Each coded row ends with the end-of-line escape 0 0, and the last one written (y
                // == 0) also gets the end-of-bitmap escape 0 1.
                line.push_back(0);
                line.push_back(0);
                if (y == 0) {
                    line.push_back(0);
                    line.push_back(1);
                }
            } else {
                line.assign(stride, 0);
                if (bpp == 8) std::copy(indexes.begin(), indexes.end(), line.begin());
                else packIndexes(indexes.data(), img.width, 4, line.data());
            }
        } else {
            line.assign(stride, 0);
            const uint8_t* src = img.row(y);
            if (bpp == 24) {
                std::copy(src, src + 3 * w, line.begin());
            } else {
                // Without the alpha setting the fourth byte is 255, fully opaque.
                const uint8_t* a = p.bmp.alpha ? img.alpha.data() + size_t(y) * w : nullptr;
                for (size_t x = 0; x < w; ++x) {
                    line[4 * x] = src[3 * x];
                    line[4 * x + 1] = src[3 * x + 1];
                    line[4 * x + 2] = src[3 * x + 2];
                    line[4 * x + 3] = a ? a[x] : 255;
                }
            }
        }
        out.write(line);
    }
    const uint64_t end = out.tell();
    const uint64_t dataSize = end - dataAt;
    const uint64_t fileSize = end - start;
    // The size and offset fields of the file header are 32 bits.
    if (fileSize > 0xFFFFFFFFu)
        throw Error("Cannot write a BMP of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                    " pixels: the file would exceed 4 GiB");

    // The file header is filled in now that the sizes are known: signature, file size, reserved
    // zero, and the offset to the pixel data.
    out.seek(start);
    out.write("BM", 2);
    out.put32le(uint32_t(fileSize));
    out.put32le(0);
    out.put32le(uint32_t(dataAt - start));
    if (!small) {
        out.seek(infoAt + 14);
        out.put16le(uint16_t(bpp));
        // Offset 20 in the info header is the pixel data size: size 4 + width 4 + height 4 +
        // planes 2 + bits 2 + compression 4.
        out.seek(infoAt + 20);
        out.put32le(uint32_t(dataSize));
    }
    // The sink is left at the end of the file, so later writes append.
    out.seek(end);
}

}  // namespace pix
