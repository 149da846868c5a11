// The extension table of the input formats: a format is one row here and one
// file of its own.
#include <exception>

#include "image/error.h"
#include "image/extension_list.h"
#include "readers/input_file.h"
#include "readers/raster_rows.h"
#include "readers/readers.h"
#include "readers/signatures.h"

namespace pix {

namespace {

struct ReaderRow {
    const char* format;
    const char* extensions;  // ";"-separated, without dots
    ReadFn read;
    ProbeFn probe;
    RowReadFn rows;  // nullptr: the reader fills the whole image
    SignatureFn looksLike;
};

// AVIF comes before HEIF: an AVIF file names the HEIF brand "mif1" too.
constexpr ReaderRow kReaders[] = {
    {"JPEG", "JPG;JPEG;JPE;JIF", readJpeg, probeJpeg, readJpegRows, looksLikeJpeg},
    {"JPEG 2000 file", "JP2", readJp2, probeJpeg2000, nullptr, looksLikeJpeg2000},
    {"JPEG 2000 code stream", "J2K;JPC;J2C", readJ2k, probeJpeg2000, nullptr, looksLikeJpeg2000},
    {"GIF", "GIF", readGif, probeGif, readGifRows, looksLikeGif},
    {"TIFF", "TIF;TIFF;FAX;G3N;G3F;XIF", readTiff, probeTiff, readTiffRows, looksLikeTiff},
    {"PNG", "PNG", readPng, probePng, readPngRows, looksLikePng},
    {"BMP", "BMP;DIB;RLE", readBmp, probeBmp, readBmpRows, looksLikeBmp},
    {"PCX", "PCX", readPcx, probePcx, readPcxRows, looksLikePcx},
    {"AVIF", "AVIF", readHeif, probeHeif, nullptr, looksLikeAvif},
    {"HEIF", "HEIC;HEIF;HIF", readHeif, probeHeif, nullptr, looksLikeHeif},
    {"WebP", "WEBP", readWebp, probeWebp, nullptr, looksLikeWebp},
    {"JPEG XL", "JXL", readJxl, probeJxl, nullptr, looksLikeJxl},
};

const ReaderRow* rowOfExtension(const std::string& path) {
    const std::string_view ext = pathExtension(path);
    for (const ReaderRow& row : kReaders)
        if (extensionListHas(row.extensions, ext)) return &row;
    return nullptr;
}

// The row that reads a file: its extension's, unless the first bytes are not
// of that format but plainly of another. Content no row knows stays with the
// extension's reader, whose error then says what is wrong with it.
const ReaderRow* rowOfContent(const ReaderRow* byExtension, const uint8_t* data, size_t size) {
    if (!byExtension || byExtension->looksLike(data, size)) return byExtension;
    for (const ReaderRow& row : kReaders)
        if (row.looksLike(data, size)) return row.read == byExtension->read ? byExtension : &row;
    return byExtension;
}

}  // namespace

ReadFn findReader(const std::string& path) {
    const ReaderRow* row = rowOfExtension(path);
    return row ? row->read : nullptr;
}

bool probeImage(const std::string& path, ImageProbe& probe) {
    const ReaderRow* row = rowOfExtension(path);
    InputFile input;
    constexpr size_t kHeaderBytes = size_t(1) << 20;
    if (!row || !input.open(path, kHeaderBytes)) return false;
    row = rowOfContent(row, input.data(), input.size());
    try {
        return row->probe(input.data(), input.size(), probe);
    } catch (const std::exception&) {
        return false;
    }
}

LoadResult loadImageBanded(const std::string& path, Image& img, RasterRows& rows) {
    LoadResult result;
    const ReaderRow* byExtension = rowOfExtension(path);
    if (!byExtension) return result;
    result.read = true;
    InputFile input;
    if (!input.open(path)) throw Error(msgCannotOpen(path));
    rows.setRelease([&input](size_t from, size_t to) { input.release(from, to); });
    // Nothing of the file read before reaches this one: a reader that finds
    // no resolution leaves 0, which becomes the default below.
    img.params.resetMetadata();
    img.dataEndedEarly = false;
    img.dataCorrupt = false;
    img.warnings.clear();
    img.xdpi = img.ydpi = 0;
    const ReaderRow* row = rowOfContent(byExtension, input.data(), input.size());
    if (row != byExtension)
        img.warnings.push_back(std::string("its content is ") + row->format + ", not " + byExtension->format +
                               " as its extension says; read as " + row->format);
    try {
        if (row->rows) {
            row->rows(input.data(), input.size(), rows);
        } else {
            row->read(input.data(), input.size(), img);
        }
        result.sourceWidth = img.width;
        result.sourceHeight = img.height;
        if (row->rows && rows.sourceWidth() > 0) {
            result.sourceWidth = rows.sourceWidth();
            result.sourceHeight = rows.sourceHeight();
        }
        result.resized = rows.finish();
    } catch (const Error& e) {
        rows.setRelease({});
        throw Error(path + ": " + e.what());
    } catch (const std::bad_alloc&) {
        rows.setRelease({});
        throw Error(path + ": not enough memory to decode the image");
    }
    rows.setRelease({});
    if (img.xdpi < 2) img.xdpi = 300;
    if (img.ydpi < 2) img.ydpi = 300;
    img.params.horizontalDpi = img.xdpi;
    img.params.verticalDpi = img.ydpi;
    return result;
}

bool loadImage(const std::string& path, Image& img) {
    RasterRows rows(img);
    return loadImageBanded(path, img, rows).read;
}

}  // namespace pix
