/*
 * Turns a resize request into a target width and height from fixed factors, percentages, fit and
 * cover boxes, or min/max bounds. Each scaled side is computed in long double and converted by
 * roundToInt32, so NaN or huge results never reach a raw int32_t cast. boundsSize is built from
 * growToCover and shrinkToFit.
 */
#include "imageops/resize_geometry.h"

#include <algorithm>
#include <cmath>

#include "image/rounding.h"

namespace pix {

namespace {
// A ratio of two integers: extended-precision quotient stored as a double.
double ratio(int32_t num, int32_t den) { return double(static_cast<long double>(num) / den); }
}  // namespace

// NaN gives 0; other values go through roundHalfEven, then saturate at plus or minus INT32_MAX, so
// -1e12 gives -INT32_MAX, not INT32_MIN.
int32_t roundToInt32(long double v) {
    if (std::isnan(v)) return 0;
    const long double r = roundHalfEven(v);
    if (r >= INT32_MAX) return INT32_MAX;
    if (r <= -INT32_MAX) return -INT32_MAX;
    return int32_t(r);
}

// The method must match one of the seven strings exactly; any other string leaves out untouched
// and returns false.
bool fixedFactorSize(std::string_view method, int32_t W, int32_t H, TargetSize& out) {
    const long double w = W, h = H;
    if (method == "1/4x") out = {roundToInt32(w / 4), roundToInt32(h / 4)};
    else if (method == "1/3x") out = {roundToInt32(w / 3), roundToInt32(h / 3)};
    else if (method == "1/2x") out = {roundToInt32(w / 2), roundToInt32(h / 2)};
    else if (method == "3/4x") out = {roundToInt32(w * 0.75L), roundToInt32(h * 0.75L)};
    else if (method == "2x") out = {roundToInt32(w * 2), roundToInt32(h * 2)};
    else if (method == "3x") out = {roundToInt32(w * 3), roundToInt32(h * 3)};
    else if (method == "4x") out = {roundToInt32(w * 4), roundToInt32(h * 4)};
    else return false;
    return true;
}

TargetSize portraitBox(int32_t W, int32_t H, int32_t width, int32_t height, bool keepRatioTrue) {
    if (keepRatioTrue && H > W) return {height, width};
    return {width, height};
}

// A target of 0 means the source size, so that side is never limited. Width is fitted first, then
// height, each scaling the other side: 800x600 into 400x0 gives r = 0.5, h = 300, w = 400, and 300
// already fits within 600.
TargetSize shrinkToFit(int32_t W, int32_t H, int32_t tw, int32_t th) {
    if (tw == 0) tw = W;
    if (th == 0) th = H;
    int32_t w = W, h = H;
    if (w > tw) {
        const double r = ratio(tw, w);
        h = roundToInt32(static_cast<long double>(h) * r);
        w = tw;
    }
    if (h > th) {
        const double r = ratio(th, h);
        w = roundToInt32(static_cast<long double>(w) * r);
        h = th;
    }
    return {w, h};
}

TargetSize growToCover(int32_t W, int32_t H, int32_t tw, int32_t th) {
    if (tw == 0) tw = W;
    if (th == 0) th = H;
    int32_t w = W, h = H;
    // The tw > 0 test stops a negative target from growing anything; 100x50 grown to 200 wide
    // gives r = 2 and 200x100.
    if (w < tw && tw > 0) {
        const double r = ratio(tw, w);
        h = roundToInt32(static_cast<long double>(h) * r);
        w = tw;
    }
    if (h < th && th > 0) {
        const double r = ratio(th, h);
        w = roundToInt32(static_cast<long double>(w) * r);
        h = th;
    }
    return {w, h};
}

bool percentDownSize(int32_t W, int32_t H, int32_t p, TargetSize& out) {
    // At 99 percent or more nothing is produced; p = 25 gives f = 0.75, so 200 becomes 150.
    if (p >= 99) return false;
    // 100 - p in 64 bits: no percentage can overflow it.
    const long double f = static_cast<long double>(100 - int64_t(p)) / 100;
    out = {roundToInt32(W * f), roundToInt32(H * f)};
    return true;
}

TargetSize percentUpSize(int32_t W, int32_t H, int32_t p) {
    const long double f = static_cast<long double>(100 + int64_t(p)) / 100;
    return {roundToInt32(W * f), roundToInt32(H * f)};
}

TargetSize boundsSize(int32_t W, int32_t H, const SizeBounds& b, bool keepRatioTrue) {
    // Without the ratio each side is clamped on its own, maximum before minimum, so a minimum
    // above the maximum wins.
    if (!keepRatioTrue) {
        int32_t w = W, h = H;
        if (b.maxWidth > 0) w = std::min(w, b.maxWidth);
        if (b.maxHeight > 0) h = std::min(h, b.maxHeight);
        return {std::max(w, b.minWidth), std::max(h, b.minHeight)};
    }
    // With the ratio, growing comes before shrinking, so a maximum wins over a minimum; a maximum
    // of 0 or less leaves that side unlimited.
    TargetSize t{W, H};
    if (W < b.minWidth || H < b.minHeight)
        t = growToCover(W, H, std::max(b.minWidth, 0), std::max(b.minHeight, 0));
    // growToCover never gives a dimension below 1 from a positive size; guard
    // anyway so the shrink's ratios never divide by 0.
    if (t.width > 0 && t.height > 0)
        t = shrinkToFit(t.width, t.height, std::max(b.maxWidth, 0), std::max(b.maxHeight, 0));
    return t;
}

}  // namespace pix
