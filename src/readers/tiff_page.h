#pragma once
// The tags of a TIFF page that decide how it is decoded, and the checks that
// refuse impossible layouts before anything is allocated for the pixels.
#include <tiffio.h>

#include <cstdint>

#include "readers/tiff_handle.h"

namespace pix {

struct TiffPage {
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
    bool tiled = false;
    uint32_t chunkW = 0, chunkH = 0;  // tile size, or the width and rows per strip
    int colours = 1;                  // samples the photometric interpretation uses
    int alphaSample = -1;             // the sample that holds alpha, -1: none
    bool associatedAlpha = false;     // colours are premultiplied by alpha
};

// Reads the page's tags (the photometric interpretation defaults to
// min-is-white, as old writers left it out).
TiffPage readTiffPage(TIFF* tif);

// Refuses with an Error a page whose samples per pixel exceed what its
// photometric interpretation and extra samples use, or whose strips or
// tiles need more data than the file holds (with the most any of its
// compression schemes can expand). Pages of over kMaxPixels pixels are
// refused by the caller's size check.
void checkTiffLayout(TIFF* tif, const TiffSource& src, const TiffPage& pg);

// The most data a strip or tile of `decoded` bytes may need, in file bytes,
// under the page's compression: false when chunk `index` cannot hold it.
bool tiffChunkFits(TIFF* tif, const TiffSource& src, const TiffPage& pg, uint32_t index, uint64_t decoded);

}  // namespace pix
