#include "engine/library_versions.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gif_lib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
// jpeglib.h needs stdio first.
#include <jpeglib.h>

namespace pix {

namespace {
std::string dotted(int major, int minor, int patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}
}  // namespace

std::string libraryVersions() {
    std::string out;
    out += "libjpeg (API " + std::to_string(JPEG_LIB_VERSION) + ")";
#ifdef LIBJPEG_TURBO_VERSION
#define PIXMARSH_STR2(x) #x
#define PIXMARSH_STR(x) PIXMARSH_STR2(x)
    out += ", libjpeg-turbo " PIXMARSH_STR(LIBJPEG_TURBO_VERSION);
#endif
    out += "\nlibpng " + std::string(png_get_libpng_ver(nullptr));
    out += "\nzlib " + std::string(zlibVersion());
    // TIFFGetVersion is a banner of several lines; its first line names the version.
    std::string tiff = TIFFGetVersion();
    out += "\n" + tiff.substr(0, tiff.find('\n'));
    out += "\ngiflib " + dotted(GIFLIB_MAJOR, GIFLIB_MINOR, GIFLIB_RELEASE);
    out += "\nOpenJPEG " + std::string(opj_version());
    out += "\nFreeType " + dotted(FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH);
    const int fc = FcGetVersion();
    out += "\nfontconfig " + dotted(fc / 10000, fc / 100 % 100, fc % 100);
    return out;
}

}  // namespace pix
