#pragma once
// Something that takes an image's rows one at a time, top row first, and
// makes an image of them at the end: the banded road's resize.
#include <cstddef>
#include <cstdint>

#include "image/image.h"

namespace pix {

class RowConsumer {
public:
    virtual ~RowConsumer() = default;
    // The next row: its pixels (the consumer may change them) and its alpha
    // bytes (nullptr without an alpha plane).
    virtual void push(uint8_t* pixels, const uint8_t* alpha) = 0;
    virtual int32_t rowsPushed() const = 0;
    // After the last row: puts the image made into img (size, layout, pixels, alpha).
    virtual void finish(Image& img) = 0;
};

}  // namespace pix
