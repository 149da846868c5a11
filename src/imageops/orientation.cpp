/*
 * Rotates and mirrors images by building a new raster in which each output pixel copies one source
 * pixel, chosen by a coordinate map for each move. rotate, mirror and turnUpright each reduce
 * their request to one of seven moves. apply picks the map for the move and decides whether width
 * and height exchange. permute then fills the new pixels and alpha plane and swaps them into the
 * image.
 */
#include "imageops/orientation.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "image/error.h"

namespace pix {

namespace {

// Transpose mirrors across the main diagonal, source (y, x), and Transverse across the other
// diagonal, source (W-1-y, H-1-x).
enum class Move { Left90, Right90, Half, FlipDown, FlipLeft, Transpose, Transverse };

// Builds the result in a separate raster: output pixel (X, Y) of the result
// takes source pixel source(X, Y). The same permutation moves the colour
// pixels (3 bytes or 1 bit) and the alpha plane (1 byte).
template <class Source>
void permute(Image& img, bool exchange, Source source) {
    const int32_t W = img.width, H = img.height;
    // Quarter turns and the diagonal mirrors exchange the axes: a 4x2 image becomes 2x4.
    const int32_t rw = exchange ? H : W, rh = exchange ? W : H;
    const size_t inStride = img.stride();
    const size_t outStride = Image::rowBytes(img.layout, rw);
    // Zero-filled because the 1-bit path only sets bits and never clears them; padding bits at row
    // ends stay 0.
    std::vector<uint8_t> out(outStride * size_t(rh), 0);
    std::vector<uint8_t> alpha;
    // Alpha is moved only when it has exactly one byte per pixel; otherwise the final swap leaves
    // the image with an empty alpha vector.
    const bool hasAlpha = img.alpha.size() == size_t(W) * size_t(H) && !img.alpha.empty();
    if (hasAlpha) alpha.resize(img.alpha.size());

    // Square tiles keep both the rows written and the columns read of a
    // quarter turn in the cache.
    constexpr int32_t kTile = 64;
    const uint8_t* in = img.pixels.data();
    for (int32_t ty = 0; ty < rh; ty += kTile)
        for (int32_t tx = 0; tx < rw; tx += kTile)
            for (int32_t y = ty; y < std::min(rh, ty + kTile); ++y) {
                uint8_t* o = out.data() + size_t(y) * outStride;
                for (int32_t x = tx; x < std::min(rw, tx + kTile); ++x) {
                    int32_t sx, sy;
                    source(x, y, sx, sy);
                    const uint8_t* s = in + size_t(sy) * inStride;
                    if (img.layout == Layout::Bgr24) {
                        std::memcpy(o + 3 * size_t(x), s + 3 * size_t(sx), 3);
                    } else if ((s[sx >> 3] >> (7 - (sx & 7))) & 1) {
                        o[x >> 3] |= uint8_t(0x80 >> (x & 7));
                    }
                    // The alpha plane has no padding, so its rows are W bytes in and rw bytes out.
                    if (hasAlpha)
                        alpha[size_t(y) * size_t(rw) + size_t(x)] = img.alpha[size_t(sy) * size_t(W) + size_t(sx)];
                }
            }
    img.width = rw;
    img.height = rh;
    img.pixels.swap(out);
    img.alpha.swap(alpha);
}

void apply(Image& img, Move m) {
    const int32_t W = img.width, H = img.height;
    // An empty image is left alone, which also keeps the maps from producing index -1.
    if (W <= 0 || H <= 0) return;
    switch (m) {
    case Move::Left90:
        // On a 4x3 image the result is 3x4, and output (0,0) reads source (3,0), the top-right
        // pixel, as a left turn requires.
        permute(img, true, [W](int32_t x, int32_t y, int32_t& sx, int32_t& sy) { sx = W - 1 - y, sy = x; });
        break;
    case Move::Right90:
        // Output (0,0) reads source (0, H-1), the bottom-left pixel.
        permute(img, true, [H](int32_t x, int32_t y, int32_t& sx, int32_t& sy) { sx = y, sy = H - 1 - x; });
        break;
    case Move::Half:
        permute(img, false,
                [W, H](int32_t x, int32_t y, int32_t& sx, int32_t& sy) { sx = W - 1 - x, sy = H - 1 - y; });
        break;
    case Move::FlipDown:
        permute(img, false, [H](int32_t x, int32_t y, int32_t& sx, int32_t& sy) { sx = x, sy = H - 1 - y; });
        break;
    case Move::FlipLeft:
        permute(img, false, [W](int32_t x, int32_t y, int32_t& sx, int32_t& sy) { sx = W - 1 - x, sy = y; });
        break;
    case Move::Transpose:
        permute(img, true, [](int32_t x, int32_t y, int32_t& sx, int32_t& sy) { sx = y, sy = x; });
        break;
    case Move::Transverse:
        permute(img, true,
                [W, H](int32_t x, int32_t y, int32_t& sx, int32_t& sy) { sx = W - 1 - y, sy = H - 1 - x; });
        break;
    }
}

}  // namespace

void rotate(Image& img, int angleDegrees) {
    if (angleDegrees % 90 != 0)
        throw Error("Rotation by " + std::to_string(angleDegrees) + " degrees is not supported");
    // -90 gives ((-1 % 4) + 4) % 4 = 3, a right turn; 0 and 360 leave the image as it is.
    switch (((angleDegrees / 90) % 4 + 4) % 4) {
    case 1: apply(img, Move::Left90); break;
    case 2: apply(img, Move::Half); break;
    case 3: apply(img, Move::Right90); break;
    default: break;
    }
}

void mirror(Image& img, MirrorAxis axis) {
    apply(img, axis == MirrorAxis::Horizontal ? Move::FlipDown : Move::FlipLeft);
}

// Tags outside 2..8, 1 included, leave the image unchanged.
void turnUpright(Image& img, int tag) {
    switch (tag) {
    case 2: apply(img, Move::FlipLeft); break;
    case 3: apply(img, Move::Half); break;
    case 4: apply(img, Move::FlipDown); break;
    case 5: apply(img, Move::Transpose); break;  // mirrored top to bottom, then a quarter turn right
    case 6: apply(img, Move::Right90); break;
    case 7: apply(img, Move::Transverse); break;  // mirrored top to bottom, then a quarter turn left
    case 8: apply(img, Move::Left90); break;
    default: break;
    }
}

}  // namespace pix
