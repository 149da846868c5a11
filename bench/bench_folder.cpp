// The folder road over real photographs: every JPEG of a folder fitted into
// 800 x 600 with Lanczos3 and saved as JPEG quality 85, by
//   pixmarsh-cli run --jobs 1, and with the default jobs (one per CPU);
//   vipsthumbnail -s 800x600 (libvips, its own threads);
//   mogrify -limit thread 1 -filter Lanczos -resize 800x600 -quality 85.
// All four run in the same rounds, one after the other, so that the ratios
// compare the same load of a shared machine; each figure is the best of the
// rounds, with the peak memory (largest resident set) of the command.
//
// The default folder is made from the photographs of the mate-backgrounds
// package: each one as a baseline and as a progressive copy (jpegtran).
//
// Usage: bench_folder [rounds] [photo folder] [path to pixmarsh-cli]
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

constexpr const char* kPhotoSource = "/usr/share/backgrounds/mate/nature";

std::vector<std::string> jpegsIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".jpg") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Each photograph of the package as a baseline and as a progressive JPEG,
// with the same coefficients (jpegtran changes only the scan layout).
void makePhotoFolder(const std::string& folder) {
    if (!fs::exists(kPhotoSource)) {
        std::fprintf(stderr, "%s is missing: run scripts/setup.sh (package mate-backgrounds)\n", kPhotoSource);
        std::exit(1);
    }
    fs::create_directories(folder);
    for (const std::string& photo : jpegsIn(kPhotoSource)) {
        const std::string stem = fs::path(photo).stem().string();
        shell("jpegtran -copy all -outfile '" + folder + "/" + stem + "-baseline.jpg' '" + photo + "'");
        shell("jpegtran -copy all -progressive -outfile '" + folder + "/" + stem + "-progressive.jpg' '" + photo +
              "'");
    }
}

size_t filesIn(const std::string& folder) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file();
    return n;
}

struct Tool {
    std::string name;
    std::vector<std::string> argv;
    std::string outFolder;
    Measure best;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string work = "/tmp/pixmarsh-bench-folder";
    std::string photos = argc > 2 ? argv[2] : work + "/photos";
    const std::string cli = argc > 3 ? argv[3] : (fs::path(argv[0]).parent_path() / "../pixmarsh-cli").string();
    if (!fs::exists(cli)) {
        std::fprintf(stderr, "pixmarsh-cli not found at %s (give its path as the third argument)\n", cli.c_str());
        return 1;
    }
    if (argc <= 2 && !fs::exists(photos)) makePhotoFolder(photos);
    photos = fs::absolute(photos).string();
    const std::vector<std::string> files = jpegsIn(photos);
    if (files.empty()) {
        std::fprintf(stderr, "no .jpg files in %s\n", photos.c_str());
        return 1;
    }

    const std::string profile = work + "/folder-road.ini";
    fs::create_directories(work);
    std::ofstream(profile) << "directory=\"" << photos << "\"\r\nsearchfor=\"*.jpg\"\r\n"
                           << "resizemethod=\"resizebypixel\"\r\nwidth=\"800\"\r\nheight=\"600\"\r\n"
                           << "keepdimensionratio=true\r\nresamplemethod=\"lanczos3\"\r\n"
                           << "imageformat=\"jpg\"\r\nquality=\"85\"\r\nsavein=\"" << work << "/out-pixmarsh/\"\r\n";

    const unsigned cores = std::max(1u, unsigned(::sysconf(_SC_NPROCESSORS_ONLN)));
    std::vector<Tool> tools;
    tools.push_back({"pixmarsh-cli --jobs 1", {cli, "run", "--profile", profile, "--jobs", "1", "--quiet"},
                     work + "/out-pixmarsh", {}});
    tools.push_back({"pixmarsh-cli (jobs " + std::to_string(cores) + ")", {cli, "run", "--profile", profile, "--quiet"},
                     work + "/out-pixmarsh", {}});
    Tool vips{"vipsthumbnail", {"vipsthumbnail", "-s", "800x600", "-o", work + "/out-vips/%s.jpg[Q=85]"},
              work + "/out-vips", {}};
    vips.argv.insert(vips.argv.end(), files.begin(), files.end());
    tools.push_back(vips);
    Tool mogrify{"mogrify -limit thread 1",
                 {"mogrify", "-limit", "thread", "1", "-path", work + "/out-mogrify", "-filter", "Lanczos", "-resize",
                  "800x600", "-quality", "85"},
                 work + "/out-mogrify", {}};
    mogrify.argv.insert(mogrify.argv.end(), files.begin(), files.end());
    tools.push_back(mogrify);

    double megapixels = 0;
    int progressive = 0;
    for (const std::string& f : files) {
        FILE* p = ::popen(("identify -format '%w %h %[interlace]' '" + f + "'").c_str(), "r");
        int w = 0, h = 0;
        char interlace[32] = {};
        if (p && std::fscanf(p, "%d %d %31s", &w, &h, interlace) >= 2) megapixels += double(w) * h / 1e6;
        progressive += std::string(interlace) == "JPEG";
        if (p) ::pclose(p);
    }
    std::printf("folder %s: %zu JPEGs (%d progressive), %.1f megapixels; %d round(s); %u core(s)\n", photos.c_str(),
                files.size(), progressive, megapixels, rounds, cores);

    for (int r = 0; r < rounds; ++r) {
        for (Tool& t : tools) {
            fs::remove_all(t.outFolder);
            fs::create_directories(t.outFolder);
            const Measure m = runCommand(t.argv);
            t.best.seconds = std::min(t.best.seconds, m.seconds);
            t.best.cpuSeconds = std::min(t.best.cpuSeconds, m.cpuSeconds);
            t.best.peakKb = std::max(t.best.peakKb, m.peakKb);
            if (filesIn(t.outFolder) != files.size()) {
                std::fprintf(stderr, "%s wrote %zu files, not %zu\n", t.name.c_str(), filesIn(t.outFolder),
                             files.size());
                return 1;
            }
        }
    }

    const Measure vipsBest = tools[2].best, magick = tools[3].best;
    std::printf("%-28s %8s %8s %9s %8s %9s %8s\n", "command", "wall s", "/ vips", "/ mogrify", "cpu s", "cpu/mogr",
                "peak MB");
    for (const Tool& t : tools)
        std::printf("%-28s %8.3f %8.2f %9.2f %8.3f %9.2f %8.1f\n", t.name.c_str(), t.best.seconds,
                    t.best.seconds / vipsBest.seconds, t.best.seconds / magick.seconds, t.best.cpuSeconds,
                    t.best.cpuSeconds / magick.cpuSeconds, double(t.best.peakKb) / 1024);
    const double ours = tools[1].best.seconds;
    std::printf("default jobs, wall clock: %.2f of vipsthumbnail's time (target at most %.3f), %.2f of mogrify's "
                "(target at most %.3f)\n",
                ours / vipsBest.seconds, 1 / 1.8, ours / magick.seconds, 1 / 5.0);
    return 0;
}
