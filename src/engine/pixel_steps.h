#pragma once
// The steps of the pipeline that change what is written for an image, in the
// order they run. The pipeline runs them; the batch run asks them whether an
// input may be written as its unchanged bytes.
#include <span>

#include "image/image.h"
#include "profile/engine_profile.h"

namespace pix {

// Which value of its key asks a step for a change.
enum class Asks {
    AnyValue,  // any non-empty value
    True,      // "true", trimmed
    Depth,     // "1", "4", "8" or "24", trimmed
    Never,     // no value: the step changes only what the input's bytes would show anyway
};

struct PixelStep {
    Key key;
    Asks asks;
    // Runs on every image even when not asked: its neutral setting still
    // brings the image to 24-bit colour.
    bool always;
    void (*run)(const EngineProfile& profile, Image& img);
};

std::span<const PixelStep> pixelSteps();

// True when the profile asks the step for a change.
bool isAsked(const PixelStep& step, const EngineProfile& profile);

// True when no pixel step is asked: the output may be the input's bytes.
bool nothingAskedOfPixels(const EngineProfile& profile);

}  // namespace pix
