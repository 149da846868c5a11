#include "imageops/band_scaler.h"

#include <algorithm>
#include <cstring>

#include "imageops/scaler.h"

namespace pix {

PlaneBander::PlaneBander(const PlaneView& shape, int32_t dw, int32_t dh, int code, bool expandGray, uint8_t* dst,
                         size_t dstStride)
    : view_(shape), dh_(dh), filtered_(code != kFilterNone), dst_(dst), dstStride_(dstStride) {
    if (!filtered_) {
        cols_ = nearestMap(shape.width, dw);
        srcRow_ = nearestMap(shape.height, dh);
        return;
    }
    tx_ = buildContributions(code, shape.width, dw);
    ty_ = buildContributions(code, shape.height, dh);
    n_ = size_t(dw) * size_t(shape.channels);
    // Output y is combined once the last row its list reads is in, and the
    // outputs go in order: when y is combined, the newest row in is the
    // largest last row of the outputs up to y. The ring holds every row from
    // y's first row to that one.
    lastRow_.assign(size_t(dh), -1);
    needed_.assign(size_t(shape.height), 0);
    int32_t newest = -1;
    for (int32_t y = 0; y < dh; ++y) {
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (int32_t t = 0; t < ty_.taps; ++t) {
            if (ty_.weights[size_t(y) * size_t(ty_.taps) + size_t(t)] == 0) continue;
            const int32_t r = mirrorIndex(int64_t(ty_.first[size_t(y)]) + t, shape.height);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
            needed_[size_t(r)] = 1;
        }
        if (lo > hi) continue;
        lastRow_[size_t(y)] = hi;
        newest = std::max(newest, hi);
        depth_ = std::max(depth_, newest - lo + 1);
    }
    ring_.resize(size_t(depth_) * n_);
    horizontal_ = std::make_unique<RowResampler>(view_, tx_);
    vertical_ = std::make_unique<RowCombiner>(dw, shape.channels, expandGray);
    emitReady();
}

void PlaneBander::push(const uint8_t* row) {
    const int32_t r = pushed_++;
    if (!filtered_) {
        for (; nextOut_ < dh_ && srcRow_[size_t(nextOut_)] <= r; ++nextOut_)
            nearestRow(view_, row, cols_, dst_ + size_t(nextOut_) * dstStride_, dstStride_);
        return;
    }
    if (needed_[size_t(r)]) {
        view_.data = row;
        horizontal_->run(0, ring_.data() + size_t(r % depth_) * n_);
    }
    emitReady();
}

void PlaneBander::emitReady() {
    for (; nextOut_ < dh_ && lastRow_[size_t(nextOut_)] < pushed_; ++nextOut_) {
        const int32_t y = nextOut_;
        rows_.clear();
        weights_.clear();
        for (int32_t t = 0; t < ty_.taps; ++t) {
            const int16_t w = ty_.weights[size_t(y) * size_t(ty_.taps) + size_t(t)];
            if (w == 0) continue;
            const int32_t r = mirrorIndex(int64_t(ty_.first[size_t(y)]) + t, view_.height);
            rows_.push_back(ring_.data() + size_t(r % depth_) * n_);
            weights_.push_back(w);
        }
        vertical_->run(rows_, weights_, ty_.weightSum[size_t(y)], dst_ + size_t(y) * dstStride_);
    }
}

size_t PlaneBander::heldBytes() const {
    const size_t tables = (tx_.weights.size() + ty_.weights.size()) * sizeof(int16_t) +
                          (tx_.first.size() + ty_.first.size() + lastRow_.size() + cols_.size() + srcRow_.size()) *
                              sizeof(int32_t) +
                          needed_.size();
    return ring_.size() + tables;
}

BandScaler::BandScaler(int32_t W, int32_t H, Layout layout, bool alpha, TargetSize t, int code)
    : W_(W), H_(H), layout_(layout), outLayout_(layout), alpha_(alpha), t_(t), code_(code) {
    if (code_ < kFilterTriangle || code_ > kFilterLanczos3) code_ = kFilterNone;
    checkImageSize(t.width, t.height);
    if (code_ != kFilterNone) {
        checkContributionTable(code_, W, t.width);
        checkContributionTable(code_, H, t.height);
    }
    if (layout == Layout::Bilevel && code_ != kFilterNone) outLayout_ = Layout::Bgr24;
    pixels_.resize(Image::rowBytes(outLayout_, t.width) * size_t(t.height));
    if (alpha) plane_.resize(size_t(t.width) * size_t(t.height));
}

// The contribution tables take a few milliseconds for a photo, so they are
// built with the first row: when rows go to a helper thread, on that thread,
// while the decoder goes on.
void BandScaler::prepare() {
    const bool bilevel = layout_ == Layout::Bilevel;
    const PlaneView colour{nullptr, 0, W_, H_, bilevel ? 1 : 3, bilevel};
    colour_ = std::make_unique<PlaneBander>(colour, t_.width, t_.height, code_, bilevel, pixels_.data(),
                                            Image::rowBytes(outLayout_, t_.width));
    if (alpha_) {
        const PlaneView a{nullptr, 0, W_, H_, 1, false};
        alphaBander_ =
            std::make_unique<PlaneBander>(a, t_.width, t_.height, code_, false, plane_.data(), size_t(t_.width));
    }
}

void BandScaler::push(uint8_t* pixels, const uint8_t* alpha) {
    if (!colour_) prepare();
    // Fully transparent pixels lend mid-gray, not whatever colour they hide.
    if (alpha_ && layout_ == Layout::Bgr24)
        for (int32_t x = 0; x < W_; ++x)
            if (alpha[x] == 0) std::memset(pixels + 3 * size_t(x), 128, 3);
    colour_->push(pixels);
    if (alpha_) alphaBander_->push(alpha);
    ++pushed_;
}

void BandScaler::finish(Image& img) {
    if (!colour_) prepare();  // outputs no row is read for are set when the tables are
    img.width = t_.width;
    img.height = t_.height;
    img.layout = outLayout_;
    img.pixels.swap(pixels_);
    img.alpha.swap(plane_);
    pixels_.clear();
    plane_.clear();
}

size_t BandScaler::heldBytes() const {
    return pixels_.size() + plane_.size() + (colour_ ? colour_->heldBytes() : 0) +
           (alphaBander_ ? alphaBander_->heldBytes() : 0);
}

}  // namespace pix
