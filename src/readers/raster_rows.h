#pragma once
// Where a reader puts the rows it decodes. On the whole-raster road the rows
// are the working image's own. On the banded road each row goes to the scaler
// as soon as the reader is done with it and only the scaled image is held;
// the reader asks for rows top row first, each once. A reader that cannot
// keep to that order uses the image directly and never sees this class.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "image/image.h"
#include "image/row_consumer.h"

namespace pix {

// The consumer of a banded load's rows for a source of W x H in layout, with
// or without an alpha plane; nullptr when the image is to be read whole.
using BandTarget = std::function<std::unique_ptr<RowConsumer>(int32_t W, int32_t H, Layout layout, bool alpha)>;

// A change to each decoded row before anything else sees it: pixels of the
// row's layout and the alpha bytes (nullptr without an alpha plane).
using RowHook = std::function<void(uint8_t* pixels, uint8_t* alpha, int32_t width, Layout layout)>;

class RasterRows {
public:
    // Whole-raster road.
    explicit RasterRows(Image& img) : img_(img) {}
    // Banded road where target gives a consumer.
    RasterRows(Image& img, BandTarget target) : img_(img), target_(std::move(target)) {}

    Image& image() { return img_; }

    // Checks the size the file states before anything is decoded: on the
    // banded road only the resized image is held, and the pixel count is
    // checked against what that needs once the target is known (start).
    void checkSize(int64_t w, int64_t h) const {
        if (target_) checkImageSides(w, h);
        else checkImageSize(w, h);
    }

    // The raster's shape, once its size has been judged and before any row.
    // With an alpha plane every alpha byte starts at 255. inOrder false: the
    // reader will not hand the rows out top row first, or may still drop the
    // alpha plane after the last row, so the rows are held whole.
    void start(int32_t w, int32_t h, Layout layout, bool alpha, bool inOrder = true);
    bool banded() const { return scaler_ != nullptr; }

    // Row y to fill (zero, with alpha 255, until filled) and its alpha bytes
    // (nullptr without an alpha plane).
    uint8_t* pixels(int32_t y) { return scaler_ ? row_.data() : img_.row(y); }
    uint8_t* alpha(int32_t y) {
        if (!alpha_) return nullptr;
        return scaler_ ? alphaRow_.data() : img_.alpha.data() + size_t(y) * size_t(img_.width);
    }
    // Row y is complete: on the banded road it goes to the scaler now.
    void done(int32_t y);
    // Every row from y on is set to value (alpha stays 255), as filler for a
    // file that broke off.
    void fillFrom(int32_t y, uint8_t value);

    // After the reader: rows it never reached stay as they started. The hook
    // runs on every row; the banded road then writes the scaled image into
    // the working image. True when the image was resized here.
    bool finish();

    // The reader found after all that a bilevel image has no alpha plane (an
    // alpha plane never changes a bilevel image's scaled pixels).
    void dropAlpha() { dropAlpha_ = true; }

    void setRowHook(RowHook hook) { hook_ = std::move(hook); }

    // The reader has read the input's bytes before offset and needs them no
    // more: they may be given back to the system.
    void consumed(size_t offset) {
        if (release_) release_(0, offset);
    }
    // Likewise the bytes from offset to the end (a file read from its end).
    void consumedFrom(size_t offset) {
        if (release_) release_(offset, SIZE_MAX);
    }
    void setRelease(std::function<void(size_t from, size_t to)> release) { release_ = std::move(release); }

    // The source size the reader stated (0 before start).
    int32_t sourceWidth() const { return srcW_; }
    int32_t sourceHeight() const { return srcH_; }

private:
    void push();
    bool finishRows();

    Image& img_;
    BandTarget target_;
    RowHook hook_;
    std::function<void(size_t, size_t)> release_;
    std::unique_ptr<RowConsumer> scaler_;
    std::vector<uint8_t> row_, alphaRow_;
    bool alpha_ = false;
    bool dropAlpha_ = false;
    int32_t srcW_ = 0, srcH_ = 0;
};

}  // namespace pix
