#pragma once
// CIE L*a*b* samples of a TIFF page to sRGB. L*a*b* is relative to the
// page's white point (D50 when the file states none, as the format has it);
// it goes through XYZ with a Bradford adaptation from that white to D65 and
// the sRGB primaries and tone curve, as colour-managed decoders do.
#include <tiffio.h>

#include <cstdint>

namespace pix {

struct Lab {
    double l, a, b;  // L* 0..100, a* and b* around 0
};

// The L*a*b* that the raw samples of a pixel state under a Lab photometric
// interpretation (CIELAB: L unsigned, a and b signed; ICCLAB: a and b offset
// by half the range; ITULAB: the default ranges L 0..100, a -85..85,
// b -75..125), for samples of bps bits.
Lab tiffLabOf(uint16_t photometric, int bps, double l, double a, double b);

// The conversion for one reference white.
struct LabToSrgb {
    double white[3];      // XYZ of the white, Y = 1
    double toLinear[3][3];  // XYZ (that white) -> linear sRGB
};

// For the white of chromaticity x, y; a white that is no colour (y <= 0, or
// x + y >= 1) means D50.
LabToSrgb labToSrgbFor(double x, double y);
// The white point of a page: its WhitePoint tag, else D50.
LabToSrgb labToSrgbOf(TIFF* tif);

// sRGB of an L*a*b* colour, each channel 0..1 (clamped).
void labToSrgb(const LabToSrgb& conv, const Lab& lab, double rgb[3]);

}  // namespace pix
