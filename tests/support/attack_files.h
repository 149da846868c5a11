#pragma once
// Small files that declare large images, made in code: the inputs of the
// memory tests and of the memory benchmark. Each is a valid file of its
// format or one a reader must refuse before it allocates.
#include <cstdint>
#include <string>
#include <vector>

namespace attack {

using Bytes = std::vector<uint8_t>;

// Appends a PNG chunk: its length, type, data and CRC.
void pngChunk(Bytes& png, const char* type, const Bytes& data);

// A 1-bit gray PNG of side x side whose rows are all zero (black): 32 kB at 16384.
Bytes pngZeroRows(uint32_t side);
Bytes pngZeroRows(uint32_t width, uint32_t height);
// An 8-bit gray deflate TIFF of side x side whose strips of 256 rows all
// point at the one stream of a strip's zeros.
Bytes tiffSharedStrips(uint32_t side);
// An RLE8 BMP of w x h made of end-of-line codes for h / 16 rows and an
// end-of-bitmap code: no pixel has a value of its own.
Bytes bmpEndOfLines(uint32_t w, uint32_t h);
// A four-colour GIF of side x side, all index 0, whose LZW stream is never
// cleared: once the code table is full, each 12-bit code gives about 3800
// pixels, the most LZW can.
Bytes gifWithoutClearCodes(uint32_t side);
// A JPEG 2000 code stream (the JP2 reader takes it too) of side x side in tiles of tile x tile that holds
// the data of a small image only.
Bytes j2kLowRate(uint32_t side, uint32_t tile);

// Writes bytes to path; false when it cannot.
bool save(const std::string& path, const Bytes& bytes);
// A sparse file of size bytes of zeros (no data blocks written).
bool makeSparse(const std::string& path, uint64_t size);

}  // namespace attack
