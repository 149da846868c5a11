#include "engine/encoding_settings.h"

#include <cmath>
#include <string>

#include "image/rounding.h"
#include "profile/text.h"

namespace pix {

void colourDepthStep(const EngineProfile& profile, EncodingParams& p) {
    const std::string v = trimBlank(profile.valueOf(Key::ColorDepth, ""));
    if (v == "1") p.bitsPerSample = 1, p.samplesPerPixel = 1;
    else if (v == "4") p.bitsPerSample = 4, p.samplesPerPixel = 1;
    else if (v == "8") p.bitsPerSample = 8, p.samplesPerPixel = 1;
    else if (v == "24") p.bitsPerSample = 8, p.samplesPerPixel = 3;
}

namespace {

// How the value is compared: two rows fold letter case, three ignore blanks
// around it, and neither does both. Profiles written long ago rely on exactly
// these matches ("TIFFG4" stays LZW, " tiffg4" is Group 4), so the table keeps
// them as they are rather than treating every row alike.
enum class Match { LowerCase, Trimmed };
struct TiffCompressionRow {
    const char* value;
    Match match;
    uint8_t compression;
};
constexpr TiffCompressionRow kTiffCompressions[] = {
    {"tiffuncompressed", Match::LowerCase, kTiffNone}, {"tiffpackbit", Match::LowerCase, kTiffPackBits},
    {"tiffg3", Match::LowerCase, kTiffG3},             {"tiffg4", Match::Trimmed, kTiffG4},
    {"tiffhuffman", Match::Trimmed, kTiffHuffman},
};

}  // namespace

uint8_t tiffCompressionFor(const std::string& imageformat) {
    const std::string lower = lowerAscii(imageformat);
    const std::string trimmed = trimBlank(imageformat);
    for (const TiffCompressionRow& row : kTiffCompressions)
        if ((row.match == Match::LowerCase ? lower : trimmed) == row.value) return row.compression;
    return kTiffLzw;
}

int32_t pngLevelFor(int32_t quality) {
    return std::min<int32_t>(int32_t(roundHalfEven((100.0 - double(quality)) / 10.0)), 9);
}

void encodingSettingsStep(const EngineProfile& profile, EncodingParams& p, int32_t lastLoadedDpi) {
    p.jpeg.quality = profile.number(Key::Quality, "70");
    p.jpeg.smoothing = profile.number(Key::Smoothing, "0");
    p.jpeg.progressive = profile.valueOf(Key::ProgressiveJpeg, "") == "true";
    p.jpeg2000.rate = double(profile.number(Key::Quality, "70")) / 2000.0;
    p.jpeg2000.colour = 1;
    p.bmp.rle = 1;
    p.png.compressionLevel = pngLevelFor(profile.number(Key::Quality, "70"));
    p.pcx.rle = 1;
    p.webp.quality = profile.number(Key::Quality, "70");
    p.avif.quality = profile.number(Key::Quality, "70");
    p.tiff.compression = tiffCompressionFor(profile.valueOf(Key::ImageFormat, ""));
    p.gif.transparent = false;
    const std::string v = profile.valueOf(Key::Dpi, std::to_string(lastLoadedDpi));
    const int32_t dpi = v == "0" ? lastLoadedDpi : toNumber(v);
    p.horizontalDpi = dpi;
    p.verticalDpi = dpi;
}

}  // namespace pix
