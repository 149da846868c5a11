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

uint8_t tiffCompressionFor(const std::string& imageformat) {
    const std::string lower = lowerAscii(imageformat);
    const std::string trimmed = trimBlank(imageformat);
    if (lower == "tiffuncompressed") return kTiffNone;
    if (lower == "tiffpackbit") return kTiffPackBits;
    if (lower == "tiffg3") return kTiffG3;
    if (trimmed == "tiffg4") return kTiffG4;
    if (trimmed == "tiffhuffman") return kTiffHuffman;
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
    p.tiff.compression = tiffCompressionFor(profile.valueOf(Key::ImageFormat, ""));
    p.gif.transparent = false;
    const std::string v = profile.valueOf(Key::Dpi, std::to_string(lastLoadedDpi));
    const int32_t dpi = v == "0" ? lastLoadedDpi : toNumber(v);
    p.horizontalDpi = dpi;
    p.verticalDpi = dpi;
}

}  // namespace pix
