#pragma once
// The two passes of the filtered scaler as pieces: the horizontal pass over
// one source row and the row operations of the vertical pass. The whole-raster
// scaler (scaler.cpp) and the banded one (band_scaler.cpp) are built from
// them, so both give the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imageops/resample_filters.h"
#include "imageops/scaler_rows.h"

namespace pix {

// A plane of pixels as the passes read it: `channels` bytes per pixel, or
// one bit per pixel (a set bit reads 255).
struct PlaneView {
    const uint8_t* data;
    size_t stride;
    int32_t width, height;
    int channels;  // 1 or 3
    bool bits;
};

// Pixels [0, count) of a 24-bit row into three 16-bit planes.
void spreadBgr(const uint8_t* px, int32_t count, int16_t* b, int16_t* g, int16_t* r);

// The horizontal pass, one source row at a time, into a work row of
// tab.dstSize bytes per channel. The row is first spread into 16-bit planes,
// one per channel, covering every (unmirrored) position the lists read, so
// that each list is a contiguous dot product. A work row keeps its channels
// as planes one after the other: the values are those of the filter's work
// raster, only their order in memory differs.
class RowResampler {
public:
    RowResampler(const PlaneView& src, const ContributionTable& tab) : src_(src), tab_(tab) {
        if (tab.taps == 0) return;
        span_ = tab.hi - tab.lo;
        column_.resize(size_t(span_));
        for (int32_t p = 0; p < span_; ++p) column_[size_t(p)] = mirrorIndex(int64_t(tab.lo) + p, src.width);
        // The positions that map onto themselves, filled by a straight copy.
        inner0_ = std::max(0, -tab.lo);
        inner1_ = std::max(inner0_, std::min(span_, src.width - tab.lo));
        planes_.resize(size_t(span_) * size_t(src.channels));
        if (src.bits) gray_.resize(size_t(src.width));
        reciprocal_.resize(size_t(tab.dstSize));
        for (int32_t i = 0; i < tab.dstSize; ++i)
            reciprocal_[size_t(i)] = 1.0f / float(tab.weightSum[size_t(i)]);
    }

    void run(int32_t y, uint8_t* out) {
        const int ch = src_.channels;
        const ContributionTable& tab = tab_;
        const int32_t dw = tab.dstSize;
        if (tab.taps == 0) {  // every list empty: sums and weight sums are 0
            std::fill(out, out + size_t(dw) * size_t(ch), uint8_t(0));
            return;
        }
        const uint8_t* row = src_.data + size_t(y) * src_.stride;
        if (src_.bits) {
            for (int32_t x = 0; x < src_.width; ++x)
                gray_[size_t(x)] = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
            row = gray_.data();
        }
        for (int c = 0; c < ch; ++c) {
            int16_t* pl = planes_.data() + size_t(c) * size_t(span_);
            for (int32_t p = 0; p < inner0_; ++p) pl[p] = row[size_t(column_[size_t(p)]) * size_t(ch) + size_t(c)];
            for (int32_t p = inner1_; p < span_; ++p) pl[p] = row[size_t(column_[size_t(p)]) * size_t(ch) + size_t(c)];
        }
        if (ch == 1) {
            for (int32_t p = inner0_; p < inner1_; ++p) planes_[size_t(p)] = row[p + tab.lo];
        } else {
            int16_t* pb = planes_.data();
            spreadBgr(row + 3 * size_t(inner0_ + tab.lo), inner1_ - inner0_, pb + inner0_, pb + span_ + inner0_,
                      pb + 2 * size_t(span_) + inner0_);
        }

        const int32_t taps = tab.taps;
        for (int c = 0; c < ch; ++c) {
            const int16_t* pl = planes_.data() + size_t(c) * size_t(span_);
            uint8_t* o = out + size_t(c) * size_t(dw);
            // Outputs [i, dw) of this channel in the plain loop.
            int32_t i = channelRowVector(pl, tab, reciprocal_.data(), o);
            for (; i < dw; ++i) {
                const int16_t* w = tab.weights.data() + size_t(i) * size_t(taps);
                const int16_t* a = pl + (tab.first[size_t(i)] - tab.lo);
                int32_t sum = 0;
                for (int32_t t = 0; t < taps; ++t) sum += int32_t(w[t]) * a[t];
                o[i] = divideClamp(sum, tab.weightSum[size_t(i)]);
            }
        }
    }

private:
    const PlaneView& src_;
    const ContributionTable& tab_;
    int32_t span_ = 0, inner0_ = 0, inner1_ = 0;
    std::vector<int32_t> column_;
    std::vector<int16_t> planes_;
    std::vector<uint8_t> gray_;
    std::vector<float> reciprocal_;
};

// acc[x] += wa * a[x] + wb * b[x] over one row of n bytes.
void accumulatePair(int32_t* acc, const uint8_t* a, const uint8_t* b, int32_t wa, int32_t wb, size_t n);

// out[x] = divideClamp(acc[x], d) over n values.
void divideRow(const int32_t* acc, int32_t d, uint8_t* out, size_t n);

// The vertical pass for one output row: sums the work rows of its list with
// their weights and writes the row (3 bytes a pixel for a colour source or
// with expandGray, else 1).
class RowCombiner {
public:
    RowCombiner(int32_t dw, int channels, bool expandGray);
    void run(const std::vector<const uint8_t*>& rows, const std::vector<int32_t>& weights, int32_t weightSum,
             uint8_t* out);

private:
    int32_t dw_;
    int channels_;
    bool expandGray_;
    size_t n_;
    std::vector<int32_t> acc_;
    std::vector<uint8_t> planar_;
};

// One output row of nearest-pixel scaling from the source row `in` (a row of
// src's layout); cols maps each output column to its source column (see
// nearestMap), outBytes is the output row's size.
void nearestRow(const PlaneView& src, const uint8_t* in, const std::vector<int32_t>& cols, uint8_t* out, size_t outBytes);

}  // namespace pix
