// TIFF input through libtiff: the first page. One-bit single-sample strips go
// to the bilevel layout row by row; gray, RGB, palette, CMYK and L*a*b* pages
// of any depth, chunky or planar, in strips or tiles, are decoded through
// libtiff's lower-level interface and converted here, with an alpha plane
// from an alpha extra sample; what remains (YCbCr, LogLuv, old-style JPEG
// ...) goes through libtiff's RGBA interface.
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/error.h"
#include "image/orientation_tag.h"
#include "image/rounding.h"
#include "readers/dropped_warning.h"
#include "readers/raster_rows.h"
#include "readers/readers.h"
#include "readers/tiff_depth.h"
#include "readers/tiff_handle.h"
#include "readers/tiff_lab.h"
#include "readers/tiff_page.h"
#include "readers/tiff_samples.h"

namespace pix {

namespace {

// round(value x f), half to even; 0 (none) for missing or unusable values.
int32_t dpiOf(float value, double f) {
    const double v = double(value) * f;
    if (!(v >= 0.5)) return 0;
    return v > 1e6 ? 1000000 : int32_t(roundHalfEven(v));
}

void readResolution(TIFF* tif, Image& img) {
    uint16_t unit = RESUNIT_INCH;
    float xres = 0, yres = 0;
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double f = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    img.xdpi = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) ? dpiOf(xres, f) : 0;
    img.ydpi = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) ? dpiOf(yres, f) : 0;
}

void readMetadata(TIFF* tif, uint16_t photometric, EncodingParams& p) {
    uint32_t n = 0;
    void* data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &n, &data) && data)
        p.xmp.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
    // A colour profile of an RGB or gray input; the engine converts the
    // pixels through it or carries it to the output.
    if ((photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_MINISBLACK) && TIFFGetField(tif, TIFFTAG_ICCPROFILE, &n, &data) && data)
        p.iccProfile.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
}

// One-bit strips, row by row. The image is allocated only once the first row
// has decoded, so a file whose data is missing fails before a large
// allocation. A page that breaks off after the first row keeps what was
// decoded.
void readBilevel(TIFF* tif, const TiffSource& src, const TiffPage& pg, RasterRows& rows) {
    Image& img = rows.image();
    const tmsize_t n = TIFFScanlineSize(tif);
    const size_t stride = Image::rowBytes(Layout::Bilevel, int32_t(pg.w));
    if (n <= 0 || size_t(n) < stride) failTiff(src, "cannot compute the row size");
    std::vector<uint8_t> buf(static_cast<size_t>(n));
    const bool invert = pg.photometric == PHOTOMETRIC_MINISWHITE;
    const uint8_t lastMask = uint8_t(0xFF << ((8 - pg.w % 8) % 8));
    for (uint32_t y = 0; y < pg.h; ++y) {
        if (TIFFReadScanline(tif, buf.data(), y, 0) < 0) {
            if (y == 0) failTiff(src, "cannot decode the image data");
            img.dataEndedEarly = true;
            return;
        }
        if (y == 0) rows.start(int32_t(pg.w), int32_t(pg.h), Layout::Bilevel, false);
        uint8_t* dst = rows.pixels(int32_t(y));
        for (size_t i = 0; i < stride; ++i) dst[i] = invert ? uint8_t(~buf[i]) : buf[i];
        dst[stride - 1] &= lastMask;
        rows.done(int32_t(y));
        rows.consumed(size_t(src.pos));
    }
}

// Palette entries are 16-bit; old writers stored 8-bit values in them.
void paletteTable(TIFF* tif, const TiffSource& src, const TiffPage& pg, uint8_t (*table)[3]) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
        failTiff(src, "palette image without a colour map");
    const size_t n = size_t(1) << pg.bps;
    bool eightBit = true;
    for (size_t i = 0; i < n; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) eightBit = false;
    for (size_t i = 0; i < 256; ++i) {
        table[i][0] = table[i][1] = table[i][2] = 0;
        if (i >= n) continue;
        auto to8 = [&](uint16_t v) { return eightBit ? uint8_t(v) : uint8_t((v + 128) / 257); };
        table[i][0] = to8(b[i]);
        table[i][1] = to8(g[i]);
        table[i][2] = to8(r[i]);
    }
}

// The photometric interpretations converted from their samples here.
bool convertedHere(const TiffPage& pg) {
    if (!tiffSamplesReadable(pg) || pg.compression == COMPRESSION_OJPEG) return false;
    switch (pg.photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_RGB: return true;
        case PHOTOMETRIC_PALETTE: return pg.bps <= 8 && pg.sampleFormat == SAMPLEFORMAT_UINT;
        case PHOTOMETRIC_SEPARATED: return pg.colours == 4;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB: return pg.sampleFormat != SAMPLEFORMAT_IEEEFP;
        default: return false;
    }
}

