// Peak memory of pixmarsh-cli on small files that declare large images: each
// file alone on one worker, then four of them on two workers. The peak is the
// resident set high-water mark of the child process (getrusage through
// wait4), which counts touched pages of a mapped input too.
//
//   bench_memory [CLI [extra options...]]   (CLI: build/pixmarsh-cli)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/attack_files.h"

namespace fs = std::filesystem;

namespace {

struct Peak {
    long maxRssKiB = 0;
    int status = -1;
};

// Runs the command in a child with its output discarded; its peak and status.
Peak runChild(const std::vector<std::string>& args) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Peak peak;
    rusage usage{};
    int status = 0;
    if (wait4(pid, &status, 0, &usage) == pid) {
        peak.maxRssKiB = usage.ru_maxrss;
        peak.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return peak;
}

void writeProfile(const fs::path& path, const fs::path& in, const fs::path& out) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "imageformat=\"jpg\"\r\nquality=\"20\"\r\ndirectory=\"%s\"\r\nsavein=\"%s/\"\r\n", in.c_str(),
                 out.c_str());
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cli = fs::absolute(argc > 1 ? argv[1] : "build/pixmarsh-cli").string();
    std::vector<std::string> extra(argv + std::min(argc, 2), argv + argc);
    const fs::path root = fs::temp_directory_path() / ("bench_memory." + std::to_string(getpid()));
    fs::create_directories(root);

    struct Attack {
        const char* name;
        attack::Bytes bytes;
        uint64_t sparse = 0;
    };
    const std::vector<Attack> attacks = {
        {"zero-rows-1bit.png", attack::pngZeroRows(16384)},
        {"shared-strips.tif", attack::tiffSharedStrips(16384)},
        {"end-of-lines-rle.bmp", attack::bmpEndOfLines(32768, 8192)},
        {"no-clear-codes.gif", attack::gifWithoutClearCodes(16384)},
        {"low-rate.jp2", attack::j2kLowRate(9000, 64)},
        {"sparse-2GiB.jpg", {}, uint64_t(2) << 30},
    };
    std::printf("%-22s %12s %10s %s\n", "attack file", "bytes", "peak MiB", "exit");
    for (const Attack& a : attacks) {
        const fs::path in = root / a.name / "in", out = root / a.name / "out";
        fs::create_directories(in);
        const fs::path file = in / a.name;
        const bool made = a.sparse ? attack::makeSparse(file, a.sparse) : attack::save(file, a.bytes);
        if (!made) return 1;
        writeProfile(root / a.name / "p.ini", in, out);
        std::vector<std::string> args = {cli, "run", "--keep-going", "--jobs", "1", "--profile",
                                         (root / a.name / "p.ini").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Peak p = runChild(args);
        std::printf("%-22s %12llu %10.0f %d\n", a.name, (unsigned long long)fs::file_size(file),
                    p.maxRssKiB / 1024.0, p.status);
        std::fflush(stdout);
    }
    // Four of them in one folder on two workers.
    const fs::path in = root / "four/in", out = root / "four/out";
    fs::create_directories(in);
    uint64_t total = 0;
    for (size_t i = 0; i < 4; ++i) {
        attack::save(in / attacks[i].name, attacks[i].bytes);
        total += attacks[i].bytes.size();
    }
    writeProfile(root / "four/p.ini", in, out);
    std::vector<std::string> args = {cli, "run", "--keep-going", "--jobs", "2", "--profile",
                                     (root / "four/p.ini").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const Peak p = runChild(args);
    std::printf("%-22s %12llu %10.0f %d\n", "first four, --jobs 2", (unsigned long long)total, p.maxRssKiB / 1024.0,
                p.status);
    fs::remove_all(root);
    return 0;
}
