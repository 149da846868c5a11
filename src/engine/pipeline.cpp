// processImage: the road of one image from its file to the processed pixels.
#include <string>

#include "engine/batch_engine.h"
#include "engine/encoding_settings.h"
#include "engine/processed_marker.h"
#include "engine/steps.h"
#include "imageops/tone.h"
#include "profile/text.h"
#include "readers/readers.h"

namespace pix {

namespace {
int narrow16(int32_t n) { return int16_t(uint16_t(uint32_t(n))); }
}  // namespace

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
    const EngineProfile& p = profile_;
    if (!lowerAscii(p.valueOf(Key::ResizeMethod, "")).empty()) resizeStep(p, img);
    const std::string orientation = p.valueOf(Key::Orientation, "");
    if (!orientation.empty()) orientationStep(orientation, img);
    adjustHsv(img, 0, 0, narrow16(p.number(Key::Brightness, "0")));
    adjustContrast(img, narrow16(p.number(Key::Contrast, "0")));
    if (p.isNonBlankValue(Key::TextCaption)) captionStep(p, img);
    if (p.isTrueTrimmed(Key::Grayscale)) convertToGray(img);
    if (p.isTrueTrimmed(Key::Negative)) makeNegative(img);
    if (p.isNonBlankValue(Key::ColorDepth)) colourDepthStep(p, img.params);
    writeProcessedMarker(img);
    return true;
}

}  // namespace pix
