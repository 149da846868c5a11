#pragma once
// The per-image steps that read their own keys from the profile and call the
// image operations. Each lives in a file named after it.
#include <cstdint>
#include <memory>
#include <string>

#include "image/image.h"
#include "image/row_consumer.h"
#include "profile/engine_profile.h"

namespace pix {

// What the resize step does to an image of W x H: the size request for the
// scaler (see resolveSizeRequest) and the filter code. A failed shrink to fit
// or grow to cover blanks the image instead of failing the file.
struct ResizePlan {
    bool resizes = false;
    int32_t width = 0, height = 0;
    int filter = 0;
    bool blankOnFailure = false;
};
// For a stored picture whose orientation tag exchanges the axes, the rules
// see the upright picture (H x W) and the target is exchanged back, so that
// the picture turned upright afterwards is what an upright original gives.
// Every road that resizes asks here.
ResizePlan resizePlan(const EngineProfile& profile, int32_t W, int32_t H, int orientation = 1);

// The resize step for rows that arrive one at a time (see band_scaler.h):
// nullptr when it does nothing to an image of W x H or the scaler refuses the
// target (the image is then read whole and the step runs as always).
std::unique_ptr<RowConsumer> bandedResize(const EngineProfile& profile, int32_t W, int32_t H, Layout layout,
                                          bool alpha, int orientation = 1);

// Resize by the profile's resizemethod and its size keys, with the picture's own orientation tag.
void resizeStep(const EngineProfile& profile, Image& img);
// Quarter turns and mirrors by the orientation value exactly as the profile holds it.
void orientationStep(const std::string& value, Image& img);
// The text caption with the profile's font, size, colour and placement.
void captionStep(const EngineProfile& profile, Image& img);

}  // namespace pix
