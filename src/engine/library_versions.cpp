/*
 * Builds the version text from the codec libraries' own version calls and header macros, one line
 * per library, joined by newlines. Helpers turn packed numbers into dotted triples, and heifCodecs
 * joins libheif's decoder and encoder names with commas.
 */
#include "engine/library_versions.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gif_lib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>
#include <jxl/decode.h>
#include <libheif/heif.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdio>
// jpeglib.h needs stdio first.
#include <jpeglib.h>

namespace pix {

namespace {
std::string dotted(int major, int minor, int patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// libwebp's parts state their versions as 0xMMmmpp.
std::string webpDotted(int v) { return dotted(v >> 16, (v >> 8) & 0xFF, v & 0xFF); }

// libheif's decoders and encoders for HEVC and AV1, by their own names
// ("libde265 HEVC decoder", "AOMedia Project AV1 Encoder v3.6.0", ...).
std::string heifCodecs() {
    std::string out;
    const heif_decoder_descriptor* decoders[8];
    // At most eight decoders and eight encoders are listed; any more are left out.
    const int nd = heif_get_decoder_descriptors(heif_compression_undefined, decoders, 8);
    // A comma goes before each name but the first, so the first encoder gets none when no decoder
    // was listed.
    for (int i = 0; i < nd; ++i) out += std::string(out.empty() ? "" : ", ") + heif_decoder_descriptor_get_name(decoders[i]);
    const heif_encoder_descriptor* encoders[8];
    const int ne = heif_get_encoder_descriptors(heif_compression_undefined, nullptr, encoders, 8);
    for (int i = 0; i < ne; ++i) out += std::string(out.empty() ? "" : ", ") + heif_encoder_descriptor_get_name(encoders[i]);
    return out;
}
}  // namespace

std::string libraryVersions() {
    std::string out;
    // JPEG_LIB_VERSION, like the giflib and FreeType macros below, comes from the headers, so it
    // gives the headers' version.
    out += "libjpeg (API " + std::to_string(JPEG_LIB_VERSION) + ")";
#ifdef LIBJPEG_TURBO_VERSION
// Two macro levels make # stringize the value of LIBJPEG_TURBO_VERSION, not its name.
#define PIXMARSH_STR2(x) #x
#define PIXMARSH_STR(x) PIXMARSH_STR2(x)
    out += ", libjpeg-turbo " PIXMARSH_STR(LIBJPEG_TURBO_VERSION);
#endif
    out += "\nlibpng " + std::string(png_get_libpng_ver(nullptr));
    out += "\nzlib " + std::string(zlibVersion());
    // TIFFGetVersion is a banner of several lines; its first line names the version.
    std::string tiff = TIFFGetVersion();
    // With no newline, find gives npos and substr keeps the whole banner.
    out += "\n" + tiff.substr(0, tiff.find('\n'));
    out += "\ngiflib " + dotted(GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE);
    out += "\nOpenJPEG " + std::string(opj_version());
    out += "\nlibheif " + std::string(heif_get_version()) + " (" + heifCodecs() + ")";
    out += "\nlibwebp " + webpDotted(WebPGetDecoderVersion()) + " (encoder " + webpDotted(WebPGetEncoderVersion()) +
           ", demux " + webpDotted(WebPGetDemuxVersion()) + ", mux " + webpDotted(WebPGetMuxVersion()) + ")";
    const uint32_t jxl = JxlDecoderVersion();
    // libjxl packs its version as major*1000000 + minor*1000 + patch, so 8002 gives 0.8.2.
    out += "\nlibjxl " + dotted(int(jxl / 1000000), int(jxl / 1000 % 1000), int(jxl % 1000));
    out += "\nFreeType " + dotted(FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH);
    const int fc = FcGetVersion();
    // fontconfig packs it as major*10000 + minor*100 + patch: 21400 gives 2.14.0.
    out += "\nfontconfig " + dotted(fc / 10000, fc / 100 % 100, fc % 100);
    return out;
}

}  // namespace pix
