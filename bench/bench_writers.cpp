// Write time of a 12 MP image as GIF (256 colours), BMP 8-bit RLE and PNG
// level 3, against ImageMagick (one thread) writing the same from a PPM.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/image.h"
#include "writers/writers.h"

namespace {

// Builds the same pixels on every run, in B, G, R order with no random grain; each channel stays
// within 0..255 (red 7..247, green 27..227, blue 36..219), so the casts never wrap.
pix::Image photo(int w, int h) {
    pix::Image img;
    img.allocate(w, h, pix::Layout::Bgr24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.row(y) + 3 * x;
            const int r = int(127 + 120 * std::sin(x * 0.0013 + y * 0.0007));
            const int g = int(127 + 100 * std::cos(y * 0.0011) * std::sin(x * 0.0002));
            // The (x * 7 + y * 13) & 63 term adds a repeating 0..63 ramp, which puts fine detail
            // on top of the slow waves.
            const int b = ((x * 7 + y * 13) & 63) + int(96 + 60 * std::sin((x + y) * 0.0005));
            p[0] = uint8_t(std::min(b, 255)), p[1] = uint8_t(g), p[2] = uint8_t(r);
        }
    return img;
}

double seconds(const std::chrono::steady_clock::time_point& t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A failing command is reported, but its time is still returned, so its row prints anyway; the
// time includes starting the shell.
double timeCommand(const std::string& cmd) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    return seconds(t0);
}

// Returns -1 when the file cannot be opened, and that value then prints as the byte count.
long fileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

}  // namespace

int main() {
    const int w = 4000, h = 3000;
    const std::string dir = "/tmp/pixmarsh-bench-writers";
    std::system(("mkdir -p " + dir).c_str());
    pix::Image img = photo(w, h);

    // The same pixels as a PPM for ImageMagick.
    {
        // The rows are written with blue and red swapped, since PPM stores R, G, B.
        FILE* f = std::fopen((dir + "/in.ppm").c_str(), "wb");
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::vector<uint8_t> row(size_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            const uint8_t* p = img.row(y);
            for (int x = 0; x < w; ++x) row[3 * x] = p[3 * x + 2], row[3 * x + 1] = p[3 * x + 1], row[3 * x + 2] = p[3 * x];
            std::fwrite(row.data(), 1, row.size(), f);
        }
        std::fclose(f);
    }
    const std::string im = "/usr/bin/convert -limit thread 1 " + dir + "/in.ppm ";
    // Converting to null: reads the PPM and discards it, giving the read cost that ratio*
    // subtracts; like every figure here, it comes from a single run.
    const double readOnly = timeCommand(im + "null: 2>/dev/null");

    struct Job {
        const char* name;
        const char* file;
        int bits, samples;
        pix::PngFilterKind filter;
        std::string magick;
    };
    // ImageMagick filters every truecolour row with Sub whatever it is told,
    // so the PNG row is also timed with our Sub filter for a like-for-like figure.
    const std::string imPng = im + "-define png:compression-level=3 -define png:compression-filter=0 " + dir + "/im.png";
    // The GIF and BMP rows ask for 8 bits and 1 sample, the PNG rows for 8 bits and 3 samples;
    // both PNG rows write out.png and compare against the same ImageMagick command.
    const Job jobs[] = {
        {"GIF 256 colours", "out.gif", 8, 1, pix::PngFilterKind::None, im + "-colors 256 " + dir + "/im.gif"},
        {"BMP 8-bit RLE", "out.bmp", 8, 1, pix::PngFilterKind::None, im + "-colors 256 -type Palette -compress RLE BMP3:" + dir + "/im.bmp"},
        {"PNG level 3", "out.png", 8, 3, pix::PngFilterKind::None, imPng},
        {"PNG 3, Sub", "out.png", 8, 3, pix::PngFilterKind::Sub, imPng},
    };
    std::printf("12 MP (%d x %d); ImageMagick reading the PPM alone: %.2f s\n", w, h, readOnly);
    std::printf("%-16s %10s %12s %10s %12s %8s %8s\n", "format", "ours s", "ours bytes", "IM s", "IM bytes", "ratio", "ratio*");
    for (const Job& j : jobs) {
        // img is shared by every job, so each parameter is set again on each pass and no setting
        // from an earlier job carries over.
        img.params.bitsPerSample = j.bits;
        img.params.samplesPerPixel = j.samples;
        img.params.bmp.rle = 1;
        img.params.png.compressionLevel = 3;
        img.params.png.filter = j.filter;
        const auto t0 = std::chrono::steady_clock::now();
        pix::saveImage(img, dir + "/" + j.file);
        const double ours = seconds(t0);
        const double theirs = timeCommand(j.magick + " 2>/dev/null");
        // The ImageMagick output is the text after the last slash of its command:
        // BMP3:/tmp/pixmarsh-bench-writers/im.bmp gives im.bmp, dropping the BMP3: prefix.
        const std::string imFile = dir + "/" + std::string(j.magick.substr(j.magick.rfind('/') + 1));
        // With ours at 0.8 s, ImageMagick at 1.2 s and a 0.4 s read, ratio is 0.67 and ratio* is
        // 1.00.
        std::printf("%-16s %10.2f %12ld %10.2f %12ld %8.2f %8.2f\n", j.name, ours, fileSize(dir + "/" + j.file), theirs,
                    fileSize(imFile), ours / theirs, ours / (theirs - readOnly));
    }
    std::printf("ratio = ours / ImageMagick; ratio* = ours / (ImageMagick minus its PPM read)\n");
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
