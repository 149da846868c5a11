// The extension table of the output formats: a format is one row here and one
// file of its own.
#include <string_view>

#include "image/extension_list.h"
#include "writers/writers.h"

namespace pix {

namespace {

struct WriterRow {
    const char* format;
    const char* extensions;  // ";"-separated, without dots
    WriteFn write;
    bool holdsColourProfile;  // the writer embeds the image's ICC profile
};

constexpr WriterRow kWriters[] = {
    {"JPEG", "JPG;JPEG;JPE;JIF", writeJpeg, true},
    {"GIF", "GIF", writeGif, false},
    {"BMP", "BMP;DIB;RLE", writeBmp, false},
    {"PCX", "PCX", writePcx, false},
    {"PNG", "PNG", writePng, true},
    {"JPEG 2000 file", "JP2", writeJp2, false},
    {"JPEG 2000 code stream", "J2K;JPC;J2C", writeJ2k, false},
    {"TIFF", "TIF;TIFF;FAX;G3F;G3N", writeTiff, true},
    {"WebP", "WEBP", writeWebp, true},
    {"AVIF", "AVIF", writeAvif, true},
};

const WriterRow* findRow(const std::string& path) {
    const std::string_view ext = pathExtension(path);
    for (const WriterRow& row : kWriters)
        if (extensionListHas(row.extensions, ext)) return &row;
    return nullptr;
}

}  // namespace

bool writerHoldsColourProfile(const std::string& path) {
    const WriterRow* row = findRow(path);
    return row && row->holdsColourProfile;
}

WriteFn findWriter(const std::string& path) {
    const WriterRow* row = findRow(path);
    return row ? row->write : nullptr;
}

bool encodeImage(const Image& img, const std::string& path, ByteSink& out) {
    const WriteFn write = findWriter(path);
    if (!write) return false;
    if (img.layout != Layout::Bgr24) {
        // Writers take 24-bit colour; the pipeline always delivers it, other callers may not.
        Image colour = img;
        colour.toBgr24();
        write(colour, out);
    } else {
        write(img, out);
    }
    return true;
}

bool saveImage(const Image& img, const std::string& path, const Placement& placement) {
    if (!findWriter(path)) return false;
    FileSink out(path);
    encodeImage(img, path, out);
    out.commit(placement);
    return true;
}

}  // namespace pix
