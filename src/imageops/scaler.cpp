#include "imageops/scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imageops/resample_filters.h"
#include "imageops/scaler_passes.h"
#include "imageops/scaler_rows.h"

namespace pix {

namespace {

int32_t saturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, -INT32_MAX, INT32_MAX)); }

// Filtered scaling of one plane into dst (dw x dh; 3 bytes a pixel for a
// colour source or with expandGray, else 1). The horizontal pass runs row by
// row on demand into a ring of work rows just deep enough for one output
// row's list: every output row still combines work rows that were rounded
// and clamped once, exactly as a whole work raster would hold them, while
// the rows stay in the cache and no raster of W' x H is allocated.
void filteredScale(const PlaneView& src, int32_t dw, int32_t dh, int code, uint8_t* dst, bool expandGray) {
    const ContributionTable tx = buildContributions(code, src.width, dw);
    const ContributionTable ty = buildContributions(code, src.height, dh);
    const size_t n = size_t(dw) * size_t(src.channels);
    const size_t dstStride = (expandGray ? 3 : 1) * n;

    // Ring depth: the widest range of work rows that one output row reads.
    int32_t depth = 1;
    for (int32_t y = 0; y < dh; ++y) {
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (int32_t t = 0; t < ty.taps; ++t) {
            if (ty.weights[size_t(y) * size_t(ty.taps) + size_t(t)] == 0) continue;
            const int32_t r = mirrorIndex(int64_t(ty.first[size_t(y)]) + t, src.height);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        if (lo <= hi) depth = std::max(depth, hi - lo + 1);
    }
    std::vector<uint8_t> ring(size_t(depth) * n);
    std::vector<int32_t> held(size_t(depth), -1);
    RowResampler horizontal(src, tx);
    auto workRow = [&](int32_t r) -> const uint8_t* {
        const size_t slot = size_t(r % depth);
        uint8_t* row = ring.data() + slot * n;
        if (held[slot] != r) {
            horizontal.run(r, row);
            held[slot] = r;
        }
        return row;
    };

    RowCombiner vertical(dw, src.channels, expandGray);
    std::vector<const uint8_t*> rows;
    std::vector<int32_t> weights;
    for (int32_t y = 0; y < dh; ++y) {
        rows.clear();
        weights.clear();
        for (int32_t t = 0; t < ty.taps; ++t) {
            const int16_t w = ty.weights[size_t(y) * size_t(ty.taps) + size_t(t)];
            if (w == 0) continue;
            // The rows of one list lie within `depth` consecutive rows, so
            // they occupy distinct slots and none evicts another.
            rows.push_back(workRow(mirrorIndex(int64_t(ty.first[size_t(y)]) + t, src.height)));
            weights.push_back(w);
        }
        vertical.run(rows, weights, ty.weightSum[size_t(y)], dst + size_t(y) * dstStride);
    }
}

void nearestScale(const PlaneView& src, int32_t dw, int32_t dh, uint8_t* dst, size_t dstStride) {
    const std::vector<int32_t> cols = nearestMap(src.width, dw);
    const std::vector<int32_t> rows = nearestMap(src.height, dh);
    for (int32_t y = 0; y < dh; ++y)
        nearestRow(src, src.data + size_t(rows[size_t(y)]) * src.stride, cols, dst + size_t(y) * dstStride, dstStride);
}

}  // namespace

// Pixels [0, count) of a 24-bit row into three 16-bit planes.
void spreadBgr(const uint8_t* px, int32_t count, int16_t* b, int16_t* g, int16_t* r) {
    int32_t x = spreadBgrVector(px, count, b, g, r);
    for (; x < count; ++x) {
        b[x] = px[3 * size_t(x)];
        g[x] = px[3 * size_t(x) + 1];
        r[x] = px[3 * size_t(x) + 2];
    }
}

// acc[x] += wa * a[x] + wb * b[x] over one row of n bytes.
void accumulatePair(int32_t* acc, const uint8_t* a, const uint8_t* b, int32_t wa, int32_t wb, size_t n) {
    size_t x = accumulatePairVector(acc, a, b, wa, wb, n);
    for (; x < n; ++x) acc[x] += wa * a[x] + wb * b[x];
}

// out[x] = divideClamp(acc[x], d) over n values.
void divideRow(const int32_t* acc, int32_t d, uint8_t* out, size_t n) {
    size_t x = divideRowVector(acc, d, out, n);
    for (; x < n; ++x) out[x] = divideClamp(acc[x], d);
}

// One output row of nearest-pixel scaling from the source row `in`.
void nearestRow(const PlaneView& src, const uint8_t* in, const std::vector<int32_t>& cols, uint8_t* out, size_t outBytes) {
    const int32_t dw = int32_t(cols.size());
    if (src.bits) {
        std::fill(out, out + outBytes, uint8_t(0));
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t c = cols[size_t(x)];
            if ((in[c >> 3] >> (7 - (c & 7))) & 1) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    } else if (src.channels == 3) {
        for (int32_t x = 0; x < dw; ++x) std::memcpy(out + 3 * size_t(x), in + 3 * size_t(cols[size_t(x)]), 3);
    } else {
        for (int32_t x = 0; x < dw; ++x) out[x] = in[cols[size_t(x)]];
    }
}

