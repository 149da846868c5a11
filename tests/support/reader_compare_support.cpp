/*
 * Helpers that run one of the project's readers on bytes or files, check its errors and its
 * behaviour on truncated input, and compare its pixels with Pillow's. decodeRgbWithPillow and
 * maxChannelDiff work as a pair: the first yields packed RGB rows, and the second walks the read
 * image through rgbAt and returns the worst gap in any channel.
 */
#include "support/reader_compare_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "image/error.h"

namespace pixtest {

pix::Image readPath(pix::ReadFn read, const std::string& path) { return readBytes(read, readFile(path)); }

void expectReadError(pix::ReadFn read, const std::vector<uint8_t>& bytes, const std::string& message) {
    pix::Image img;
    try {
        read(bytes.data(), bytes.size(), img);
        // Reached only when the reader returned without throwing.
        ADD_FAILURE() << "no error";
    } catch (const pix::Error& e) {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
}

void expectEveryPrefixSafe(pix::ReadFn read, const std::string& fixture) {
    const std::vector<uint8_t> bytes = readFile(dataPath(fixture));
    for (size_t n = 0; n <= bytes.size(); ++n) {
        // Each prefix is copied into its own vector of exactly n bytes, n = 0 included.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(n));
        pix::Image img;
        try {
            read(cut.data(), cut.size(), img);
            // Only a read that succeeds is checked: its pixel buffer must be exactly stride times
            // height.
            EXPECT_EQ(img.pixels.size(), img.stride() * size_t(img.height)) << fixture << " cut at " << n;
        } catch (const pix::Error&) {
        }
    }
}

Rgb8 decodeRgbWithPillow(const std::string& path) {
    Rgb8 out;
    std::string raw;
    // On failure, returns an Rgb8 with width 0, which maxChannelDiff reports as -1 against any
    // image with a nonzero width.
    if (run("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
            "sys.stdout.buffer.write(b'%d %d ' % im.size + im.tobytes())\" '" + path + "' 2>/dev/null",
            &raw) != 0)
        return out;
    size_t pos = 0;
    // The output starts "W H " and then the raw bytes: for "640 480 ", pos stops at 3, second is
    // 7, the height comes from "480" and the pixels start at index 8.
    out.width = std::stoi(raw, &pos);
    const size_t second = raw.find(' ', pos + 1);
    out.height = std::stoi(raw.substr(pos + 1, second - pos - 1));
    out.rgb.assign(raw.begin() + long(second) + 1, raw.end());
    return out;
}

uint32_t rgbAt(const pix::Image& img, int x, int y) {
    // A set bit is white and a clear bit black.
    if (img.layout == pix::Layout::Bilevel) return img.bit(x, y) ? 0xFFFFFF : 0;
    const uint8_t* p = img.row(y) + 3 * x;
    // Rows store B, G, R, so byte 2 is red.
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

int maxChannelDiff(const pix::Image& img, const Rgb8& ref) {
    if (img.width != ref.width || img.height != ref.height ||
        ref.rgb.size() != size_t(ref.width) * size_t(ref.height) * 3)
        return -1;
    int worst = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint32_t c = rgbAt(img, x, y);
            const uint8_t* r = ref.rgb.data() + (size_t(y) * size_t(ref.width) + size_t(x)) * 3;
            worst = std::max({worst, std::abs(int(c >> 16) - r[0]), std::abs(int((c >> 8) & 255) - r[1]),
                              std::abs(int(c & 255) - r[2])});
        }
    return worst;
}

void put16(std::vector<uint8_t>& b, uint32_t v) {
    // Low byte first; through put32, 0x12345678 becomes 78 56 34 12.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

}  // namespace pixtest