// Writes pixel x of a row of samples as blue, green, red and its alpha.
class PixelConverter {
public:
    PixelConverter(TIFF* tif, const TiffSource& src, const TiffPage& pg) : pg_(pg) {
        full_ = pg.sampleFormat == SAMPLEFORMAT_IEEEFP ? 1.0 : std::ldexp(1.0, pg.bps) - 1;
        if (pg.photometric == PHOTOMETRIC_PALETTE) paletteTable(tif, src, pg, table_);
        lab_ = labToSrgbOf(tif);
    }

    void operator()(const TiffSampleRow& s, uint32_t x, uint8_t* bgr, uint8_t* alpha) const {
        uint32_t qa = 65535;
        if (pg_.alphaSample >= 0) {
            qa = quantum16(s(x, pg_.alphaSample), full_);
            if (alpha) *alpha = quantum16To8(qa);
        }
        // Colour samples as 16-bit quanta, unpremultiplied when alpha is associated.
        auto q = [&](int i) {
            const uint32_t v = quantum16(s(x, i), full_);
            return pg_.associatedAlpha ? unpremultiply(v, qa) : v;
        };
        switch (pg_.photometric) {
            case PHOTOMETRIC_PALETTE:
                std::memcpy(bgr, table_[uint32_t(s(x, 0)) & 0xFF], 3);
                return;
            case PHOTOMETRIC_MINISBLACK:
            case PHOTOMETRIC_MINISWHITE: {
                uint32_t g = q(0);
                if (pg_.photometric == PHOTOMETRIC_MINISWHITE) g = 65535 - g;
                bgr[0] = bgr[1] = bgr[2] = quantum16To8(g);
                return;
            }
            case PHOTOMETRIC_RGB:
                bgr[0] = quantum16To8(q(2));
                bgr[1] = quantum16To8(q(1));
                bgr[2] = quantum16To8(q(0));
                return;
            case PHOTOMETRIC_SEPARATED: {
                // Each colour: (1 - ink) (1 - black), in 16-bit quanta.
                const double k = q(3);
                for (int i = 0; i < 3; ++i) {
                    const double v = 65535.0 - (double(q(i)) * (65535.0 - k) / 65535.0 + k);
                    bgr[2 - i] = quantum16To8(uint32_t(std::clamp(std::floor(v + 0.5), 0.0, 65535.0)));
                }
                return;
            }
            default: {
                double rgb[3];
                labToSrgb(lab_, tiffLabOf(pg_.photometric, pg_.bps, s(x, 0), s(x, 1), s(x, 2)), rgb);
                for (int i = 0; i < 3; ++i) bgr[2 - i] = quantum16To8(quantum16(rgb[i], 1.0));
                return;
            }
        }
    }

private:
    const TiffPage& pg_;
    double full_ = 255;
    uint8_t table_[256][3] = {};
    LabToSrgb lab_;
};

void readSamples(TIFF* tif, const TiffSource& src, const TiffPage& pg, RasterRows& rows) {
    const bool bilevel = pg.bps == 1 && pg.spp == 1 && pg.photometric != PHOTOMETRIC_PALETTE;
    const PixelConverter convert(tif, src, pg);
    auto start = [&] {
        rows.start(int32_t(pg.w), int32_t(pg.h), bilevel ? Layout::Bilevel : Layout::Bgr24, pg.alphaSample >= 0);
    };
    const bool whiteIsOne = pg.photometric != PHOTOMETRIC_MINISWHITE;
    // Interleaved 8-bit RGB without extra samples: each sample is its own
    // 8-bit value (its 16-bit quantum is 257 times it), copied as it is.
    const bool rgb8 = pg.photometric == PHOTOMETRIC_RGB && pg.bps == 8 && pg.spp == 3 && pg.alphaSample < 0 &&
                      pg.planar == PLANARCONFIG_CONTIG && pg.sampleFormat != SAMPLEFORMAT_IEEEFP;
    auto row = [&](int32_t y, const TiffSampleRow& s) {
        uint8_t* dst = rows.pixels(y);
        if (rgb8) {
            s.rgb8ToBgr(dst);
        } else if (bilevel) {
            for (uint32_t x = 0; x < pg.w; ++x)
                if ((s(x, 0) != 0) == whiteIsOne) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else {
            uint8_t* a = rows.alpha(y);
            for (uint32_t x = 0; x < pg.w; ++x) convert(s, x, dst + 3 * size_t(x), a ? a + x : nullptr);
        }
        rows.done(y);
    };
    auto bandRead = [&rows](uint64_t offset) { rows.consumed(size_t(offset)); };
    if (readTiffSamples(tif, src, pg, start, row, bandRead) < pg.h) rows.image().dataEndedEarly = true;
}

struct FreeDeleter {
    void operator()(uint32_t* p) const { std::free(p); }
};

// The Orientation tag (1 to 8; anything else is 1).
int orientationTag(TIFF* tif) {
    uint16_t tag = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &tag);
    return tag >= 1 && tag <= 8 ? tag : 1;
}

