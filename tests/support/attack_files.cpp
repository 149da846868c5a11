/*
 * Builds, in memory, small image files in several formats whose headers declare large dimensions
 * while the coded data stays small, and writes them or sparse files to disk. Little-endian and
 * big-endian byte helpers, a zlib wrapper and a least-significant-bit-first bit packer feed the
 * per-format builders, and pngChunk adds CRC-checked PNG chunks. Each builder returns a byte
 * vector. save and makeSparse put bytes or an empty sized file on disk and report any failure as
 * false.
 */
#include "support/attack_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "image/sink.h"
#include "writers/writers.h"

namespace attack {

namespace {

// These helpers append the low bytes of v, least significant first (le) or most significant first
// (be); set32be overwrites four bytes in place, so b must already hold at + 4 bytes.
void put16le(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32le(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void put32be(Bytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
void set32be(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Compresses at zlib level 9 into a buffer sized by compressBound; n comes back holding the real
// compressed length, and the vector is cut down to it.
Bytes deflated(const Bytes& raw) {
    uLongf n = compressBound(uLong(raw.size()));
    Bytes out(n);
    compress2(out.data(), &n, raw.data(), uLong(raw.size()), 9);
    out.resize(n);
    return out;
}

// LZW codes packed least significant bit first, as GIF stores them.
struct BitWriter {
    // Bits not yet written sit in the low `bits` bits of acc; put ORs each code in above them and
    // drains whole bytes. With codes of at most 12 bits and at most 7 bits left over, acc never
    // needs more than 19 bits. Example: put(4, 3) then put(5, 3) gives acc = 4 | 5 << 3 = 44 and
    // bits = 6, with no byte written yet.
    Bytes bytes;
    uint32_t acc = 0;
    int bits = 0;
    void put(uint32_t code, int width) {
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    // Writes the partial last byte with its high bits zero, then resets the writer so it could
    // start a new stream.
    void flush() {
        if (bits > 0) bytes.push_back(uint8_t(acc));
        acc = 0;
        bits = 0;
    }
};

}  // namespace

// The CRC covers the type and the data but not the length field, which is why start is taken after
// the length is written.
void pngChunk(Bytes& png, const char* type, const Bytes& data) {
    put32be(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32be(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

Bytes pngZeroRows(uint32_t side) { return pngZeroRows(side, side); }

Bytes pngZeroRows(uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // 1-bit gray
    pngChunk(png, "IHDR", ihdr);
    // Each row takes one filter byte plus (width + 7) / 8 bytes of 1-bit pixels. At width 16384
    // that is 2049 bytes, times 16384 rows, about 33.6 MB of zeros that deflate shrinks to a small
    // stream.
    pngChunk(png, "IDAT", deflated(Bytes(size_t(height) * (1 + (width + 7) / 8), 0)));
    pngChunk(png, "IEND", {});
    return png;
}

Bytes tiffSharedStrips(uint32_t side) {
    // strips is side / 256 rounded up; for example, side 1000 gives 4 strips.
    const uint32_t rows = 256, strips = (side + rows - 1) / rows;
    // Only one strip's worth of zeros (side × 256 bytes) is compressed, and every strip reuses it.
    const Bytes stream = deflated(Bytes(size_t(side) * rows, 0));
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t entries = 9;
    // The IFD starts right after the 8-byte header. It holds a 2-byte count, 12 bytes per entry
    // and a 4-byte next-IFD offset, so arrays = 8 + 2 + 108 + 4 = 122. The offset array, the count
    // array (4 × strips bytes each) and then the stream follow in that order.
    const uint32_t ifd = 8, arrays = ifd + 2 + entries * 12 + 4;
    const uint32_t offsets = arrays, counts = arrays + 4 * strips, data = counts + 4 * strips;
    const Entry e[entries] = {
        {256, 4, 1, side}, {257, 4, 1, side}, {258, 3, 1, 8},          {259, 3, 1, 8},
        {262, 3, 1, 1},    {273, 4, strips, offsets}, {277, 3, 1, 1}, {278, 4, 1, rows},
        {279, 4, strips, counts},
    };
    Bytes b = {'I', 'I', 42, 0};
    put32le(b, ifd);
    put16le(b, entries);
    for (const Entry& x : e) {
        put16le(b, x.tag);
        put16le(b, x.type);
        put32le(b, x.count);
        put32le(b, x.value);
    }
    put32le(b, 0);
    // Every strip offset is the same data position, so all strips decode from the one stream.
    for (uint32_t i = 0; i < strips; ++i) put32le(b, data);
    for (uint32_t i = 0; i < strips; ++i) put32le(b, uint32_t(stream.size()));
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

Bytes bmpEndOfLines(uint32_t w, uint32_t h) {
    Bytes pixels;
    // One {0, 0} end-of-line pair is emitted per 16 rows, and a single {0, 1} pair ends the
    // bitmap.
    for (uint32_t i = 0; i < h / 16; ++i) pixels.insert(pixels.end(), {0, 0});
    pixels.insert(pixels.end(), {0, 1});
    Bytes b = {'B', 'M'};
    // The pixel data starts after the 14-byte file header, the 40-byte info header and the 8-byte
    // palette of two entries appended at the end.
    const uint32_t offset = 14 + 40 + 8;
    put32le(b, offset + uint32_t(pixels.size()));
    put32le(b, 0);
    put32le(b, offset);
    put32le(b, 40);
    put32le(b, w);
    put32le(b, h);
    put16le(b, 1);
    put16le(b, 8);
    put32le(b, 1);  // RLE8
    put32le(b, uint32_t(pixels.size()));
    put32le(b, 2835);
    put32le(b, 2835);
    put32le(b, 2);
    put32le(b, 0);
    b.insert(b.end(), {0, 0, 0, 0, 255, 255, 255, 0});
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes gifWithoutClearCodes(uint32_t side) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(b, side);
    put16le(b, side);
    b.insert(b.end(), {0x81, 0, 0});  // a global table of 4 colours
    b.insert(b.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    b.push_back(0x2C);
    put16le(b, 0);
    put16le(b, 0);
    put16le(b, side);
    put16le(b, side);
    b.push_back(0);
    const int minSize = 2;
    b.push_back(minSize);
    // The encoder of giflib without its clear code once the table is full:
    // every pixel is index 0, so the strings only grow.
    const uint32_t clear = 1u << minSize, eoi = clear + 1;
    // With minSize 2, clear and eoi take codes 4 and 5, the first new code is 6 and codes start 3
    // bits wide; maxCode is the point at which the width grows.
    uint32_t next = clear + 2, maxCode = 1u << (minSize + 1);
    int width = minSize + 1;
    BitWriter out;
    auto emit = [&](uint32_t code) {
        out.put(code, width);
        // After each emit, once next reaches maxCode the width rises by one bit, capped at 12.
        if (next >= maxCode && code <= 4095 && width < 12) maxCode = 1u << ++width;
    };
    emit(clear);
    std::vector<uint32_t> longer(4096, 0);  // code -> the code of its string and one more 0 (0: none yet)
    uint32_t prefix = 0;
    // prefix 0 already stands for the first pixel, so the loop starts at 1. Each further pixel
    // extends the current string: if a code for that longer string exists, the loop follows it.
    // Otherwise it emits prefix, records prefix + 0 as a new code and restarts at 0.
    for (uint64_t i = 1, n = uint64_t(side) * side; i < n; ++i) {
        if (longer[prefix]) {
            prefix = longer[prefix];
            continue;
        }
        emit(prefix);
        // New codes stop at 4095. With no clear code the table then stays full, and later codes
        // only repeat the longest strings already in it.
        if (next < 4095) longer[prefix] = next++;
        prefix = 0;
    }
    emit(prefix);
    emit(eoi);
    out.flush();
    // GIF image data goes out in sub-blocks of at most 255 bytes, each led by its length byte.
    for (size_t at = 0; at < out.bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, out.bytes.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), out.bytes.begin() + long(at), out.bytes.begin() + long(at + n));
    }
    // A zero-length sub-block ends the image data, and 0x3B is the file trailer.
    b.insert(b.end(), {0, 0x3B});
    return b;
}

Bytes j2kLowRate(uint32_t side, uint32_t tile) {
    pix::Image img;
    // Encodes a real 32×24 image so the code stream is valid, then patches only its header.
    img.allocate(32, 24, pix::Layout::Bgr24);
    pix::MemorySink sink;
    pix::writeJ2k(img, sink);
    Bytes b = sink.bytes();
    size_t siz = 0;
    while (siz + 1 < b.size() && !(b[siz] == 0xFF && b[siz + 1] == 0x51)) ++siz;
    // Width and height become side and the tile size becomes tile, while the coded data stays that
    // of the 32×24 image.
    set32be(b, siz + 6, side);
    set32be(b, siz + 10, side);
    set32be(b, siz + 22, tile);
    set32be(b, siz + 26, tile);
    return b;
}

bool save(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A short write or a failing close both give false, and the file is closed in either case.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool makeSparse(const std::string& path, uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // ftruncate extends the empty file to size bytes without writing any data; a failure to open,
    // truncate or close gives false.
    const bool ok = ::ftruncate(fd, off_t(size)) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace attack
