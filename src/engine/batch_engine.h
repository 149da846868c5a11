#pragma once
// The batch engine: the profile line list, the job file list and its workers,
// each with a working image and the last loaded resolution; the pipeline of
// one image (processImage) and the pass over the job files (runBatch).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_result.h"
#include "image/image.h"
#include "profile/engine_profile.h"

namespace pix {

// What a front end hears while a run works: progress, and whether to stop.
// Calls come from the thread that called runBatch, in job order, whatever
// the number of workers. What the run did is its result, not these calls.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // File `index` is finished: its outcome is soFar.files[index]; soFar's
    // totals count every file finished up to it.
    virtual void fileFinished(const RunResult& soFar, size_t index) { (void)soFar, (void)index; }
    // Polled while the run works: true starts no further file; files in hand
    // finish, but one whose earlier files never started is not placed.
    virtual bool stopRequested() { return false; }
};

// Who starts a run. An unattended run (watch, the window's timer) meets files
// still being copied in; a run a person starts (run, Test Now) is their moment.
enum class RunStart { OnDemand, Unattended };

// How long a file must rest before a run takes it, when the profile has no
// settleseconds line.
constexpr int defaultSettleSeconds(RunStart start) { return start == RunStart::Unattended ? 5 : 0; }

// How a front end runs the batch.
struct RunOptions {
    unsigned jobs = 1;              // workers; 0: one per online CPU
    int defaultSettleSeconds = 0;   // when the profile has no settleseconds line
    bool keepGoing = false;         // as the profile's keepgoing flag
    bool processOnce = false;       // as the profile's processonce flag
    // The processed-files record: with process-once every file, without it the
    // outputs written over their own input; "" keeps none.
    std::string processedRecord;
    uint64_t memoryLimitMiB = 0;    // the run's memory budget; 0: the profile's memorylimit, else the default
};

// The working state of one worker.
class SpareThreads;

struct Worker {
    Image image;
    int32_t lastLoadedDpi = 300;
    std::string skipReason;
    // Threads of the run that a photo may borrow (none outside a run).
    SpareThreads* spare = nullptr;
};

class BatchEngine {
public:
    EngineProfile& profile();
    const EngineProfile& profile() const;
    RunOptions& options();

    std::vector<std::string>& jobFiles();
    // The first worker's image and resolution (what processImage works on).
    Image& image();
    int32_t lastLoadedDpi() const;

    // Loads job file `index` into the first worker's image and applies the
    // profile's operations; false when no reader took it or it is too small.
    bool processImage(size_t index);
    // Why the last processImage returned false.
    const std::string& skipReason() const;

    // One pass over the job file list on the option's workers. Without
    // keepgoing the first failing file (in job order) ends the run; with it
    // every file is tried. A file's failure is an outcome of the result,
    // never an exception; only what keeps the run from starting throws.
    RunResult runBatch(BatchObserver* observer = nullptr);

    // The pipeline of one image in a worker.
    bool processImage(Worker& worker, const std::string& path);

private:
    EngineProfile profile_;
    RunOptions options_;
    std::vector<std::string> jobFiles_;
    Worker first_;
};

}  // namespace pix
