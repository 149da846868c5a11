// JPEG input through libjpeg: 24-bit BGR for every colour space, the JFIF
// density as the resolution, and the markers worth carrying to the output.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jerror.h>

#include "image/colour_transform.h"
#include "image/error.h"
#include "image/jpeg_errors.h"
#include "image/metadata_edit.h"
#include "readers/raster_rows.h"
#include "readers/readers.h"

namespace pix {

namespace {

bool startsWith(const jpeg_saved_marker_ptr m, const char* tag, size_t n) {
    return m->data_length >= n && std::memcmp(m->data, tag, n) == 0;
}

// Keeps the input's markers: EXIF, XMP and other application segments and
// comments are written back by the JPEG writer. Left out: JFIF (the writer
// makes its own from the output resolution), Adobe (it describes the input's
// colour transform), IPTC (kept apart so the batch run can drop it) and an ICC
// profile of a gray or CMYK input, which would misdescribe the RGB output:
// that one is only collected, for the pixels to be converted through it.
void collectMarkers(j_decompress_ptr cinfo, EncodingParams& p) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        std::vector<uint8_t> data(m->data, m->data + m->data_length);
        if (m->marker == JPEG_APP0 && (startsWith(m, "JFIF", 5) || startsWith(m, "JFXX", 5))) continue;
        if (m->marker == JPEG_APP0 + 14) continue;
        if (m->marker == JPEG_APP0 + 13) {
            p.iptc.push_back(std::move(data));
            continue;
        }
        if (m->marker == JPEG_APP0 + 2 && startsWith(m, "ICC_PROFILE", 12)) {
            p.iccProfile.insert(p.iccProfile.end(), m->data + std::min<size_t>(14, m->data_length),
                                m->data + m->data_length);
            if (cinfo->num_components != 3) continue;
        }
        if (m->marker == JPEG_APP0 + 1 && startsWith(m, "Exif\0", 6))
            p.exif.assign(m->data + std::min<size_t>(6, m->data_length), m->data + m->data_length);
        if (m->marker == JPEG_APP0 + 1 && startsWith(m, "http://ns.adobe.com/xap/1.0/", 29))
            p.xmp.assign(m->data + 29, m->data + m->data_length);
        p.jpeg.markers.push_back({int(m->marker), std::move(data)});
    }
}

// Units 0 and 1 take the densities as they are, 2 converts from dots per
// centimetre (truncating); any other unit states no resolution (0), like a
// file without a JFIF marker.
void applyDensity(j_decompress_ptr cinfo, Image& img) {
    img.xdpi = img.ydpi = 0;
    int unit = 0, xd = 1, yd = 1;
    if (cinfo->saw_JFIF_marker) {
        unit = cinfo->density_unit;
        xd = cinfo->X_density;
        yd = cinfo->Y_density;
    }
    if (unit == 0 || unit == 1) {
        img.xdpi = xd;
        img.ydpi = yd;
    } else if (unit == 2) {
        img.xdpi = int32_t(xd * 2.54);
        img.ydpi = int32_t(yd * 2.54);
    }
}

// The coded data handed to the library a piece at a time, so that the pages
// behind the decoder can be given back (see RasterRows::consumed). At the end
// of the data it behaves as the library's memory source does: a warning and
// an inserted end marker.
struct ChunkSource {
    jpeg_source_mgr pub{};
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t served = 0;  // bytes handed to the library so far
    RasterRows* rows = nullptr;
    static constexpr size_t kChunk = size_t(1) << 20;
    static constexpr JOCTET kEoi[2] = {0xFF, JPEG_EOI};

    static void init(j_decompress_ptr) {}
    static void term(j_decompress_ptr) {}
    static boolean fill(j_decompress_ptr cinfo) {
        auto* s = reinterpret_cast<ChunkSource*>(cinfo->src);
        if (s->served >= s->size) {
            WARNMS(cinfo, JWRN_JPEG_EOF);
            s->pub.next_input_byte = kEoi;
            s->pub.bytes_in_buffer = 2;
            return TRUE;
        }
        // Everything before this piece has been read by the library.
        if (s->rows) s->rows->consumed(s->served);
        const size_t n = std::min(kChunk, s->size - s->served);
        s->pub.next_input_byte = s->data + s->served;
        s->pub.bytes_in_buffer = n;
        s->served += n;
        return TRUE;
    }
    static void skip(j_decompress_ptr cinfo, long count) {
        auto* s = reinterpret_cast<ChunkSource*>(cinfo->src);
        if (count <= 0) return;
        size_t left = size_t(count);
        while (left > s->pub.bytes_in_buffer) {
            left -= s->pub.bytes_in_buffer;
            s->pub.bytes_in_buffer = 0;
            fill(cinfo);
        }
        s->pub.next_input_byte += left;
        s->pub.bytes_in_buffer -= left;
    }
    // Bytes not yet read by the library.
    size_t remaining() const { return size - served + pub.bytes_in_buffer; }

