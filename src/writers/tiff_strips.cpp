/*
 * Writes TIFF image data strip by strip into the output and returns each strip's offset and byte
 * count. For each strip, writeTiffStrips records the sink position and calls begin on a
 * StripCoder. It then turns every row into the plan's uncompressed layout with packRow and feeds
 * it to the coder, then calls end. StripCoder gathers coded bytes in a single buffer that the LZW
 * and CCITT encoders also write into by reference. That buffer goes to the sink at 64 KiB and at
 * each strip's end. Calls must run begin, rows, end for each strip, and with Deflate each strip is
 * its own zlib stream.
 */
#include "writers/tiff_strips.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "image/error.h"
#include "writers/packbits.h"
#include "writers/tiff_lzw.h"

namespace pix {

namespace {

// The buffer is passed to the sink once it reaches this size, which bounds memory for long strips.
constexpr size_t kFlushAt = 1 << 16;

// Codes one strip's rows with the plan's compression into the sink.
class StripCoder {
public:
    // The LZW and CCITT encoders hold references to buf_, so buf_ must stay declared before them
    // to be built first.
    StripCoder(const TiffPlan& plan, int32_t width, ByteSink& out)
        : plan_(plan), out_(out), lzw_(buf_), ccitt_(plan.ccitt, width, plan.fillOrder, buf_) {
        // Null allocators make zlib use its default allocation.
        zs_.zalloc = Z_NULL;
        zs_.zfree = Z_NULL;
        zs_.opaque = Z_NULL;
    }
    // The stream is still open only if a strip began but end was never reached, for example when a
    // write threw mid-strip.
    ~StripCoder() {
        if (zlibOpen_) deflateEnd(&zs_);
    }
    StripCoder(const StripCoder&) = delete;
    StripCoder& operator=(const StripCoder&) = delete;

    void begin() {
        switch (plan_.compression) {
            case TiffCompression::Lzw: lzw_.beginStrip(); break;
            case TiffCompression::Huffman: case TiffCompression::Group3: case TiffCompression::Group4:
                ccitt_.beginStrip();
                break;
            case TiffCompression::Deflate:
                // A fresh stream is opened for every strip and closed in end, so each strip
                // decodes on its own.
                if (deflateInit(&zs_, Z_DEFAULT_COMPRESSION) != Z_OK) throw Error("Deflate setup failed");
                zlibOpen_ = true;
                break;
            default: break;
        }
    }
    void row(const uint8_t* data, size_t n) {
        switch (plan_.compression) {
            case TiffCompression::Lzw: lzw_.encode(data, n); break;
            case TiffCompression::PackBits: packBitsRow(data, n, buf_); break;
            case TiffCompression::Huffman: case TiffCompression::Group3: case TiffCompression::Group4:
                ccitt_.encodeRow(data);
                break;
            case TiffCompression::Deflate: deflateSome(data, n, Z_NO_FLUSH); break;
            default: buf_.insert(buf_.end(), data, data + n); break;
        }
        if (buf_.size() >= kFlushAt) flush();
    }
    void end() {
        switch (plan_.compression) {
            case TiffCompression::Lzw: lzw_.endStrip(); break;
            case TiffCompression::Huffman: case TiffCompression::Group3: case TiffCompression::Group4:
                ccitt_.endStrip();
                break;
            case TiffCompression::Deflate:
                deflateSome(nullptr, 0, Z_FINISH);
                deflateEnd(&zs_);
                zlibOpen_ = false;
                break;
            default: break;
        }
        flush();
    }

private:
    void flush() {
        out_.write(buf_);
        buf_.clear();
    }
    // The loop repeats while a 16 KiB chunk comes back completely full, since more output may be
    // waiting. With Z_FINISH it also repeats until the stream reports Z_STREAM_END. With
    // Z_NO_FLUSH it stops at the first chunk that is not full.
    void deflateSome(const uint8_t* data, size_t n, int mode) {
        zs_.next_in = const_cast<Bytef*>(data);
        zs_.avail_in = uInt(n);
        uint8_t chunk[16384];
        int rc;
        do {
            zs_.next_out = chunk;
            zs_.avail_out = sizeof chunk;
            rc = deflate(&zs_, mode);
            if (rc == Z_STREAM_ERROR) throw Error("Deflate failed");
            buf_.insert(buf_.end(), chunk, chunk + (sizeof chunk - zs_.avail_out));
        } while (zs_.avail_out == 0 || (mode == Z_FINISH && rc != Z_STREAM_END));
    }

