// processImage: the road of one image from its file to the processed pixels.
#include <string>

#include "engine/batch_engine.h"
#include "engine/processed_marker.h"
#include "engine/pixel_steps.h"
#include "engine/steps.h"
#include "readers/raster_rows.h"
#include "readers/readers.h"

namespace pix {

bool BatchEngine::processImage(Worker& worker, const std::string& path) {
    Image& img = worker.image;
    worker.skipReason.clear();
    img.blank();
    // Each file starts from the default encoding settings, so that no value
    // of another file's load reaches this file's output, whichever worker
    // had that file before.
    img.params = EncodingParams();
    // When the profile resizes, a reader that hands out rows in order
    // resizes them as it decodes: the full-size image is never held.
    const bool resizeAsked = profile_.isSet(Key::ResizeMethod);
    RasterRows rows = resizeAsked ? RasterRows(img, [this](int32_t W, int32_t H, Layout layout, bool alpha) {
        return bandedResize(profile_, W, H, layout, alpha);
    })
                                  : RasterRows(img);
    const LoadResult loaded = loadImageBanded(path, img, rows);
    const bool read = loaded.read;
    worker.lastLoadedDpi = img.xdpi;
    if (!loaded.resized && (img.height <= 2 || img.width <= 2)) {
        worker.skipReason = read ? "image of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                                 " pixels is too small"
                           : "no reader for this file's extension";
        return false;
    }
    for (const PixelStep& step : pixelSteps())
        if ((step.always || isAsked(step, profile_)) && !(loaded.resized && step.key == Key::ResizeMethod))
            step.run(profile_, img);
    writeProcessedMarker(img);
    return true;
}

}  // namespace pix
