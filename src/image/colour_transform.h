#pragma once
// Conversion of pixels described by an embedded ICC profile to sRGB through
// LittleCMS. The transform is built once per file and then applied row by
// row, so a road that never holds the whole picture converts each band as it
// is decoded.
//
// Rendering intent: perceptual, without black point compensation (what
// LittleCMS's own jpgicc and tificc do by default). Matrix-shaper profiles
// (most RGB camera and display profiles) have no perceptual tables, so for
// them this is LittleCMS's relative colorimetric mapping; table-based
// profiles (press CMYK) use their perceptual tables.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pix {

// The colour space an ICC profile describes, as far as the pixels care.
enum class ProfileSpace { None, Rgb, Gray, Cmyk, Other };

// The data colour space of an ICC profile; None when it cannot be parsed.
ProfileSpace profileSpace(const std::vector<uint8_t>& icc);
// Whether a profile describes an output's pixels: a gray one for gray and
// bilevel outputs, an RGB one for colour and palette outputs.
inline bool profileFits(const std::vector<uint8_t>& icc, bool grayOutput) {
    return profileSpace(icc) == (grayOutput ? ProfileSpace::Gray : ProfileSpace::Rgb);
}

// The rows a transform takes.
enum class RowFormat {
    Bgr24,          // 24-bit BGR, converted in place (an RGB profile)
    GrayInBgr24,    // 24-bit BGR holding a gray picture (R = G = B), converted in place (a gray profile)
    Cmyk32,         // CMYK, 255 full ink, into a separate 24-bit BGR row
    InvertedCmyk32  // CMYK as Adobe writes it (255 no ink), into a separate 24-bit BGR row
};

class ColourTransform {
public:
    // A transform from the profile to sRGB for rows of the format; null when
    // the profile is empty, cannot be parsed, or its colour space does not
    // fit the format.
    static std::unique_ptr<ColourTransform> toSrgb(const std::vector<uint8_t>& icc, RowFormat format);
    ~ColourTransform();
    ColourTransform(const ColourTransform&) = delete;
    ColourTransform& operator=(const ColourTransform&) = delete;

    // Converts one row of width pixels in place (Bgr24, GrayInBgr24).
    void convertRow(uint8_t* row, size_t width) const;
    // Converts one row of width pixels from in to the 24-bit BGR row out.
    void convertRow(const uint8_t* in, uint8_t* out, size_t width) const;

private:
    explicit ColourTransform(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace pix
