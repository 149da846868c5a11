#pragma once
// The scaler for rows that arrive one at a time, top row first, as a decoder
// hands them out: each row goes through the horizontal pass as it comes, and
// each output row is combined as soon as the rows its list reads are in. Only
// the output and a ring of work rows as deep as the vertical lists need are
// held. The bytes are those of resample() on the whole image.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/image.h"
#include "image/row_consumer.h"
#include "imageops/resample_filters.h"
#include "imageops/resize_geometry.h"
#include "imageops/scaler_passes.h"

namespace pix {

// One plane (colour, gray, bits or alpha) scaled row by row into dst.
class PlaneBander {
public:
    // dst holds dh rows of dstStride bytes; expandGray writes a 1-channel
    // source as three equal bytes a pixel.
    PlaneBander(const PlaneView& shape, int32_t dw, int32_t dh, int code, bool expandGray, uint8_t* dst,
                size_t dstStride);
    // The next source row, in the plane's own layout.
    void push(const uint8_t* row);
    // The bytes of the work rows and tables held besides the output.
    size_t heldBytes() const;

private:
    void emitReady();

    PlaneView view_;
    int32_t dh_;
    bool filtered_;
    uint8_t* dst_;
    size_t dstStride_;
    int32_t pushed_ = 0;  // rows pushed so far
    int32_t nextOut_ = 0;
    // Nearest pixel.
    std::vector<int32_t> cols_, srcRow_;
    // Filtered.
    ContributionTable tx_, ty_;
    std::vector<int32_t> lastRow_;  // per output: the last source row its list reads (-1: none)
    std::vector<uint8_t> needed_;   // per source row: read by some list
    int32_t depth_ = 1;
    size_t n_ = 0;
    std::vector<uint8_t> ring_;
    std::unique_ptr<RowResampler> horizontal_;
    std::unique_ptr<RowCombiner> vertical_;
    std::vector<const uint8_t*> rows_;
    std::vector<int32_t> weights_;
};

// An image scaled as its rows arrive, with the rules of resample(): filter
// codes outside 1..5 scale by nearest pixel, fully transparent 24-bit pixels
// lend mid-gray, a bilevel image scaled with a filter becomes 24-bit, and the
// alpha plane is scaled alike.
class BandScaler : public RowConsumer {
public:
    // W x H in layout, with or without an alpha plane, to the target size t
    // (already resolved, see resolveSizeRequest). Throws an Error when the
    // target or its tables would need an absurd allocation.
    BandScaler(int32_t W, int32_t H, Layout layout, bool alpha, TargetSize t, int code);
    // The next source row: its pixels (changed in place by the transparency
    // rule) and, with an alpha plane, its alpha bytes.
    void push(uint8_t* pixels, const uint8_t* alpha) override;
    int32_t rowsPushed() const override { return pushed_; }
    // Puts the scaled image into img (size, layout, pixels, alpha); every row
    // must have been pushed.
    void finish(Image& img) override;
    // Bytes held: output, work rows and tables (those once the first row is in).
    size_t heldBytes() const;

private:
    void prepare();

    int32_t W_, H_;
    Layout layout_, outLayout_;
    bool alpha_;
    TargetSize t_;
    int code_;
    int32_t pushed_ = 0;
    std::vector<uint8_t> pixels_, plane_;
    std::unique_ptr<PlaneBander> colour_, alphaBander_;
};

}  // namespace pix
