#pragma once
// The encoding settings record of the working image, grouped per format.
#include <cstdint>
#include <string>
#include <vector>

namespace pix {

enum class JpegColourSpaceKind { RGB, Gray, YCbCr, CMYK, YCCK };
enum class JpegDctMethodKind { IntegerSlow, IntegerFast, FloatingPoint };
enum class JpegChromaKind { S2x2, S2x1, S1x1 };
enum class TiffPhotometricKind { Gray, RGB, Palette, CMYK, YCbCr, CIELab };
enum class BmpHeaderKind { Header12, Header40, Header64 };
enum class PngFilterKind { None, Sub, Paeth };
enum class Jpeg2000ProgressionKind { LRCP, RLCP };

// TIFF compression codes as the engine sets them.
enum TiffCompressionCode : uint8_t {
    kTiffNone = 0,
    kTiffHuffman = 1,   // CCITT modified Huffman run-length (tag 2)
    kTiffG3 = 3,        // CCITT Group 3 with two-dimensional coding
    kTiffG4 = 4,        // CCITT Group 4
    kTiffLzw = 5,
    kTiffPackBits = 8,
    kTiffG3OneD = 9,    // Group 3 one-dimensional; the engine never asks for it
    kTiffDeflate = 10,  // the engine never asks for it
};

struct JpegMarker {
    int code = 0;  // JPEG_APP0 + n or JPEG_COM
    std::vector<uint8_t> data;
};

struct RgbColour {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const RgbColour&) const = default;
};

struct JpegParams {
    int32_t quality = 80;
    int32_t smoothing = 0;
    bool progressive = false;
    JpegColourSpaceKind colourSpace = JpegColourSpaceKind::YCbCr;
    JpegDctMethodKind dctMethod = JpegDctMethodKind::IntegerSlow;
    JpegChromaKind chroma = JpegChromaKind::S2x2;
    bool optimalHuffman = false;
    std::vector<JpegMarker> markers;  // markers read from an input JPEG
};

struct TiffParams {
    uint8_t compression = kTiffNone;
    TiffPhotometricKind photometric = TiffPhotometricKind::RGB;
    int32_t fillOrder = 1;
    std::string documentName, imageDescription, pageName;
    int32_t pageNumber = -1, pageCount = -1;
    int32_t xPosition = 0, yPosition = 0;
};

struct GifParams {
    std::string version = "GIF89a";
    bool transparent = false;
    RgbColour transparentColour, backgroundColour;
    bool interlaced = false;
    int32_t disposal = 2;
    uint16_t delay = 0, left = 0, top = 0;
    std::vector<std::string> comments;
};

struct BmpParams {
    BmpHeaderKind headerKind = BmpHeaderKind::Header40;
    uint8_t rle = 0;
    bool alpha = false;
};

struct PcxParams {
    uint8_t version = 5;
    uint8_t rle = 1;
};

struct PngParams {
    bool interlaced = false;
    PngFilterKind filter = PngFilterKind::None;
    int32_t compressionLevel = 5;
    RgbColour backgroundColour;
    std::vector<std::string> textKeys, textValues;
};

struct Jpeg2000Params {
    uint8_t colour = 1;  // 0 gray, 1 colour
    double rate = 1.0;
    Jpeg2000ProgressionKind progression = Jpeg2000ProgressionKind::LRCP;
};

// quality 1..100 as cwebp -q takes it; 100 writes lossless WebP.
struct WebpParams {
    int32_t quality = 75;
};

// quality 1..100 as the AV1 encoder's quality (see the AVIF writer).
struct AvifParams {
    int32_t quality = 50;
};

// The encoding settings that travel with the working image. The load of each
// input records the input's own values here; the engine then overwrites most
// of them from the profile; each writer reads its own group.
struct EncodingParams {
    int32_t bitsPerSample = 8;
    int32_t samplesPerPixel = 3;
    int32_t horizontalDpi = 300;
    int32_t verticalDpi = 300;

    JpegParams jpeg;
    TiffParams tiff;
    GifParams gif;
    BmpParams bmp;
    PcxParams pcx;
    PngParams png;
    Jpeg2000Params jpeg2000;
    WebpParams webp;
    AvifParams avif;

    // Metadata read from the input; reset by every load.
    std::vector<std::vector<uint8_t>> iptc;
    std::vector<uint8_t> exif, xmp, iccProfile;
    // Set by a reader whose decoder already turned the picture upright (HEIF
    // and AVIF apply their own transforms): an EXIF orientation is then ignored.
    bool orientationApplied = false;
    // The orientation tag the picture still needs to stand upright (1 to 8,
    // see imageops/orientation.h): set by a reader whose format keeps it
    // outside EXIF (TIFF), else by the engine from the EXIF block.
    int32_t orientation = 1;

    void resetMetadata() {
        clearDescriptiveMetadata();
        jpeg.markers.clear();
        iccProfile.clear();
        orientationApplied = false;
        orientation = 1;
    }
    // What tells of the picture's maker, place and time, not of its pixels:
    // EXIF, XMP, IPTC, comments and text (JPEG markers are the caller's).
    void clearDescriptiveMetadata() {
        iptc.clear();
        exif.clear();
        xmp.clear();
        gif.comments.clear();
        png.textKeys.clear();
        png.textValues.clear();
    }
};

}  // namespace pix