RowCombiner::RowCombiner(int32_t dw, int channels, bool expandGray)
    : dw_(dw), channels_(channels), expandGray_(expandGray), n_(size_t(dw) * size_t(channels)), acc_(n_), planar_(n_) {}

void RowCombiner::run(const std::vector<const uint8_t*>& rows, const std::vector<int32_t>& weights, int32_t weightSum,
                      uint8_t* out) {
    const size_t n = n_;
    std::fill(acc_.begin(), acc_.end(), 0);
    size_t k = 0;
    for (; k + 1 < rows.size(); k += 2) accumulatePair(acc_.data(), rows[k], rows[k + 1], weights[k], weights[k + 1], n);
    if (k < rows.size()) accumulatePair(acc_.data(), rows[k], rows[k], weights[k], 0, n);

    if (channels_ == 1 && !expandGray_) {
        divideRow(acc_.data(), weightSum, out, n);
        return;
    }
    divideRow(acc_.data(), weightSum, planar_.data(), n);
    if (expandGray_) {
        for (size_t x = 0; x < n; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = planar_[x];
    } else {
        const uint8_t* pb = planar_.data();
        const uint8_t* pg = pb + dw_;
        const uint8_t* pr = pg + dw_;
        for (int32_t x = 0; x < dw_; ++x) {
            out[3 * size_t(x)] = pb[x];
            out[3 * size_t(x) + 1] = pg[x];
            out[3 * size_t(x) + 2] = pr[x];
        }
    }
}

bool resolveSizeRequest(int32_t W, int32_t H, int32_t width, int32_t height, TargetSize& out) {
    if (width < 0 && height < 0) return false;
    // Products and absolute values in 64 bits; sizes beyond the 32-bit range
    // saturate and are refused when the target is allocated.
    int64_t w;
    if (width == -1) w = H != 0 ? int64_t(W) * height / H : 0;
    else if (width == 0) w = W;
    else w = width < 0 ? -int64_t(width) : width;
    const int32_t rw = std::max<int32_t>(1, saturate32(w));
    int64_t h;
    if (height == -1) h = W != 0 ? int64_t(H) * rw / W : 0;
    else if (height == 0) h = H;
    else h = height < 0 ? -int64_t(height) : height;
    out.width = rw;
    out.height = std::max<int32_t>(1, saturate32(h));
    return true;
}

std::vector<int32_t> nearestMap(int32_t srcSize, int32_t dstSize) {
    const double ratio = double(static_cast<long double>(srcSize) / dstSize);
    std::vector<int32_t> map(size_t(std::max(dstSize, 0)));
    for (int32_t x = 0; x < dstSize; ++x)
        map[size_t(x)] = int32_t(std::clamp<long double>(truncl(static_cast<long double>(x) * ratio), 0, srcSize - 1));
    return map;
}

void resample(Image& img, int32_t width, int32_t height, int code) {
    if (img.width <= 0 || img.height <= 0) return;
    TargetSize t;
    if (!resolveSizeRequest(img.width, img.height, width, height, t)) return;
    if (code < kFilterTriangle || code > kFilterLanczos3) code = kFilterNone;

    // Fully transparent pixels lend mid-gray, not whatever colour they hide.
    const bool alpha = img.hasAlpha() && img.alpha.size() == size_t(img.width) * size_t(img.height);
    if (img.layout == Layout::Bgr24 && alpha)
        for (size_t i = 0; i < img.alpha.size(); ++i)
            if (img.alpha[i] == 0) std::memset(img.pixels.data() + 3 * i, 128, 3);

    checkImageSize(t.width, t.height);
    const bool bilevel = img.layout == Layout::Bilevel;
    const Layout outLayout = bilevel && code != kFilterNone ? Layout::Bgr24 : img.layout;
    const size_t outStride = Image::rowBytes(outLayout, t.width);
    std::vector<uint8_t> pixels(outStride * size_t(t.height));
    const PlaneView colour{img.pixels.data(), img.stride(), img.width, img.height, bilevel ? 1 : 3, bilevel};
    if (code == kFilterNone) nearestScale(colour, t.width, t.height, pixels.data(), outStride);
    else filteredScale(colour, t.width, t.height, code, pixels.data(), bilevel);

    std::vector<uint8_t> plane;
    if (alpha) {
        plane.resize(size_t(t.width) * size_t(t.height));
        const PlaneView a{img.alpha.data(), size_t(img.width), img.width, img.height, 1, false};
        if (code == kFilterNone) nearestScale(a, t.width, t.height, plane.data(), size_t(t.width));
        else filteredScale(a, t.width, t.height, code, plane.data(), false);
    }

    img.width = t.width;
    img.height = t.height;
    img.layout = outLayout;
    img.pixels.swap(pixels);
    img.alpha.swap(plane);
}

}  // namespace pix