    const TiffPlan& plan_;
    ByteSink& out_;
    std::vector<uint8_t> buf_;
    TiffLzwEncoder lzw_;
    CcittEncoder ccitt_;
    z_stream zs_{};
    bool zlibOpen_ = false;
};

// Row y as written, uncompressed, into row (plan.rowBytes plus slack).
void packRow(const Image& img, const TiffPlan& plan, int32_t y, std::vector<uint8_t>& row) {
    const int32_t w = img.width;
    uint8_t* dst = row.data();
    if (plan.kind == TiffPixels::Bilevel) {
        const uint8_t* src = plan.bilevel->bits.row(y);
        // Coded fax data has black as 1; the bilevel image has white as 1.
        const bool invert = isCcitt(plan.compression);
        // Bilevel rows are copied byte for byte, inverted only for CCITT compression.
        for (size_t i = 0; i < plan.rowBytes; ++i) dst[i] = invert ? uint8_t(~src[i]) : src[i];
    } else if (plan.kind == TiffPixels::Rgb) {
        const uint8_t* src = img.row(y);
        const uint8_t* a = plan.alpha ? img.alpha.data() + size_t(y) * size_t(w) : nullptr;
        // BGR pixels are swapped to RGB order, with alpha appended as a fourth sample when the
        // plan carries it.
        for (int32_t x = 0; x < w; ++x) {
            *dst++ = src[3 * x + 2];
            *dst++ = src[3 * x + 1];
            *dst++ = src[3 * x];
            if (a) *dst++ = a[x];
        }
        // Horizontal differencing runs from the row's end backwards, so each byte subtracts its
        // unchanged left neighbour three bytes earlier; the predictor is only planned for rows
        // without alpha, which have three samples. The first pixel stays as it is. Bytes
        // 10,20,30,12,25,31 become 10,20,30,2,5,1.
        if (plan.predictor)
            for (size_t i = plan.rowBytes - 1; i >= 3; --i) row[i] = uint8_t(row[i] - row[i - 3]);
    } else {
        const uint8_t* src = img.row(y);
        // Packed samples are OR-ed in, so the row must start cleared.
        std::fill(row.begin(), row.begin() + ptrdiff_t(plan.rowBytes), 0);
        for (int32_t x = 0; x < w; ++x) {
            // A negative lookup result is clamped to index 0.
            const int index = std::max(0, plan.quantiser->lookup(src[3 * x + 2], src[3 * x + 1], src[3 * x]));
            if (plan.bits == 16) {
                // Multiplying by 257 spreads 0..255 over 0..65535, so 255 becomes 65535. The low
                // byte is written first.
                const uint16_t v = uint16_t(index * 257);
                dst[2 * x] = uint8_t(v);
                dst[2 * x + 1] = uint8_t(v >> 8);
            } else if (plan.bits == 8) {
                dst[x] = uint8_t(index);
            } else {
                // Example with 3 bits at x = 2: bit is 6 and v = 5 shifts left by 7 to give 640.
                // The first byte gets 640 >> 8 = 2 in its low bits. Since 6 + 3 > 8, the next byte
                // gets 128, its top bit.
                const size_t bit = size_t(x) * size_t(plan.bits);
                const unsigned v = unsigned(index) & ((1u << plan.bits) - 1);
                // A sample may straddle two bytes for 3, 5, 6 and 7 bits.
                const unsigned shifted = v << (16 - plan.bits - (bit & 7));
                dst[bit >> 3] |= uint8_t(shifted >> 8);
                if ((bit & 7) + size_t(plan.bits) > 8) dst[(bit >> 3) + 1] |= uint8_t(shifted);
            }
        }
    }
}

}  // namespace

TiffStrips writeTiffStrips(TiffOutput& file, const Image& img, const TiffPlan& plan) {
    TiffStrips strips;
    const int32_t h = img.height;
    StripCoder coder(plan, img.width, file.sink());
    // The coder is given only rowBytes, so the eight extra bytes never reach the output.
    std::vector<uint8_t> row(plan.rowBytes + 8);
    for (int32_t y0 = 0; y0 < h; y0 += plan.rowsPerStrip) {
        // The position is taken before begin, so the offset points at the strip's first byte.
        const uint32_t start = file.position();
        coder.begin();
        // The last strip may be shorter: with h = 10 and 4 rows per strip, the strips hold rows
        // 0–3, 4–7 and 8–9.
        const int32_t y1 = std::min(h, y0 + plan.rowsPerStrip);
        for (int32_t y = y0; y < y1; ++y) {
            packRow(img, plan, y, row);
            coder.row(row.data(), plan.rowBytes);
        }
        coder.end();
        strips.offsets.push_back(start);
        // end has flushed the buffer, so the position difference counts every byte of the strip.
        strips.counts.push_back(file.position() - start);
    }
    return strips;
}

}  // namespace pix
