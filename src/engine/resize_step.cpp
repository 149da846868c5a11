#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "engine/steps.h"
#include "image/orientation_tag.h"
#include "imageops/band_scaler.h"
#include "imageops/resample_filters.h"
#include "imageops/resize_geometry.h"
#include "imageops/scaler.h"
#include "profile/text.h"

namespace pix {

namespace {

// The view background colour that a failed shrink or grow leaves behind: the
// desktop's button face, the light gray of common themes.
constexpr uint8_t kViewBackground = 240;

// The shrink-to-fit and grow-to-cover rules recover from a scaler failure
// (typically a target too large to allocate): the image keeps its size, every
// pixel becomes the view background (a 1-bit image white), and the run goes on.
void resampleOrBlank(Image& img, const TargetSize& t, int filter) {
    try {
        resample(img, t.width, t.height, filter);
    } catch (const std::exception&) {
        std::fill(img.pixels.begin(), img.pixels.end(),
                  img.layout == Layout::Bilevel ? uint8_t(0xFF) : kViewBackground);
    }
}

bool readsZero(const EngineProfile& p, Key key) { return p.valueOf(key, "0") == "0"; }

// The rules on a picture of W x H as it stands.
ResizePlan uprightPlan(const EngineProfile& p, int32_t W, int32_t H) {
    const std::string method = lowerAscii(p.valueOf(Key::ResizeMethod, ""));
    const std::string keep = p.valueOf(Key::KeepDimensionRatio, "");
    const bool keepTrue = keep == "true";
    ResizePlan plan;
    plan.filter = filterCode(p.valueOf(Key::ResampleMethod, "none"));
    auto to = [&plan](int32_t w, int32_t h, bool blank = false) {
        plan.resizes = true;
        plan.width = w;
        plan.height = h;
        plan.blankOnFailure = blank;
        return plan;
    };
    TargetSize t;

    if (fixedFactorSize(method, W, H, t)) return to(t.width, t.height);
    if (keep == "false") {  // exact size, whatever the method's name
        const int32_t w = p.number(Key::Width, std::to_string(W));
        const int32_t h = p.number(Key::Height, std::to_string(H));
        return to(w, h);
    }
    if (method == "downsizebypixel" || method == "upsizebypixel") {
        const int32_t w = p.number(Key::Width, "0");
        const int32_t h = p.number(Key::Height, "0");
        const TargetSize box = portraitBox(W, H, w, h, keepTrue);
        t = method[0] == 'd' ? shrinkToFit(W, H, box.width, box.height) : growToCover(W, H, box.width, box.height);
        return to(t.width, t.height, true);
    }
    if (method == "resizebypixel") {
        if (readsZero(p, Key::MinHeight) && readsZero(p, Key::MinWidth) && readsZero(p, Key::MaxHeight) &&
            readsZero(p, Key::MaxWidth) && keepTrue) {
            const int32_t w = p.number(Key::Width, "0");
            const int32_t h = p.number(Key::Height, "0");
            t = shrinkToFit(W, H, w, h);
            return to(t.width, t.height, true);
        }
        if (p.number(Key::MinHeight, "0") > 0 || p.number(Key::MinWidth, "0") > 0 || p.number(Key::MaxHeight, "0") > 0 ||
            p.number(Key::MaxWidth, "0") > 0) {
            SizeBounds b;
            b.minHeight = p.number(Key::MinHeight, "5");
            b.minWidth = p.number(Key::MinWidth, "5");
            b.maxHeight = p.number(Key::MaxHeight, "12000");
            b.maxWidth = p.number(Key::MaxWidth, "12000");
            t = boundsSize(W, H, b, keepTrue);
            return to(t.width, t.height);
        }
        return plan;
    }
    if (method == "downsizebypercent") {
        if (percentDownSize(W, H, p.number(Key::Percentage, "0"), t)) return to(t.width, t.height);
        return plan;
    }
    if (method == "upsizebypercent") {
        t = percentUpSize(W, H, p.number(Key::Percentage, "0"));
        return to(t.width, t.height);
    }
    return plan;
}

}  // namespace

ResizePlan resizePlan(const EngineProfile& p, int32_t W, int32_t H, int orientation) {
    if (!swapsAxes(orientation)) return uprightPlan(p, W, H);
    ResizePlan plan = uprightPlan(p, H, W);
    std::swap(plan.width, plan.height);
    return plan;
}

std::unique_ptr<RowConsumer> bandedResize(const EngineProfile& p, int32_t W, int32_t H, Layout layout, bool alpha,
                                          int orientation) {
    // A size the profile does not give as a number, or a target the scaler
    // refuses: the whole-raster road fails (or blanks) as it always has.
    try {
        const ResizePlan plan = resizePlan(p, W, H, orientation);
        TargetSize t;
        if (!plan.resizes || !resolveSizeRequest(W, H, plan.width, plan.height, t)) return nullptr;
        return std::make_unique<BandScaler>(W, H, layout, alpha, t, plan.filter);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void resizeStep(const EngineProfile& p, Image& img) {
    const ResizePlan plan = resizePlan(p, img.width, img.height, img.params.orientation);
    if (!plan.resizes) return;
    if (plan.blankOnFailure) resampleOrBlank(img, TargetSize{plan.width, plan.height}, plan.filter);
    else resample(img, plan.width, plan.height, plan.filter);
}

}  // namespace pix
