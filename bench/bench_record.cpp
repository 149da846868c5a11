// Start-up of the processed-files record with many entries: a folder of N
// small files, each recorded once, then the time to open the record and the
// time to look up every file, as a process-once run does before its first
// file. Each figure is the best of the rounds.
//
// Usage: bench_record [entries] [rounds]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/processed_record.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int entries = argc > 1 ? std::atoi(argv[1]) : 60000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const fs::path root = fs::temp_directory_path() / ("bench_record_" + std::to_string(::getpid()));
    fs::create_directories(root / "files");
    std::vector<std::string> files;
    files.reserve(size_t(entries));
    for (int i = 0; i < entries; ++i) {
        files.push_back((root / "files" / ("photo_" + std::to_string(i) + ".jpg")).string());
        const int fd = ::open(files.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, "x", 1) != 1) return 1;
        ::close(fd);
    }
    const std::string record = (root / "state" / "processed.txt").string();
    auto openRecord = [&] { return pix::ProcessedRecord(record, 42, 0, pix::RecordScope::Everything, files.size()); };
    {
        pix::ProcessedRecord r = openRecord();
        for (const std::string& f : files) r.addProcessed(f);
    }
    size_t done = 0;
    const double open = benchsupport::bestOf(rounds, [&] { openRecord(); });
    const double openAndLookUp = benchsupport::bestOf(rounds, [&] {
        pix::ProcessedRecord r = openRecord();
        done = 0;
        for (const std::string& f : files) done += r.lookUp(f) == pix::Known::Processed;
    });
    std::printf("%d entries, record %lld bytes: open %.3f s, open and look up every file %.3f s (%zu known)\n",
                entries, static_cast<long long>(fs::file_size(record)), open, openAndLookUp, done);
    fs::remove_all(root);
    return done == size_t(entries) ? 0 : 1;
}
