#include "readers/tiff_page.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image/error.h"

namespace pix {

namespace {

// Colour samples of a photometric interpretation; 0 when unknown to us.
int colourSamples(TIFF* tif, uint16_t photometric, uint16_t spp, uint16_t extras) {
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_PALETTE:
        case PHOTOMETRIC_MASK:
        case PHOTOMETRIC_LOGL: return 1;
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_YCBCR:
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
        case PHOTOMETRIC_LOGLUV: return 3;
        case PHOTOMETRIC_SEPARATED: {
            uint16_t inkset = INKSET_CMYK, inks = 4;
            TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
            if (inkset == INKSET_CMYK) return 4;
            if (TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &inks)) return inks;
            return spp > extras ? spp - extras : 1;
        }
        default: return spp > extras ? spp - extras : 1;
    }
}

// How many bytes one byte of coded data can become at most.
uint64_t maxExpansion(const TiffPage& pg) {
    switch (pg.compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;  // 2 bytes: a run of 128
        case COMPRESSION_LZW:
        case COMPRESSION_OJPEG:
            return 3641;  // a 9-bit code: a string of up to 4096 bytes
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return 1032;
        case COMPRESSION_JPEG: return 1024;  // two bits for a block of up to 16 x 16 x 3 samples
        case COMPRESSION_SGILOG:
        case COMPRESSION_SGILOG24: return 128;  // byte runs of at most 129
        case COMPRESSION_PIXARLOG: return 2064;  // deflate of 11-bit samples
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
            // One bit can code a whole white row.
            return uint64_t(pg.w) + 8;
        default: return 1 << 15;  // run-length blocks of the newer schemes
    }
}

constexpr int kMaxExtraSamples = 64;

uint64_t available(TIFF* tif, const TiffSource& src, uint32_t index) {
    const uint64_t offset = TIFFGetStrileOffset(tif, index);
    const uint64_t count = TIFFGetStrileByteCount(tif, index);
    if (offset >= src.size) return 0;
    return std::min<uint64_t>(count, src.size - offset);
}

// The bytes the strips or tiles cover in the file, each byte counted once
// however many of them point at it.
uint64_t uniqueChunkBytes(TIFF* tif, const TiffSource& src, uint32_t count) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;  // [begin, end)
    spans.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t n = available(tif, src, i);
        if (n > 0) spans.emplace_back(TIFFGetStrileOffset(tif, i), TIFFGetStrileOffset(tif, i) + n);
    }
    std::sort(spans.begin(), spans.end());
    uint64_t total = 0, reached = 0;
    for (const auto& [begin, end] : spans) {
        const uint64_t from = std::max(begin, reached);
        if (end > from) total += end - from;
        reached = std::max(reached, end);
    }
    return total;
}

}  // namespace

TiffPage readTiffPage(TIFF* tif) {
    TiffPage pg;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &pg.w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &pg.h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &pg.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &pg.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &pg.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &pg.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &pg.compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &pg.photometric)) pg.photometric = PHOTOMETRIC_MINISWHITE;
    if (pg.spp <= 1) pg.planar = PLANARCONFIG_CONTIG;
    pg.tiled = TIFFIsTiled(tif);
    if (pg.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &pg.chunkW);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &pg.chunkH);
    } else {
        pg.chunkW = pg.w;
        pg.chunkH = pg.h;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &pg.chunkH);
        if (pg.chunkH == 0 || pg.chunkH > pg.h) pg.chunkH = pg.h;
    }
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
    pg.colours = colourSamples(tif, pg.photometric, pg.spp, extras);
    // The first extra sample is alpha when it says so.
    if (extras > 0 && kinds && pg.spp > pg.colours &&
        (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA)) {
        pg.alphaSample = pg.colours;
        pg.associatedAlpha = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return pg;
}

void checkTiffLayout(TIFF* tif, const TiffSource& src, const TiffPage& pg) {
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds);
    // One unlabelled extra sample is common in files of old writers; libtiff
    // labels any further samples as extra ones itself, so their number is
    // bounded too (image editors keep at most a few dozen channels).
    const int allowed = pg.colours + std::max<int>(extras, 1);
    if (pg.spp > allowed || pg.spp < pg.colours || pg.spp - pg.colours > kMaxExtraSamples)
        throw Error("TIFF: " + std::to_string(pg.spp) + " samples per pixel do not fit the photometric interpretation " +
                    std::to_string(pg.photometric) + " with " + std::to_string(extras) + " extra samples");
    if (pg.bps == 0 || pg.bps > 64) throw Error("TIFF: " + std::to_string(pg.bps) + " bits per sample are not supported");
    if (pg.chunkW == 0 || pg.chunkH == 0) failTiff(src, "the strip or tile size is missing");
    // Tiles reach past the image's edges only by what a small tile can.
    const auto roundUp = [](uint64_t v) { return (v + 15) / 16 * 16; };
    if (pg.tiled && uint64_t(pg.chunkW) * pg.chunkH > (uint64_t(1) << 20) &&
        (pg.chunkW > roundUp(pg.w) || pg.chunkH > roundUp(pg.h)))
        throw Error("TIFF: tiles of " + std::to_string(pg.chunkW) + " x " + std::to_string(pg.chunkH) +
                    " do not fit an image of " + std::to_string(pg.w) + " x " + std::to_string(pg.h));
    // Decoded bytes of the whole page against the most its data can give.
    const uint32_t count = pg.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count == 0) failTiff(src, "the page has no strips or tiles");
    const uint64_t need = uint64_t(pg.w) * pg.h * pg.spp * pg.bps / 8;
    // Strips or tiles that point at the same bytes hold those bytes once.
    if (uniqueChunkBytes(tif, src, count) * maxExpansion(pg) < need)
        throw Error("TIFF: the file is too short for an image of " + std::to_string(pg.w) + " x " +
                    std::to_string(pg.h));
}

bool tiffChunkFits(TIFF* tif, const TiffSource& src, const TiffPage& pg, uint32_t index, uint64_t decoded) {
    return available(tif, src, index) * maxExpansion(pg) >= decoded;
}

}  // namespace pix
