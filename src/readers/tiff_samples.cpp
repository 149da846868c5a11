/*
 * Decodes a page's strips or tiles band by band through libtiff's lower-level calls and serves
 * each row as single samples. readTiffSamples keeps one TiffChunk buffer per plane and tile
 * column, refills them for every band, and moves a TiffSampleRow over them with setRow before each
 * row callback. The row view reads the chunks by reference, so its values change once the next
 * band is decoded. sampleAt turns packed bytes into a double for each depth. probeTiffData is a
 * separate check of the first chunk, run before the full decode.
 */
#include "readers/tiff_samples.h"

#include <algorithm>
#include <cstring>

namespace pix {

namespace {

// A planar page with one sample is laid out exactly like a chunky one, so only more than one
// sample counts as separate planes.
bool separate(const TiffPage& pg) { return pg.planar == PLANARCONFIG_SEPARATE && pg.spp > 1; }

// Sample i of a row of packed samples. libtiff has already put 16-, 32- and
// 64-bit samples in the machine's byte order; other depths are a big-endian
// bit stream.
double sampleAt(const uint8_t* row, size_t i, const TiffPage& pg) {
    switch (pg.bps) {
        case 8: return row[i];
        case 16: {
            uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            return v;
        }
        case 32: {
            if (pg.sampleFormat == SAMPLEFORMAT_IEEEFP) {
                float f;
                std::memcpy(&f, row + 4 * i, 4);
                return f;
            }
            uint32_t v;
            std::memcpy(&v, row + 4 * i, 4);
            return v;
        }
        case 64: {
            double d;
            std::memcpy(&d, row + 8 * i, 8);
            return d;
        }
        default: {
            // Up to 16 bits starting anywhere in a byte span at most 3 bytes.
            const size_t bit = i * pg.bps;
            const uint8_t* p = row + bit / 8;
            const unsigned used = unsigned(bit % 8) + pg.bps;
            uint32_t v = p[0];
            if (used > 8) v = (v << 8) | p[1];
            if (used > 16) v = (v << 8) | p[2];
            const unsigned total = used > 16 ? 24 : used > 8 ? 16 : 8;
            // Example: 12 bits, sample 1 starts at bit 12, so p is row+1, used is 16, v is
            // row[1]<<8|row[2], shift 0, mask 0xFFF; 4 bits, sample 3 is the low nibble of row[1].
            return double((v >> (total - used)) & ((1u << pg.bps) - 1));
        }
    }
}

}  // namespace

bool tiffSamplesReadable(const TiffPage& pg) {
    // Integer samples go up to 16 bits or exactly 32; floats are only 32 or 64 bits, the depths
    // sampleAt handles.
    if (pg.sampleFormat == SAMPLEFORMAT_IEEEFP) return pg.bps == 32 || pg.bps == 64;
    if (pg.sampleFormat != SAMPLEFORMAT_UINT && pg.sampleFormat != SAMPLEFORMAT_INT) return false;
    return (pg.bps >= 1 && pg.bps <= 16) || pg.bps == 32;
}

double TiffSampleRow::operator()(uint32_t x, int s) const {
    const bool planes = separate(pg_);
    // For strips chunkW is the page width, so c stays 0 and xi is x.
    const uint32_t c = x / pg_.chunkW;
    const uint32_t xi = x % pg_.chunkW;
    // Chunks are ordered plane by plane, across tile columns each, matching the index
    // readTiffSamples fills.
    const size_t chunk = size_t(planes ? s : 0) * across_ + c;
    const int perPixel = planes ? 1 : pg_.spp;
    const uint8_t* row = chunks_[chunk].data.get() + size_t(rowInChunk_) * rowBytes_;
    return sampleAt(row, size_t(xi) * perPixel + (planes ? 0 : s), pg_);
}

void TiffSampleRow::rgb8ToBgr(uint8_t* out) const {
    // The last tile column may stick out past the page; n stops at the page width. Example: width
    // 100, tiles 64 wide give 64 then 36 pixels.
    for (uint32_t c = 0, x0 = 0; x0 < pg_.w; ++c, x0 += pg_.chunkW) {
        const uint8_t* in = chunks_[c].data.get() + size_t(rowInChunk_) * rowBytes_;
        const uint32_t n = std::min(pg_.chunkW, pg_.w - x0);
        uint8_t* o = out + 3 * size_t(x0);
        for (uint32_t i = 0; i < n; ++i, in += 3, o += 3) {
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
        }
    }
}

void probeTiffData(TIFF* tif, const TiffSource& src, const TiffPage& pg) {
    const tmsize_t chunk = pg.tiled ? TIFFTileSize(tif) : TIFFVStripSize(tif, pg.chunkH);
    const tmsize_t row = pg.tiled ? TIFFTileRowSize(tif) : TIFFScanlineSize(tif);
    if (chunk <= 0 || row <= 0) failTiff(src, "cannot compute the strip size");
    // Whole rows, so that codecs that decode by the row take the request.
    const tmsize_t n = std::min(chunk, std::max(row, (tmsize_t(1) << 20) / row * row));
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size_t(n)]);
    const tmsize_t got = pg.tiled ? TIFFReadEncodedTile(tif, 0, buf.get(), n) : TIFFReadEncodedStrip(tif, 0, buf.get(), n);
    if (got <= 0) failTiff(src, "cannot decode the image data");
}

