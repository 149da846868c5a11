/*
 * General test helpers: temporary folders, whole-file input and output, checks for external tools,
 * a small tmpfs mount, running shell commands, synthetic images, and bridges to ImageMagick and
 * PPM for pixel comparison. Many helpers go through run, which uses popen, so each command is a
 * shell string with paths placed inside single quotes.
 */
#include "support/test_support.h"

#include "writers/writers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace pixtest {

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so the template must be a writable array, not a
    // literal.
    char tmpl[] = "/tmp/pixmarsh-test-XXXXXX";
    const char* p = ::mkdtemp(tmpl);
    if (!p) throw std::runtime_error("mkdtemp failed");
    // The trailing slash lets operator/ simply append a name.
    path_ = std::string(p) + "/";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep the first argument from being parsed as a function declaration.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
    const std::vector<uint8_t> b = readFile(path);
    return std::string(b.begin(), b.end());
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

std::string dataPath(const std::string& name) {
    const std::string path = std::string(PIXMARSH_TEST_DATA) + "/" + name;
    if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("missing test fixture " + path);
    return path;
}

std::string missingTools(std::initializer_list<const char*> tools) {
    std::string missing;
    for (const char* tool : tools) {
        const std::string name = tool;
        // "python3-PIL" is checked by importing the module; every other name is looked up with
        // command -v.
        const std::string check = name == "python3-PIL" ? "/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1"
                                                        : "command -v '" + name + "' >/dev/null 2>&1";
        // If "convert" and "djpeg" are both missing, the result is "convert djpeg".
        if (run(check) != 0) missing += (missing.empty() ? "" : " ") + name;
    }
    return missing;
}

TinyDisk::TinyDisk(const std::string& path, const std::string& size) : path_(path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // mounted_ stays false when mount fails, for example without root, and then the destructor
    // does not unmount.
    mounted_ = run("mount -t tmpfs -o size=" + size + " tmpfs '" + path + "' 2>/dev/null") == 0;
}

TinyDisk::~TinyDisk() {
    if (mounted_) run("umount '" + path_ + "' 2>/dev/null");
}

int run(const std::string& command, std::string* out) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    const int status = ::pclose(pipe);
    if (out) *out = text;
    // A command ended by a signal, or a failing pclose, gives -1 rather than an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pix::Image photoImage(int w, int h) {
    return makeImage(w, h, [&](int x, int y) {
        // r stays within 7..247, g within 27..227, and b within 36..219, so every channel fits in
        // a byte.
        const int r = int(127 + 120 * std::sin(x * 0.013 + y * 0.007));
        const int g = int(127 + 100 * std::cos(y * 0.011) * std::sin(x * 0.002));
        const int b = ((x * 7 + y * 13) & 63) + int(96 + 60 * std::sin((x + y) * 0.005));
        return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(std::min(b, 255));
    });
}

void savePhotoImage(const std::string& path, int w, int h) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    pix::Image img = photoImage(w, h);
    ASSERT_TRUE(pix::saveImage(img, path)) << path;
}

pix::Image randomBilevel(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    pix::Image img;
    img.allocate(w, h, pix::Layout::Bilevel);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rng() & 1) img.row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    return img;
}

Rgb8 decodeWithMagick(const std::string& path) {
    Rgb8 out;
    std::string dims;
    // "[0]" selects the first frame; if identify fails, the result is empty with size 0x0.
    if (run("/usr/bin/identify -format '%w %h' '" + path + "[0]' 2>/dev/null", &dims) != 0) return out;
    std::istringstream(dims) >> out.width >> out.height;
    std::string raw;
    // Writes the pixels as bare 8-bit R, G, B bytes in row order, matching Rgb8.
    run("/usr/bin/convert '" + path + "[0]' -depth 8 rgb:- 2>/dev/null", &raw);
    out.rgb.assign(raw.begin(), raw.end());
    return out;
}

void writePpm(const pix::Image& img, const std::string& path) {
    pix::Image c = img;
    // Works on a copy converted to Bgr24, so any layout is written as 24-bit; bytes are swapped to
    // R, G, B below.
    c.toBgr24();
    std::string data = "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const uint8_t* p = c.row(y) + 3 * x;
            data += char(p[2]);
            data += char(p[1]);
            data += char(p[0]);
        }
    writeFile(path, data);
}

}  // namespace pixtest