// libtiff's RGBA interface mirrors the picture for tags 2 to 4 and treats 5
// to 8 as 1 to 4: the engine is told the turn that remains.
void readRgba(TIFF* tif, const TiffSource& src, const TiffPage& pg, RasterRows& rows, bool bilevel) {
    Image& img = rows.image();
    checkImageSize(pg.w, pg.h);  // held whole, and once more as 32-bit pixels
    const int tag = orientationTag(tif);
    img.params.orientation = remainingOrientation(tag, (tag - 1) % 4 + 1);
    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(tif, emsg)) throw Error(std::string("TIFF: ") + emsg);
    // calloc: pages of a huge, mostly failing image are never touched.
    std::unique_ptr<uint32_t, FreeDeleter> raster(
        static_cast<uint32_t*>(std::calloc(size_t(pg.w) * pg.h, sizeof(uint32_t))));
    if (!raster) throw std::bad_alloc();
    if (!TIFFReadRGBAImageOriented(tif, pg.w, pg.h, raster.get(), ORIENTATION_TOPLEFT, 1))
        failTiff(src, "cannot decode the image data");
    rows.start(int32_t(pg.w), int32_t(pg.h), bilevel ? Layout::Bilevel : Layout::Bgr24, false, false);
    const uint32_t* in = raster.get();
    for (uint32_t y = 0; y < pg.h; ++y) {
        uint8_t* dst = img.row(int32_t(y));
        for (uint32_t x = 0; x < pg.w; ++x, ++in) {
            const uint8_t r = uint8_t(TIFFGetR(*in)), g = uint8_t(TIFFGetG(*in)), b = uint8_t(TIFFGetB(*in));
            if (bilevel) {
                if (grayLevel(r, g, b) >= 128) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
            } else {
                dst[3 * x] = b;
                dst[3 * x + 1] = g;
                dst[3 * x + 2] = r;
            }
        }
    }
}

}  // namespace

// The first page's directory. Files the library converts itself are held
// once more as 32-bit pixels; the others one strip or tile at a time.
bool probeTiff(const uint8_t* data, size_t size, ImageProbe& probe) {
    TiffSource src{data, size};
    TiffHandle handle(src);
    const TiffPage pg = readTiffPage(handle.get());
    probe.width = pg.w;
    probe.height = pg.h;
    probe.bilevel = pg.bps == 1 && pg.spp == 1 && pg.photometric != PHOTOMETRIC_PALETTE;
    probe.alpha = pg.alphaSample >= 0;
    probe.rowsInOrder = (probe.bilevel && !pg.tiled) || convertedHere(pg);
    probe.orientation = orientationTag(handle.get());
    // A tile far beyond the image is the reader's to refuse, with its cause.
    const uint64_t bytesPerPixel = uint64_t(pg.spp) * std::max<uint16_t>(pg.bps, 8) / 8;
    // The reader holds a band: one strip, or a row of tiles across the page.
    const uint64_t bandW = pg.tiled ? (uint64_t(pg.w) + pg.chunkW - 1) / pg.chunkW * pg.chunkW : pg.chunkW;
    const uint64_t chunk = std::min(bandW * pg.chunkH, uint64_t(pg.w) * pg.h) * bytesPerPixel;
    probe.decoderBytes = chunk + (convertedHere(pg) ? 0 : uint64_t(pg.w) * pg.h * 4);
    return pg.w > 0 && pg.h > 0;
}

void readTiff(const uint8_t* data, size_t size, Image& img) { readAllRows(readTiffRows, data, size, img); }

void readTiffRows(const uint8_t* data, size_t size, RasterRows& rows) {
    Image& img = rows.image();
    TiffSource src{data, size};
    TiffHandle handle(src);
    TIFF* tif = handle.get();

    const TiffPage pg = readTiffPage(tif);
    // Counting the pages walks the chain of directories without changing the
    // current one; a message it leaves is not the first page's.
    const std::string error = src.error;
    const int pages = TIFFNumberOfDirectories(tif);
    src.error = error;
    if (pages > 1)
        img.warnings.push_back(droppedWarning("first page", pages, "page", "pages"));
    EncodingParams& p = img.params;
    p.bitsPerSample = pg.bps;
    p.samplesPerPixel = pg.spp;
    rows.checkSize(pg.w, pg.h);
    if (!TIFFIsCODECConfigured(pg.compression))
        throw Error("TIFF: compression scheme " + std::to_string(pg.compression) + " is not supported");
    checkTiffLayout(tif, src, pg);
    readResolution(tif, img);
    readMetadata(tif, pg.photometric, p);

    const bool bilevel = pg.bps == 1 && pg.spp == 1 && pg.photometric != PHOTOMETRIC_PALETTE;
    p.orientation = orientationTag(tif);  // the strip readers keep the stored order
    if (bilevel && !pg.tiled) {
        readBilevel(tif, src, pg, rows);
        return;
    }
    probeTiffData(tif, src, pg);
    if (convertedHere(pg))
        readSamples(tif, src, pg, rows);
    else
        readRgba(tif, src, pg, rows, bilevel);
}

}  // namespace pix
