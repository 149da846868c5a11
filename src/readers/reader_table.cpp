// The extension table of the input formats: a format is one row here and one
// file of its own.
#include <exception>

#include "image/error.h"
#include "image/extension_list.h"
#include "readers/input_file.h"
#include "readers/readers.h"

namespace pix {

namespace {

struct ReaderRow {
    const char* format;
    const char* extensions;  // ";"-separated, without dots
    ReadFn read;
    ProbeFn probe;
};

constexpr ReaderRow kReaders[] = {
    {"JPEG", "JPG;JPEG;JPE;JIF", readJpeg, probeJpeg},
    {"JPEG 2000 file", "JP2", readJp2, probeJpeg2000},
    {"JPEG 2000 code stream", "J2K;JPC;J2C", readJ2k, probeJpeg2000},
    {"GIF", "GIF", readGif, probeGif},
    {"TIFF", "TIF;TIFF;FAX;G3N;G3F;XIF", readTiff, probeTiff},
    {"PNG", "PNG", readPng, probePng},
    {"BMP", "BMP;DIB;RLE", readBmp, probeBmp},
    {"PCX", "PCX", readPcx, probePcx},
};

const ReaderRow* findRow(const std::string& path) {
    const std::string_view ext = pathExtension(path);
    for (const ReaderRow& row : kReaders)
        if (extensionListHas(row.extensions, ext)) return &row;
    return nullptr;
}

}  // namespace

ReadFn findReader(const std::string& path) {
    const ReaderRow* row = findRow(path);
    return row ? row->read : nullptr;
}

bool probeImage(const std::string& path, ImageProbe& probe) {
    const ReaderRow* row = findRow(path);
    InputFile input;
    constexpr size_t kHeaderBytes = size_t(1) << 20;
    if (!row || !input.open(path, kHeaderBytes)) return false;
    try {
        return row->probe(input.data(), input.size(), probe);
    } catch (const std::exception&) {
        return false;
    }
}

bool loadImage(const std::string& path, Image& img) {
    const ReadFn read = findReader(path);
    if (!read) return false;
    InputFile input;
    if (!input.open(path)) throw Error(msgCannotOpen(path));
    // Nothing of the file read before reaches this one: a reader that finds
    // no resolution leaves 0, which becomes the default below.
    img.params.resetMetadata();
    img.dataEndedEarly = false;
    img.dataCorrupt = false;
    img.xdpi = img.ydpi = 0;
    try {
        read(input.data(), input.size(), img);
    } catch (const Error& e) {
        throw Error(path + ": " + e.what());
    } catch (const std::bad_alloc&) {
        throw Error(path + ": not enough memory to decode the image");
    }
    if (img.xdpi < 2) img.xdpi = 300;
    if (img.ydpi < 2) img.ydpi = 300;
    img.params.horizontalDpi = img.xdpi;
    img.params.verticalDpi = img.ydpi;
    return true;
}

}  // namespace pix
