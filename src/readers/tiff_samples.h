#pragma once
// Decoding of a page's strips or tiles through libtiff's lower-level
// interface (TIFFReadEncodedStrip / TIFFReadEncodedTile), for the sample
// layouts the RGBA interface refuses or reads differently: any integer depth
// up to 16 bits and 32, 32- and 64-bit IEEE floats, chunky or planar, strips
// or tiles.
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "readers/tiff_handle.h"
#include "readers/tiff_page.h"

namespace pix {

// True when readTiffSamples can read the page's samples.
bool tiffSamplesReadable(const TiffPage& pg);

// One decoded strip or tile.
struct TiffChunk {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

// One row of a page: sample s of pixel x as stored (integers as their
// unsigned value, floats as their value), planes already interleaved.
class TiffSampleRow {
public:
    TiffSampleRow(const TiffPage& pg, const std::vector<TiffChunk>& chunks, size_t rowBytes, uint32_t across)
        : pg_(pg), chunks_(chunks), rowBytes_(rowBytes), across_(across) {}
    double operator()(uint32_t x, int s) const;
    void setRow(uint32_t rowInChunk) { rowInChunk_ = rowInChunk; }
    // Interleaved 8-bit RGB: the row as BGR into out (width pixels).
    void rgb8ToBgr(uint8_t* out) const;

private:
    const TiffPage& pg_;
    const std::vector<TiffChunk>& chunks_;
    size_t rowBytes_;
    uint32_t across_;
    uint32_t rowInChunk_ = 0;
};

// Decodes up to the first MiB of the page's first strip or tile and throws
// an Error when that fails: data that is no image data at all is refused
// before a buffer for a whole strip, tile or image is allocated.
void probeTiffData(TIFF* tif, const TiffSource& src, const TiffPage& pg);

// Decodes the page band by band (one strip, or one row of tiles) and calls
// row(y, samples) for every row in order. start() runs once, after the first
// band decoded, so a page whose data is missing fails (with an Error) before
// the caller allocates. Returns the number of rows delivered: fewer than the
// page's height when a later strip or tile cannot be decoded. After each
// band, bandRead(offset) gets the lowest file offset of the next band's data
// (the size of the file after the last band).
uint32_t readTiffSamples(TIFF* tif, const TiffSource& src, const TiffPage& pg, const std::function<void()>& start,
                         const std::function<void(int32_t, const TiffSampleRow&)>& row,
                         const std::function<void(uint64_t)>& bandRead = {});

}  // namespace pix
