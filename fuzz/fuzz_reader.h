#pragma once
// Shared body of the reader fuzz targets: the header probe, the whole-raster
// read and, for readers that hand out rows, the banded road that resizes the
// rows as they are decoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>

#include "image/error.h"
#include "image/image.h"
#include "imageops/band_scaler.h"
#include "imageops/resample_filters.h"
#include "imageops/scaler.h"
#include "readers/raster_rows.h"
#include "readers/readers.h"

namespace pixfuzz {

// Decoded pixels must cover the size the image says it has.
inline void touch(const pix::Image& img) {
    if (img.pixels.empty()) return;
    volatile uint8_t sink = img.pixels.front() ^ img.pixels.back();
    (void)sink;
    if (img.pixels.size() < img.stride() * size_t(img.height)) __builtin_trap();
    if (img.hasAlpha() && img.alpha.size() < size_t(img.width) * size_t(img.height)) __builtin_trap();
}

inline void runProbe(pix::ProbeFn probe, const uint8_t* data, size_t size) {
    pix::ImageProbe found;
    try {
        probe(data, size, found);
    } catch (const std::exception&) {
        // probeImage treats a throwing probe as one that did not understand the header.
    }
}

// The banded road to a small size with the widest filter, so the vertical
// lists reach far across the rows the reader hands out.
inline void runBanded(pix::RowReadFn readRows, const uint8_t* data, size_t size) {
    pix::Image img;
    img.blank();
    pix::RasterRows rows(img, [](int32_t w, int32_t h, pix::Layout layout, bool alpha) {
        pix::TargetSize t;
        std::unique_ptr<pix::RowConsumer> consumer;
        if (w > 2 && h > 2 && pix::resolveSizeRequest(w, h, std::min(w, 37), std::min(h, 23), t))
            consumer = std::make_unique<pix::BandScaler>(w, h, layout, alpha, t, pix::kFilterLanczos3);
        return consumer;
    });
    try {
        readRows(data, size, rows);
        rows.finish();
    } catch (const pix::Error&) {
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    touch(img);
}

inline int runReader(pix::ReadFn read, const uint8_t* data, size_t size, pix::ProbeFn probe = nullptr,
                     pix::RowReadFn readRows = nullptr) {
    if (probe) runProbe(probe, data, size);
    pix::Image img;
    try {
        read(data, size, img);
    } catch (const pix::Error&) {
    } catch (const std::bad_alloc&) {
    }
    touch(img);
    if (readRows) runBanded(readRows, data, size);
    return 0;
}

}  // namespace pixfuzz
