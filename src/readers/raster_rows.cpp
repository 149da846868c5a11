/*
 * Gathers the rows a reader decodes either into a whole Image or, when the target callback returns
 * a scaler for in-order input, into one reused row buffer that is pushed to that scaler row by
 * row. A reader calls start, writes each row, then calls done(y); finish pushes any rows still
 * owed and lets the scaler build the image. An optional hook sees each row and its alpha before
 * scaling, or every row once a whole image is decoded.
 */
#include "readers/raster_rows.h"

#include <algorithm>

#include "readers/readers.h"

namespace pix {

void RasterRows::start(int32_t w, int32_t h, Layout layout, bool alpha, bool inOrder) {
    srcW_ = w;
    srcH_ = h;
    dropAlpha_ = false;
    alpha_ = alpha;
    scaler_.reset();
    // An image of 2 rows or columns or less is skipped, not resized.
    if (target_ && inOrder && w > 2 && h > 2) scaler_ = target_(w, h, layout, alpha);
    if (!scaler_) {
        img_.allocate(w, h, layout);
        if (alpha) img_.alpha.assign(size_t(w) * size_t(h), 255);
        return;
    }
    img_.width = w;
    img_.height = h;
    img_.layout = layout;
    img_.pixels.clear();
    img_.pixels.shrink_to_fit();
    img_.alpha.clear();
    img_.alpha.shrink_to_fit();
    row_.assign(Image::rowBytes(layout, w), 0);
    if (alpha) alphaRow_.assign(size_t(w), 255);
}

void RasterRows::push() {
    if (hook_) hook_(row_.data(), alpha_ ? alphaRow_.data() : nullptr, srcW_, img_.layout);
    scaler_->push(row_.data(), alpha_ ? alphaRow_.data() : nullptr);
    // Resetting to zero bytes and opaque alpha means a row never written before it is pushed goes
    // out as zeros and opaque.
    std::fill(row_.begin(), row_.end(), uint8_t(0));
    std::fill(alphaRow_.begin(), alphaRow_.end(), uint8_t(255));
}

void RasterRows::done(int32_t y) {
    // Only the next row due is pushed; done for any other row pushes nothing.
    if (scaler_ && y == scaler_->rowsPushed()) push();
}

void RasterRows::fillFrom(int32_t y, uint8_t value) {
    if (!scaler_) {
        std::fill(img_.pixels.begin() + std::ptrdiff_t(size_t(y) * img_.stride()), img_.pixels.end(), value);
        return;
    }
    // Pads with rows of value until the scaler holds the stated height.
    while (scaler_->rowsPushed() < srcH_) {
        std::fill(row_.begin(), row_.end(), value);
        push();
    }
}

bool RasterRows::finish() {
    const bool resized = finishRows();
    // The alpha plane never changes the colour of a bilevel image, so it can
    // go after scaling as well as before.
    if (dropAlpha_) img_.alpha.clear();
    return resized;
}

void readAllRows(RowReadFn read, const uint8_t* data, size_t size, Image& img) {
    RasterRows rows(img);
    read(data, size, rows);
    rows.finish();
}

bool RasterRows::finishRows() {
    if (!scaler_) {
        if (hook_ && !img_.pixels.empty())
            for (int32_t y = 0; y < img_.height; ++y)
                hook_(img_.row(y), img_.hasAlpha() ? img_.alpha.data() + size_t(y) * size_t(img_.width) : nullptr,
                      img_.width, img_.layout);
        return false;
    }
    while (scaler_->rowsPushed() < srcH_) push();
    scaler_->finish(img_);
    scaler_.reset();
    return true;
}

}  // namespace pix
