#pragma once
// scanAndRun, the scan-and-run behind a timer tick, Test Now and the command
// line: reload the default profile, scan, filter, run the batch. It knows no
// timer and no window: what a front end does around a run is its own code.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/batch_engine.h"

namespace pix {

// Which files a run takes: the scan's, or a list given instead; and, to split
// one job over several processes or machines, only those of one shard.
struct JobSource {
    const std::vector<std::string>* files = nullptr;  // given files; nullptr: scan the profile's folder
    uint32_t shard = 0, shards = 1;                    // keep the files of shard `shard` of `shards`
    // The profile's lines when the caller has read them (and perhaps set
    // some for this run); nullptr: the profile file is loaded.
    const std::vector<std::string>* profileLines = nullptr;
    // Called with the loaded profile and the job files just before the run;
    // returning false cancels the run (its result is then empty).
    std::function<bool(const EngineProfile&, const std::vector<std::string>&)> beforeRun;
};

// True when path belongs to shard k of n: a hash of the path's text that is
// the same on every machine, modulo n.
bool inShard(const std::string& path, uint32_t k, uint32_t n);

// profilePath: the default profile; exeFolder: scanned when the profile names
// no directory. A folder to scan that is not there (or a directory line
// naming none) throws: nothing would be found, and a run must not look as if
// it had looked; recursive: taken by the caller from its own line list. The
// engine's run options (workers, settle time, ...) are the caller's. The
// files found are the result's files and those left out as already processed.
RunResult scanAndRun(BatchEngine& engine, const std::string& profilePath, const std::string& exeFolder,
                     bool recursive, BatchObserver* observer = nullptr, const JobSource& source = {});

}  // namespace pix
