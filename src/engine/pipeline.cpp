// processImage: the road of one image from its file to the processed pixels.
#include <string>

#include "engine/batch_engine.h"
#include "engine/processed_marker.h"
#include "engine/pixel_steps.h"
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
    const bool read = loadImage(path, img);
    worker.lastLoadedDpi = img.xdpi;
    if (img.height <= 2 || img.width <= 2) {
        worker.skipReason = read ? "image of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                                 " pixels is too small"
                           : "no reader for this file's extension";
        return false;
    }
    for (const PixelStep& step : pixelSteps())
        if (step.always || isAsked(step, profile_)) step.run(profile_, img);
    writeProcessedMarker(img);
    return true;
}

}  // namespace pix
