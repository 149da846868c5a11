// TIFF LZW write time of a 12 MP photo-like image against ImageMagick's LZW
// TIFF writer on the same pixels, in the same run. ImageMagick's figure
// includes reading the PPM; its uncompressed write is timed too so the
// read and the LZW part can be told apart.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "image/image.h"
#include "writers/writers.h"

#include "bench_support.h"

using benchsupport::bestOf;
using benchsupport::shell;
using benchsupport::writePpm;

namespace {

// Builds the same photo-like pixels on every run, in B, G, R byte order: smooth waves plus grain
// from a Mersenne Twister seeded with 7.
pix::Image photo(int w, int h) {
    pix::Image img;
    img.allocate(w, h, pix::Layout::Bgr24);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = img.row(y);
        for (int x = 0; x < w; ++x) {
            // rng() % 9 gives 0..8, so the grain is -4..4, and the three channels of a pixel share
            // it.
            const int noise = int(rng() % 9) - 4;  // sensor-like grain
            const int r = int(127 + 110 * std::sin(x * 0.0031 + y * 0.0017)) + noise;
            const int g = int(120 + 90 * std::cos(y * 0.0023) * std::sin(x * 0.0009)) + noise;
            // The checker term adds 0 or 30 in alternating 40 x 40 squares, which puts hard edges
            // among the smooth waves.
            const int b = int(100 + 80 * std::sin((x + y) * 0.0012)) + ((x / 40 + y / 40) % 2) * 30 + noise;
            p[3 * x] = uint8_t(std::clamp(b, 0, 255));
            p[3 * x + 1] = uint8_t(std::clamp(g, 0, 255));
            p[3 * x + 2] = uint8_t(std::clamp(r, 0, 255));
        }
    }
    return img;
}



uint64_t fileSize(const std::string& path) { return std::filesystem::file_size(path); }

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string dir = std::filesystem::temp_directory_path() / "pixmarsh-bench-tiff";
    std::filesystem::create_directories(dir);
    pix::Image img = photo(4000, 3000);
    // LZW is set before the PPM is written, but the PPM holds only the header and pixels.
    img.params.tiff.compression = pix::kTiffLzw;
    const std::string ppm = dir + "/in.ppm", ours = dir + "/ours.tif", magick = dir + "/magick.tif",
                      magickNone = dir + "/magick-none.tif";
    // The same pixels, turned to R, G, B order, for ImageMagick to read.
    writePpm(img, ppm);

    const double tOurs = bestOf(reps, [&] { pix::saveImage(img, ours); });
    // Each ImageMagick run starts a process and reads the PPM again, on one thread.
    const std::string convert = "/usr/bin/convert -limit thread 1 '" + ppm + "' ";
    const double tMagick = bestOf(reps, [&] {
        if (std::system((convert + "-compress LZW '" + magick + "'").c_str()) != 0) std::puts("convert failed");
    });
    // The uncompressed write gives the read-and-write cost without LZW, which is subtracted below.
    const double tMagickNone = bestOf(reps, [&] {
        if (std::system((convert + "-compress None '" + magickNone + "'").c_str()) != 0) std::puts("convert failed");
    });

    std::printf("12 MP photo (4000 x 3000), TIFF LZW, best of %d\n", reps);
    std::printf("  pixmarsh writeTiff (LZW + predictor): %.3f s, %llu bytes\n", tOurs,
                (unsigned long long)fileSize(ours));
    std::printf("  ImageMagick convert ppm -> LZW tif:  %.3f s, %llu bytes\n", tMagick,
                (unsigned long long)fileSize(magick));
    std::printf("  ImageMagick convert ppm -> raw tif:  %.3f s (read + uncompressed write)\n", tMagickNone);
    // The second ratio divides by tMagick minus tMagickNone, floored at 1e-9: with 0.30 s ours,
    // 0.50 s LZW and 0.20 s raw it prints 0.60 and 1.00.
    std::printf("  ratio ours / ImageMagick LZW: %.2f; ours / ImageMagick LZW part only: %.2f\n", tOurs / tMagick,
                tOurs / std::max(1e-9, tMagick - tMagickNone));
    // The sizes are read above, before the folder with all outputs is removed.
    std::filesystem::remove_all(dir);
    return 0;
}
