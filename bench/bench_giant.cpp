// Giant inputs fitted into 800 x 600 with Lanczos3 and saved as JPEG quality
// 85: pixmarsh-cli against `vips resize` at the same Lanczos3 scale (libvips
// decodes at full size too, and streams). Time and peak memory (largest
// resident set, from wait4) side by side, as ratios, in one run; then one
// 12 MP photo on one and on two workers.
//
// The inputs are made on the fly from a photograph of the mate-backgrounds
// package repeated across the canvas (so the data compress like a photo's),
// and kept in /tmp/pixmarsh-bench-giant for later runs:
//   16384 x 15000 and 20000 x 15000 baseline JPEG, 16384 x 15000 progressive
//   JPEG, 15000 x 15000 PNG, 30000 x 20000 tiled TIFF (deflate), and a
//   4000 x 3000 JPEG.
//
// Usage: bench_giant [rounds] [path to pixmarsh-cli]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;
using benchsupport::Measure;
using benchsupport::runCommand;
using benchsupport::shell;

namespace {

constexpr const char* kPhoto = "/usr/share/backgrounds/mate/nature/Garden.jpg";  // 2560 x 1600
const std::string kWork = "/tmp/pixmarsh-bench-giant";

struct Giant {
    const char* name;
    int width, height;
    const char* file;     // in its own folder under kWork
    const char* options;  // vips save options
};

const Giant kGiants[] = {
    {"16384x15000 baseline JPEG", 16384, 15000, "base16k.jpg", "[Q=85,strip]"},
    {"20000x15000 baseline JPEG", 20000, 15000, "base20k.jpg", "[Q=85,strip]"},
    {"16384x15000 progressive JPEG", 16384, 15000, "prog16k.jpg", "[Q=85,strip,interlace]"},
    {"15000x15000 PNG", 15000, 15000, "png15k.png", "[compression=6,strip]"},
    {"30000x20000 tiled TIFF", 30000, 20000, "tiff30k.tif", "[tile,tile-width=256,tile-height=256,compression=deflate,strip]"},
};

// The photograph repeated across a canvas of w x h, saved with options.
void makeInput(const std::string& path, int w, int h, const std::string& options) {
    if (fs::exists(path)) return;
    fs::create_directories(fs::path(path).parent_path());
    const std::string canvas = kWork + "/canvas.v";
    std::printf("making %s ...\n", path.c_str());
    std::fflush(stdout);
    shell("vips replicate " + std::string(kPhoto) + " " + canvas + " " + std::to_string(w / 2560 + 1) + " " +
          std::to_string(h / 1600 + 1));
    shell("vips crop " + canvas + " '" + path + options + "' 0 0 " + std::to_string(w) + " " + std::to_string(h));
    fs::remove(canvas);
}

// A profile that fits every file of folder into 800 x 600 with Lanczos3.
std::string profileFor(const std::string& folder, const std::string& pattern, const std::string& out) {
    const std::string path = folder + ".ini";
    std::ofstream(path) << "directory=\"" << folder << "\"\r\nsearchfor=\"" << pattern << "\"\r\n"
                        << "resizemethod=\"resizebypixel\"\r\nwidth=\"800\"\r\nheight=\"600\"\r\n"
                        << "keepdimensionratio=true\r\nresamplemethod=\"lanczos3\"\r\n"
                        << "imageformat=\"jpg\"\r\nquality=\"85\"\r\nsavein=\"" << out << "/\"\r\n";
    return path;
}

Measure best(int rounds, const std::vector<std::string>& argv, const std::string& outFolder) {
    Measure b;
    for (int r = 0; r < rounds; ++r) {
        fs::remove_all(outFolder);
        fs::create_directories(outFolder);
        const Measure m = runCommand(argv);
        b.seconds = std::min(b.seconds, m.seconds);
        b.cpuSeconds = std::min(b.cpuSeconds, m.cpuSeconds);
        b.peakKb = std::max(b.peakKb, m.peakKb);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const std::string cli = argc > 2 ? argv[2] : (fs::path(argv[0]).parent_path() / "../pixmarsh-cli").string();
    if (!fs::exists(cli)) {
        std::fprintf(stderr, "pixmarsh-cli not found at %s (give its path as the second argument)\n", cli.c_str());
        return 1;
    }
    if (!fs::exists(kPhoto)) {
        std::fprintf(stderr, "%s is missing: run scripts/setup.sh (package mate-backgrounds)\n", kPhoto);
        return 1;
    }
    const unsigned cores = std::max(1u, unsigned(::sysconf(_SC_NPROCESSORS_ONLN)));
    std::printf("giant inputs to 800 x 600, Lanczos3, JPEG quality 85; %d round(s); %u core(s)\n", rounds, cores);
    std::printf("%-30s %9s %9s %7s %10s %10s %7s  %s\n", "input", "ours s", "vips s", "time", "ours MiB", "vips MiB",
                "memory", "targets (memory <= 1.1, time <= 1.0)");
    bool allMet = true;
    for (const Giant& g : kGiants) {
        const std::string folder = kWork + "/" + fs::path(g.file).stem().string();
        const std::string input = folder + "/" + g.file;
        makeInput(input, g.width, g.height, g.options);
        const std::string out = kWork + "/out-" + fs::path(g.file).stem().string();
        const std::string profile = profileFor(folder, g.file, out);
        const Measure ours = best(rounds, {cli, "run", "--profile", profile, "--quiet"}, out);
        if (!fs::exists(out + "/" + fs::path(g.file).stem().string() + ".jpg")) {
            std::fprintf(stderr, "%s: pixmarsh-cli wrote no output\n", g.name);
            return 1;
        }
        // The scale of our shrink to fit: the smaller of the two ratios.
        const double scale = std::min(800.0 / g.width, 600.0 / g.height);
        char scaleText[32];
        std::snprintf(scaleText, sizeof scaleText, "%.9f", scale);
        const std::string vipsOut = kWork + "/out-vips";
        const Measure vips = best(rounds,
                                  {"vips", "resize", input, vipsOut + "/out.jpg[Q=85]", scaleText, "--kernel", "lanczos3"},
                                  vipsOut);
        const double time = ours.seconds / vips.seconds, memory = double(ours.peakKb) / double(vips.peakKb);
        const bool met = memory <= 1.1 && time <= 1.0;
        allMet &= met;
        std::printf("%-30s %9.2f %9.2f %7.2f %10.1f %10.1f %7.2f  %s\n", g.name, ours.seconds, vips.seconds, time,
                    double(ours.peakKb) / 1024, double(vips.peakKb) / 1024, memory, met ? "met" : "NOT met");
    }

    // One 12 MP photograph: one worker against two.
    const std::string folder = kWork + "/photo12";
    const std::string photo = folder + "/photo12.jpg";
    makeInput(photo, 4000, 3000, "[Q=92,strip]");
    const std::string out = kWork + "/out-photo12";
    const std::string profile = profileFor(folder, "photo12.jpg", out);
    // The two take turns, so that a busy spell of the machine falls on both.
    Measure one, two;
    for (int r = 0; r < std::max(rounds, 9); ++r) {
        const Measure a = best(1, {cli, "run", "--profile", profile, "--jobs", "1", "--quiet"}, out);
        const Measure b = best(1, {cli, "run", "--profile", profile, "--jobs", "2", "--quiet"}, out);
        one.seconds = std::min(one.seconds, a.seconds);
        two.seconds = std::min(two.seconds, b.seconds);
    }
    const double speedup = one.seconds / two.seconds;
    std::printf("12 MP photo: --jobs 1 %.3f s, --jobs 2 %.3f s: %.2fx (target at least 1.30: %s)\n", one.seconds,
                two.seconds, speedup, speedup >= 1.3 ? "met" : "NOT met");
    std::printf("giant inputs: %s\n", allMet ? "every target met" : "some targets NOT met");
    return 0;
}
