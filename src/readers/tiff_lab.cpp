/*
 * Turns raw TIFF Lab samples into sRGB. tiffLabOf scales the samples to L*a*b*. labToSrgbFor
 * builds, once per white point, one matrix from XYZ under that white to linear sRGB by chaining a
 * Bradford adaptation to D65 with the sRGB primaries. labToSrgb then applies, per pixel, the
 * inverse CIE function, that matrix and the sRGB tone curve.
 */
#include "readers/tiff_lab.h"

#include <algorithm>
#include <cmath>

namespace pix {

namespace {

using Matrix = double[3][3];

constexpr double kD50x = 0.3457, kD50y = 0.3585;
constexpr double kD65[3] = {0.95047, 1.0, 1.08883};
constexpr Matrix kBradford = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
constexpr Matrix kBradfordInverse = {
    {0.9869929, -0.1470543, 0.1599627}, {0.4323053, 0.5183603, 0.0492912}, {-0.0085287, 0.0400428, 0.9684867}};
constexpr Matrix kXyzD65ToLinearSrgb = {
    {3.2404542, -1.5371385, -0.4985314}, {-0.9692660, 1.8760108, 0.0415560}, {0.0556434, -0.2040259, 1.0572252}};

void apply(const Matrix& m, const double in[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
}

void multiply(const Matrix& a, const Matrix& b, Matrix& out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// Inverse of the CIE Lab function: a cube above 6/29, the linear segment below it.
double labInverse(double t) {
    constexpr double delta = 6.0 / 29.0;
    return t > delta ? t * t * t : 3 * delta * delta * (t - 4.0 / 29.0);
}

double srgbEncode(double v) {
    // The clamp comes before pow, so pow never sees a negative base.
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Raw unsigned value of bps bits read as two's complement.
double signedOf(double v, int bps) {
    const double half = std::ldexp(1.0, bps - 1);
    return v >= half ? v - 2 * half : v;
}

}  // namespace

// At 16 bits, scale is 256. An ICCLAB a of 32768 gives 0; a CIELAB a of 65000 is read as -536 and
// gives about -2.09.
Lab tiffLabOf(uint16_t photometric, int bps, double l, double a, double b) {
    const double full = std::ldexp(1.0, bps) - 1;
    const double scale = std::ldexp(1.0, bps - 8);  // a* and b* steps per unit
    switch (photometric) {
        case PHOTOMETRIC_ICCLAB: return {l * 100 / full, a / scale - 128, b / scale - 128};
        case PHOTOMETRIC_ITULAB: return {l * 100 / full, -85 + a * 170 / full, -75 + b * 200 / full};
        default: return {l * 100 / full, signedOf(a, bps) / scale, signedOf(b, bps) / scale};
    }
}

LabToSrgb labToSrgbFor(double x, double y) {
    // The negated comparisons send NaN to D50 as well.
    if (!(y > 0) || !(x > 0) || !(x + y < 1)) x = kD50x, y = kD50y;
    // Chromaticity to XYZ with Y = 1. For D50, X = 0.3457 / 0.3585 ≈ 0.964.
    LabToSrgb c{{x / y, 1.0, (1 - x - y) / y}, {}};
    // Bradford: cone responses of the source white scaled to those of D65.
    double src[3], dst[3];
    apply(kBradford, c.white, src);
    apply(kBradford, kD65, dst);
    Matrix scaled, adapt, toD65;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) scaled[i][j] = kBradford[i][j] * dst[i] / src[i];
    multiply(kBradfordInverse, scaled, adapt);
    // The order matters: XYZ is adapted to D65 first and only then mapped to linear sRGB.
    multiply(kXyzD65ToLinearSrgb, adapt, toD65);
    std::copy(&toD65[0][0], &toD65[0][0] + 9, &c.toLinear[0][0]);
    return c;
}

LabToSrgb labToSrgbOf(TIFF* tif) {
    float* white = nullptr;
    if (TIFFGetField(tif, TIFFTAG_WHITEPOINT, &white) && white) return labToSrgbFor(white[0], white[1]);
    return labToSrgbFor(kD50x, kD50y);
}

void labToSrgb(const LabToSrgb& conv, const Lab& lab, double rgb[3]) {
    // L* 100 with a* = b* = 0 gives fy = 1, so XYZ is the white itself, which adapts to D65 and
    // comes out close to 1, 1, 1.
    const double fy = (lab.l + 16) / 116;
    const double fx = fy + lab.a / 500;
    const double fz = fy - lab.b / 200;
    const double xyz[3] = {conv.white[0] * labInverse(fx), labInverse(fy), conv.white[2] * labInverse(fz)};
    apply(conv.toLinear, xyz, rgb);
    for (int i = 0; i < 3; ++i) rgb[i] = srgbEncode(rgb[i]);
}

}  // namespace pix
