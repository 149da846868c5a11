#pragma once
// Helpers shared by the tests: temporary folders, files, small images and
// running the independent tools (ImageMagick, libjpeg's djpeg, ...).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/image.h"

namespace pixtest {

// A fresh folder under /tmp, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }  // ends in "/"
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);
std::string readText(const std::string& path);
bool exists(const std::string& path);
// tests/data/<name>; a fixture that is not there throws, so the test fails
// saying which one.
std::string dataPath(const std::string& name);

// Tools the tests check against: "convert", "identify", "djpeg", "tiffinfo",
// "opj_decompress", ... (looked up on PATH), and "python3-PIL" (Python with
// Pillow). Returns the missing ones, blank-separated; empty when all are there.
std::string missingTools(std::initializer_list<const char*> tools);

// A small tmpfs that stands in for a full disk; mounting needs root, so a
// test checks mounted() and skips without it. Unmounted on destruction.
class TinyDisk {
public:
    explicit TinyDisk(const std::string& path, const std::string& size = "64k");
    ~TinyDisk();
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// Runs a shell command; returns its exit status and fills out with stdout.
int run(const std::string& command, std::string* out = nullptr);

// A 24-bit image whose pixels come from f(x, y) -> 0xRRGGBB.
template <class F>
pix::Image makeImage(int w, int h, F f) {
    pix::Image img;
    img.allocate(w, h, pix::Layout::Bgr24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = f(x, y);
            uint8_t* p = img.row(y) + 3 * x;
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
        }
    return img;
}
// A photo-like test image: smooth gradients with some texture.
pix::Image photoImage(int w, int h);
// photoImage(w, h) saved at path by the writer of its extension, folders made.
void savePhotoImage(const std::string& path, int w, int h);
// A bilevel image of random bits (the same for the same seed).
pix::Image randomBilevel(int w, int h, uint32_t seed);

// Decodes any image with ImageMagick into packed RGB (8 bits per channel).
struct Rgb8 {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
Rgb8 decodeWithMagick(const std::string& path);
// Writes an image's pixels as a binary PPM for the independent tools.
void writePpm(const pix::Image& img, const std::string& path);

}  // namespace pixtest

// Skips the test, naming what is missing, when an independent tool it checks
// against is not installed (CI installs them all, so there it always runs).
#define PIXTEST_NEEDS_TOOLS(...)                                                                \
    if (const std::string missingTools_ = ::pixtest::missingTools({__VA_ARGS__}); !missingTools_.empty()) \
    GTEST_SKIP() << "not installed: " << missingTools_

#include "profile/engine_profile.h"

namespace pixtest {
// An engine profile holding the given lines, as loadProfileLines would keep them.
inline pix::EngineProfile profileOf(const std::vector<std::string>& lines) {
    pix::EngineProfile p;
    p.setLines(lines);
    return p;
}
}  // namespace pixtest