// The lowest file offset of the strips or tiles of the band starting at row y0.
uint64_t nextBandOffset(TIFF* tif, const TiffSource& src, const TiffPage& pg, uint32_t y0, uint32_t planeCount,
                        uint32_t across) {
    // The file size stands for a band past the last row.
    uint64_t lowest = src.size;
    if (y0 >= pg.h) return lowest;
    for (uint32_t p = 0; p < planeCount; ++p)
        for (uint32_t c = 0; c < across; ++c) {
            const uint32_t index = pg.tiled ? TIFFComputeTile(tif, c * pg.chunkW, y0, 0, uint16_t(p))
                                            : TIFFComputeStrip(tif, y0, uint16_t(p));
            lowest = std::min<uint64_t>(lowest, TIFFGetStrileOffset(tif, index));
        }
    return lowest;
}

uint32_t readTiffSamples(TIFF* tif, const TiffSource& src, const TiffPage& pg, const std::function<void()>& start,
                         const std::function<void(int32_t, const TiffSampleRow&)>& row,
                         const std::function<void(uint64_t)>& bandRead) {
    const bool planes = separate(pg);
    const uint32_t planeCount = planes ? pg.spp : 1;
    const uint32_t perPixel = planes ? 1 : pg.spp;
    const uint32_t across = pg.tiled ? (pg.w + pg.chunkW - 1) / pg.chunkW : 1;
    // Bits of one chunk row rounded up to bytes: 10 pixels of 3 four-bit samples are 120 bits, 15
    // bytes.
    const size_t rowBytes = (uint64_t(pg.chunkW) * perPixel * pg.bps + 7) / 8;
    std::vector<TiffChunk> chunks(size_t(planeCount) * across);
    TiffSampleRow samples(pg, chunks, rowBytes, across);

    uint32_t done = 0;
    for (uint32_t y0 = 0; y0 < pg.h; y0 += pg.chunkH) {
        const uint32_t rows = std::min(pg.chunkH, pg.h - y0);
        // A tile always decodes to its full height, even below the page; a strip holds only its
        // own rows. Height 100 with 32-row chunks: the last band has 4 rows.
        const size_t want = rowBytes * (pg.tiled ? pg.chunkH : rows);
        for (uint32_t p = 0; p < planeCount; ++p)
            for (uint32_t c = 0; c < across; ++c) {
                TiffChunk& chunk = chunks[size_t(p) * across + c];
                const uint32_t index = pg.tiled ? TIFFComputeTile(tif, c * pg.chunkW, y0, 0, uint16_t(p))
                                                : TIFFComputeStrip(tif, y0, uint16_t(p));
                // A chunk whose data cannot hold it ends the page here.
                bool ok = tiffChunkFits(tif, src, pg, index, want);
                // Buffers are kept between bands and only grow.
                if (ok && chunk.size < want) {
                    chunk.data.reset(new uint8_t[want]);  // left uninitialised: decoding fills it
                    chunk.size = want;
                }
                if (ok) {
                    const tmsize_t got = pg.tiled ? TIFFReadEncodedTile(tif, index, chunk.data.get(), tmsize_t(want))
                                                  : TIFFReadEncodedStrip(tif, index, chunk.data.get(), tmsize_t(want));
                    // A short decode counts as a failure as well.
                    ok = got == tmsize_t(want);
                }
                if (!ok) {
                    // Only the first band throws; later, rows already delivered stand and the
                    // broken band yields none.
                    if (y0 == 0) failTiff(src, "cannot decode the image data");
                    return done;
                }
            }
        if (y0 == 0) start();
        for (uint32_t r = 0; r < rows; ++r) {
            samples.setRow(r);
            row(int32_t(y0 + r), samples);
        }
        done = y0 + rows;
        // The offset after each band tells the caller how much of the file has been used up.
        if (bandRead) bandRead(nextBandOffset(tif, src, pg, y0 + pg.chunkH, planeCount, across));
    }
    return done;
}

}  // namespace pix
