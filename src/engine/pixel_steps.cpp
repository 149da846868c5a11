#include "engine/pixel_steps.h"

#include <algorithm>
#include <array>

#include "engine/encoding_settings.h"
#include "engine/picture_policy.h"
#include "engine/steps.h"
#include "imageops/tone.h"
#include "profile/text.h"

namespace pix {

namespace {

int narrow16(int32_t n) { return int16_t(uint16_t(uint32_t(n))); }

const std::array<PixelStep, 9> kPixelSteps = {{
    {Key::ResizeMethod, Asks::AnyValue, false, [](const EngineProfile& p, Image& img) { resizeStep(p, img); }},
    // Upright as the orientation tag says, after the resize (which swapped its
    // box for it) and before every turn the profile asks. A copy of the input
    // shows the same, its tag travelling with it.
    {Key::AutoRotate, Asks::Never, true, [](const EngineProfile&, Image& img) { uprightStep(img); }},
    {Key::Orientation, Asks::AnyValue, false,
     [](const EngineProfile& p, Image& img) { orientationStep(p.valueOf(Key::Orientation, ""), img); }},
    {Key::Brightness, Asks::AnyValue, true,
     [](const EngineProfile& p, Image& img) { adjustHsv(img, 0, 0, narrow16(p.number(Key::Brightness, "0"))); }},
    {Key::Contrast, Asks::AnyValue, true,
     [](const EngineProfile& p, Image& img) { adjustContrast(img, narrow16(p.number(Key::Contrast, "0"))); }},
    // A blank caption is asked (the output is encoded) but draws nothing.
    {Key::TextCaption, Asks::AnyValue, false,
     [](const EngineProfile& p, Image& img) {
         if (p.isNonBlankValue(Key::TextCaption)) captionStep(p, img);
     }},
    {Key::Grayscale, Asks::True, false, [](const EngineProfile&, Image& img) { convertToGray(img); }},
    {Key::Negative, Asks::True, false, [](const EngineProfile&, Image& img) { makeNegative(img); }},
    // An encoding setting, but the writer reduces the pixels to the depth.
    {Key::ColorDepth, Asks::Depth, false, [](const EngineProfile& p, Image& img) { colourDepthStep(p, img.params); }},
}};

}  // namespace

std::span<const PixelStep> pixelSteps() { return kPixelSteps; }

bool isAsked(const PixelStep& step, const EngineProfile& profile) {
    switch (step.asks) {
        case Asks::AnyValue: return profile.isSet(step.key);
        case Asks::Never: return false;
        case Asks::True: return profile.isTrueTrimmed(step.key);
        case Asks::Depth: {
            const std::string v = trimBlank(profile.valueOf(step.key, ""));
            return v == "1" || v == "4" || v == "8" || v == "24";
        }
    }
    return true;
}

bool nothingAskedOfPixels(const EngineProfile& profile) {
    return std::none_of(kPixelSteps.begin(), kPixelSteps.end(),
                        [&](const PixelStep& step) { return isAsked(step, profile); });
}

}  // namespace pix
