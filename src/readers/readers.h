#pragma once
// Input readers. Each decodes a whole file held in memory (mapped, see
// input_file.h) into the working image, or hands its rows to a RasterRows
// that resizes them as they come (raster_rows.h): pixels (bilevel or 24-bit
// BGR), size, the file's own resolution (0 when the file states none), alpha
// plane, and in img.params the input's BitsPerSample, SamplesPerPixel and
// metadata. Damaged data either throws an Error with the cause or leaves what
// was decoded. No reader allocates more than checkImageSize allows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/image.h"

namespace pix {

using ReadFn = void (*)(const uint8_t* data, size_t size, Image& img);

class RasterRows;
// A reader that hands its rows out top row first (see raster_rows.h).
using RowReadFn = void (*)(const uint8_t* data, size_t size, RasterRows& rows);
void readJpegRows(const uint8_t* data, size_t size, RasterRows& rows);
void readPngRows(const uint8_t* data, size_t size, RasterRows& rows);
void readTiffRows(const uint8_t* data, size_t size, RasterRows& rows);
void readGifRows(const uint8_t* data, size_t size, RasterRows& rows);
void readBmpRows(const uint8_t* data, size_t size, RasterRows& rows);
void readPcxRows(const uint8_t* data, size_t size, RasterRows& rows);
// A row reader on the whole-raster road: the rows go into img itself, and
// what the reader leaves to the end (an alpha plane it drops) is done.
void readAllRows(RowReadFn read, const uint8_t* data, size_t size, Image& img);

void readJpeg(const uint8_t* data, size_t size, Image& img);
void readPng(const uint8_t* data, size_t size, Image& img);
void readGif(const uint8_t* data, size_t size, Image& img);
void readTiff(const uint8_t* data, size_t size, Image& img);
// JPEG 2000: the content decides between a JP2 file and a bare code stream;
// the two differ only in the guess for data that is neither.
void readJp2(const uint8_t* data, size_t size, Image& img);
void readJ2k(const uint8_t* data, size_t size, Image& img);
void readBmp(const uint8_t* data, size_t size, Image& img);
void readPcx(const uint8_t* data, size_t size, Image& img);
// HEIF through libheif: HEIC and AVIF alike, the primary image, turned as
// the file's own transforms say.
void readHeif(const uint8_t* data, size_t size, Image& img);
void readWebp(const uint8_t* data, size_t size, Image& img);
void readJxl(const uint8_t* data, size_t size, Image& img);

// What a file's header declares, read without decoding anything: the image
// size, the raster the reader will fill (bilevel or 24-bit, and an alpha
// plane), and what its decoder holds beside it at most.
struct ImageProbe {
    int64_t width = 0, height = 0;
    bool bilevel = false, alpha = false;
    uint64_t decoderBytes = 0;
    // The reader hands the rows out top row first (see raster_rows.h), so
    // a resize holds only the resized image.
    bool rowsInOrder = false;
    int orientation = 1;  // the orientation tag, where the header holds one before the pixels (JPEG, TIFF)
};

// A header probe: false when the header is not one of its format (the
// reader then says what is wrong).
using ProbeFn = bool (*)(const uint8_t* data, size_t size, ImageProbe& probe);

bool probeJpeg(const uint8_t* data, size_t size, ImageProbe& probe);
bool probePng(const uint8_t* data, size_t size, ImageProbe& probe);
bool probeGif(const uint8_t* data, size_t size, ImageProbe& probe);
bool probeTiff(const uint8_t* data, size_t size, ImageProbe& probe);
bool probeJpeg2000(const uint8_t* data, size_t size, ImageProbe& probe);
bool probeBmp(const uint8_t* data, size_t size, ImageProbe& probe);
bool probePcx(const uint8_t* data, size_t size, ImageProbe& probe);
bool probeHeif(const uint8_t* data, size_t size, ImageProbe& probe);
bool probeWebp(const uint8_t* data, size_t size, ImageProbe& probe);
bool probeJxl(const uint8_t* data, size_t size, ImageProbe& probe);

// Probes the file at path with the probe of its format (see loadImage); false
// when no format lists the extension, the file cannot be read or the probe
// does not understand its header.
bool probeImage(const std::string& path, ImageProbe& probe);

// The reader for a path's extension (without its dot, letter case ignored), or
// nullptr when no format lists it.
ReadFn findReader(const std::string& path);

// The load of the pipeline: reads the file at path through the reader of its
// extension, or of its content when its first bytes plainly belong to another
// format (with a warning in img.warnings naming both). Returns false, leaving
// img untouched, when no reader knows the extension. Throws "Cannot open file %s" when the file cannot be read, and a
// reader's error prefixed with the path when the data cannot be decoded.
// Empties the metadata lists first; afterwards a resolution below 2 dpi in a
// direction becomes 300.
bool loadImage(const std::string& path, Image& img);

// The load of the pipeline when it resizes: a reader that hands its rows out
// in order resizes them as they come (the banded road) when rows' target asks
// for it; other readers load whole. The result says which.
struct LoadResult {
    bool read = false;      // a reader knows the extension
    bool resized = false;   // the image was resized on the banded road
    int32_t sourceWidth = 0, sourceHeight = 0;  // the size the file stated
};
LoadResult loadImageBanded(const std::string& path, Image& img, RasterRows& rows);

}  // namespace pix
