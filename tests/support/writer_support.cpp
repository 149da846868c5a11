/*
 * Helpers for the writer tests: encoding an image to memory, a sink that runs out of space at a
 * set size, decoding through Pillow with a generated Python script, and synthetic images in
 * distinct colours. decodeWithPillow writes its script into a TempDir, runs it, and parses the
 * "key value" lines it prints into a PillowImage.
 */
#include "support/writer_support.h"

#include <sstream>
#include <stdexcept>

#include "image/error.h"
#include "support/test_support.h"

namespace pixtest {

std::vector<uint8_t> encode(pix::WriteFn write, const pix::Image& img) {
    pix::MemorySink sink;
    write(img, sink);
    return sink.bytes();
}

void FullDiskSink::write(const void* data, size_t n) {
    // A write that would pass limit_ throws before the base write is called, so none of that chunk
    // is added: with limit 100, tell 90 and n 20, it throws.
    if (tell() + n > limit_) throw pix::Error("Cannot write file \"test\". No space left on device");
    MemorySink::write(data, n);
}

namespace {

std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    // Two hex digits per byte, and a trailing odd digit is ignored: "ff00" gives {255, 0}.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

PillowImage decodeWithPillow(const std::string& path) {
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]); im.load()\n"
        "print('mode', im.mode)\n"
        "print('size', im.size[0], im.size[1])\n"
        "pal = im.getpalette() if im.mode == 'P' else None\n"
        "print('palette', bytes(pal).hex() if pal else '-')\n"
        "t = im.info.get('transparency')\n"
        "print('transparency', '-' if t is None else (t.hex() if isinstance(t, bytes) else str(t).replace(' ', '')))\n"
        "print('rgba', im.convert('RGBA').tobytes().hex())\n";
    TempDir dir;
    const std::string scriptPath = dir / "decode.py";
    writeFile(scriptPath, script);
    std::string out;
    PillowImage img;
    // stderr is merged into the output, so on failure error holds Python's message.
    if (run("/usr/bin/python3 " + scriptPath + " '" + path + "' 2>&1", &out) != 0) {
        img.error = out;
        return img;
    }
    std::istringstream in(out);
    std::string key;
    // Keys may come in any order; a token that is not a known key is skipped as if it were one.
    while (in >> key) {
        if (key == "mode") in >> img.mode;
        else if (key == "size") in >> img.width >> img.height;
        else if (key == "palette") {
            std::string hex;
            in >> hex;
            if (hex != "-") img.palette = fromHex(hex);
        } else if (key == "transparency") {
            in >> img.transparency;
            // "-" is the script's marker for no transparency, stored as an empty string.
            if (img.transparency == "-") img.transparency.clear();
        } else if (key == "rgba") {
            std::string hex;
            in >> hex;
            img.rgba = fromHex(hex);
        }
    }
    // ok needs a positive width and exactly four RGBA bytes per pixel.
    img.ok = img.width > 0 && img.rgba.size() == size_t(img.width) * size_t(img.height) * 4;
    return img;
}

uint32_t pixelAt(const pix::Image& img, int x, int y) {
    const uint8_t* p = img.row(y) + 3 * x;
    // Reads a 24-bit row stored as B, G, R; it does not handle other layouts.
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

pix::Image withDepth(const pix::Image& img, int bitsPerSample, int samplesPerPixel) {
    pix::Image c = img;
    // Only the parameters change; the pixels and layout are copied as they are.
    c.params.bitsPerSample = bitsPerSample;
    c.params.samplesPerPixel = samplesPerPixel;
    return c;
}

// For example, i = 0 gives red 11, green 50 and blue 3, which is 0x0B3203.
uint32_t colourOf(int i) {
    // Distinct, not gray, spread over the cube.
    return uint32_t((i * 37 + 11) & 255) << 16 | uint32_t((i * 91 + 50) & 255) << 8 | uint32_t((i * 53 + 3) & 255);
}

pix::Image blockImage(int w, int h, int colours) {
    return makeImage(w, h, [&](int x, int y) {
        // Pixels are grouped into blocks 5 wide and 3 high, numbered row by row. With w = 12 there
        // are 3 blocks per row, so pixel (11, 4) is in block 1*3 + 2 = 5, taken modulo colours.
        const int i = ((y / 3) * ((w + 4) / 5) + x / 5) % colours;
        return colourOf(i);
    });
}

}  // namespace pixtest