    void install(j_decompress_ptr cinfo, const uint8_t* d, size_t n, RasterRows* r) {
        if (n == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        data = d;
        size = n;
        rows = r;
        pub.init_source = init;
        pub.fill_input_buffer = fill;
        pub.skip_input_data = skip;
        pub.resync_to_restart = jpeg_resync_to_restart;
        pub.term_source = term;
        cinfo->src = &pub;
    }
};

// The decompress object with its error manager, freed here once (also when
// creating it failed halfway). It stays where it was made: the library keeps
// a pointer to the manager.
struct DecompressObject {
    JpegErrorManager err;
    jpeg_decompress_struct cinfo{};
    DecompressObject() = default;
    ~DecompressObject() { jpeg_destroy_decompress(&cinfo); }
    DecompressObject(const DecompressObject&) = delete;
    DecompressObject& operator=(const DecompressObject&) = delete;
};

struct Decoder : DecompressObject {
    ChunkSource source;
    Decoder() {
        cinfo.err = installJpegErrors(err);
        // Creating can fail too (no memory), through the error manager.
        if (setjmp(err.jump)) throw Error(err.message);
        jpeg_create_decompress(&cinfo);
    }
};

// Converts one row of the library's output to BGR. CMYK and YCCK come out of
// the library as CMYK; Adobe files store it inverted (the common case).
void toBgr(const uint8_t* in, uint8_t* out, int w, J_COLOR_SPACE space, bool inverted) {
    if (space == JCS_GRAYSCALE) {
        for (int x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        return;
    }
    for (int x = 0; x < w; ++x) {
        int c = in[4 * x], m = in[4 * x + 1], y = in[4 * x + 2], k = in[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[3 * x] = uint8_t((y * k + 127) / 255);
        out[3 * x + 1] = uint8_t((m * k + 127) / 255);
        out[3 * x + 2] = uint8_t((c * k + 127) / 255);
    }
}

// The least number of bytes of coded data a complete image of this header
// needs: every block of every component is coded at least once, in at least
// two bits (a DC and an end-of-block code), or one in a progressive file
// (its first DC scan).
size_t minimumScanBytes(j_decompress_ptr cinfo) {
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info& c = cinfo->comp_info[i];
        const uint64_t hmax = uint64_t(cinfo->max_h_samp_factor), vmax = uint64_t(cinfo->max_v_samp_factor);
        const uint64_t w = (uint64_t(cinfo->image_width) * uint64_t(c.h_samp_factor) + hmax - 1) / hmax;
        const uint64_t h = (uint64_t(cinfo->image_height) * uint64_t(c.v_samp_factor) + vmax - 1) / vmax;
        blocks += ((w + 7) / 8) * ((h + 7) / 8);
    }
    const uint64_t bits = blocks * (cinfo->progressive_mode ? 1 : 2);
    return size_t(bits / 8);
}

// Runs the libjpeg part; returns false with the message in dec.err on error.
// Kept free of objects with destructors between setjmp and longjmp.
bool decode(Decoder& dec, const uint8_t* data, size_t size, RasterRows& rows, std::vector<uint8_t>& rowbuf,
            std::unique_ptr<ColourTransform>& cmyk) {
    j_decompress_ptr cinfo = &dec.cinfo;
    Image& img = rows.image();
    if (setjmp(dec.err.jump)) return false;
    dec.source.install(cinfo, data, size, &rows);
    jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
    for (int i = 0; i < 16; ++i) jpeg_save_markers(cinfo, JPEG_APP0 + i, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);

    EncodingParams& p = img.params;
    p.bitsPerSample = 8;
    switch (cinfo->jpeg_color_space) {
        case JCS_GRAYSCALE: p.samplesPerPixel = 1; break;
        case JCS_RGB:
        case JCS_YCbCr: p.samplesPerPixel = 3; break;
        case JCS_CMYK:
        case JCS_YCCK: p.samplesPerPixel = 4; break;
        default: break;  // any other colour space keeps the default
    }
    rows.checkSize(cinfo->image_width, cinfo->image_height);
    // Coded data too short for this image even at the least bits per block
    // (a header with no data behind it) is refused before allocating.
    if (dec.source.remaining() < minimumScanBytes(cinfo)) {
        dec.err.message = "JPEG: the file is too short for an image of " + std::to_string(cinfo->image_width) +
                          " x " + std::to_string(cinfo->image_height);
        return false;
    }
    // Everything before the first scan is known now: a file that breaks off
    // later still keeps its resolution and markers.
    applyDensity(cinfo, img);
    collectMarkers(cinfo, p);

    J_COLOR_SPACE out = JCS_EXT_BGR;
    if (cinfo->jpeg_color_space == JCS_GRAYSCALE) out = JCS_GRAYSCALE;
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) out = JCS_CMYK;
    cinfo->out_color_space = out;
    // CMYK with a press profile goes through it; without one (or with one
    // LittleCMS refuses), the plain inversion below.
    if (out == JCS_CMYK) {
        cmyk = ColourTransform::toSrgb(p.iccProfile, cinfo->saw_Adobe_marker ? RowFormat::InvertedCmyk32
                                                                               : RowFormat::Cmyk32);
        p.iccProfile.clear();
    }
    jpeg_start_decompress(cinfo);

    rows.start(int32_t(cinfo->output_width), int32_t(cinfo->output_height), Layout::Bgr24, false);
    const int w = int(cinfo->output_width);
    if (out != JCS_EXT_BGR) rowbuf.resize(size_t(w) * size_t(cinfo->output_components));
    // A single-scan file that breaks off: the rows after the last band that
    // held data are filler, the mid-gray the library would decode them to.
    const bool endedBeforeRows = dec.err.dataEnded;
    const JDIMENSION band = JDIMENSION(cinfo->max_v_samp_factor * DCTSIZE);
    while (cinfo->output_scanline < cinfo->output_height) {
        if (dec.err.dataEnded && !endedBeforeRows && cinfo->output_scanline % band == 0) {
            rows.fillFrom(int32_t(cinfo->output_scanline), uint8_t(128));
            break;
        }
        const int32_t y = int32_t(cinfo->output_scanline);
        uint8_t* dst = rows.pixels(y);
        JSAMPROW r = out == JCS_EXT_BGR ? dst : rowbuf.data();
        if (jpeg_read_scanlines(cinfo, &r, 1) != 1) break;
        if (cmyk)
            cmyk->convertRow(rowbuf.data(), dst, size_t(w));
        else if (out != JCS_EXT_BGR)
            toBgr(rowbuf.data(), dst, w, out, cinfo->saw_Adobe_marker);
        rows.done(y);
    }
    // Rows past the end of the data are filler: the input is damaged.
    img.dataEndedEarly = dec.err.dataEnded || cinfo->output_scanline < cinfo->output_height;
    if (cinfo->output_scanline < cinfo->output_height) {
        jpeg_abort_decompress(cinfo);
        return true;
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

// The frame header found by walking the marker segments; a progressive frame
// keeps every coefficient of the image (two bytes a sample) until the end.
bool probeJpeg(const uint8_t* data, size_t size, ImageProbe& probe) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    for (size_t pos = 2; pos + 4 <= size;) {
        if (data[pos] != 0xFF) return false;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        const size_t length = size_t(data[pos + 2]) << 8 | data[pos + 3];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (pos + 10 > size) return false;
            probe.height = int64_t(data[pos + 5]) << 8 | data[pos + 6];
            probe.width = int64_t(data[pos + 7]) << 8 | data[pos + 8];
            const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            if (progressive) probe.decoderBytes = uint64_t(probe.width) * uint64_t(probe.height) * data[pos + 9] * 2;
            probe.rowsInOrder = true;
            return probe.width > 0 && probe.height > 0;
        }
        if (marker == 0xDA || marker == 0xD9 || length < 2) return false;
        if (marker == 0xE1 && length >= 8 && pos + 2 + length <= size && std::memcmp(data + pos + 4, "Exif\0", 6) == 0)
            probe.orientation = exifOrientation(std::vector<uint8_t>(data + pos + 10, data + pos + 2 + length));
        pos += 2 + length;
    }
    return false;
}

void readJpeg(const uint8_t* data, size_t size, Image& img) { readAllRows(readJpegRows, data, size, img); }

void readJpegRows(const uint8_t* data, size_t size, RasterRows& rows) {
    Image& img = rows.image();
    Decoder dec;
    std::vector<uint8_t> rowbuf;
    std::unique_ptr<ColourTransform> cmyk;
    if (!decode(dec, data, size, rows, rowbuf, cmyk)) {
        // A file that breaks off after the pixels began keeps what was decoded.
        if (dec.cinfo.output_scanline > 0) {
            img.dataEndedEarly = true;
            img.dataCorrupt = dec.err.dataCorrupt;
            return;
        }
        throw Error(dec.err.message);
    }
    // Set after the end marker was read: data between the last scan and it count.
    img.dataCorrupt = dec.err.dataCorrupt;
}

}  // namespace pix
