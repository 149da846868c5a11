/*
 * Size checks and the whole-image operations of Image: allocating, filling with the background
 * colour, and widening bilevel pixels to BGR.
 */
#include "image/image.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "image/error.h"

namespace pix {

namespace {

[[noreturn]] void refuseSize(int64_t w, int64_t h) {
    throw Error("Image size " + std::to_string(w) + " x " + std::to_string(h) + " is not supported (at most " +
                std::to_string(kMaxPixels) + " pixels)");
}

}  // namespace

void checkImageSides(int64_t w, int64_t h) {
    if (w <= 0 || h <= 0 || w > INT32_MAX / 4 || h > INT32_MAX / 4) refuseSize(w, h);
}

void checkImageSize(int64_t w, int64_t h) {
    checkImageSides(w, h);
    // Each side is at most INT32_MAX/4 (about 5.4e8), so w*h stays below about 2.9e17 and cannot
    // overflow int64 before the comparison.
    if (w * h > kMaxPixels) refuseSize(w, h);
}

bool Image::hasTransparency() const {
    return std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 255; });
}

void Image::allocate(int32_t w, int32_t h, Layout l) {
    checkImageSize(w, h);
    width = w;
    height = h;
    layout = l;
    alpha.clear();
    // Bilevel rows round up to whole bytes: a width of 10 takes 2 bytes per row, a Bgr24 width of
    // 10 takes 30.
    pixels.assign(rowBytes(l, w) * size_t(h), 0);
}

void Image::clear() {
    alpha.clear();
    if (layout == Layout::Bilevel) {
        std::fill(pixels.begin(), pixels.end(), 0xFF);
        return;
    }
    // Background 0x0000FF gives b=0, g=0, r=255 (red); the default 0xFFFFFF gives white.
    const uint8_t b = uint8_t(background >> 16), g = uint8_t(background >> 8), r = uint8_t(background);
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        pixels[i] = b;
        pixels[i + 1] = g;
        pixels[i + 2] = r;
    }
}

void Image::blank() {
    width = 1;
    height = 1;
    layout = Layout::Bgr24;
    pixels.assign(3, 0);
    clear();
}

void Image::toBgr24() {
    // Any layout other than Bgr24 is read as Bilevel; the alpha plane is left as it is, since its
    // size does not depend on the layout.
    if (layout == Layout::Bgr24) return;
    std::vector<uint8_t> out(size_t(width) * 3 * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = row(y);
        uint8_t* dst = out.data() + size_t(y) * 3 * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            // For x=9 the bit is in byte 1 at shift 7-1=6, the second pixel from the left of that
            // byte.
            const uint8_t v = ((src[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
        }
    }
    pixels.swap(out);
    layout = Layout::Bgr24;
}

}  // namespace pix
