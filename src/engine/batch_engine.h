#pragma once
// The batch engine: the profile line list, the job file list and its workers,
// each with a working image and the last loaded resolution; the pipeline of
// one image (processImage) and the pass over the job files (runBatch).
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "profile/engine_profile.h"

namespace pix {

// What a front end hears about a run. All calls come from the thread that
// called runBatch, in job order, whatever the number of workers.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    virtual void fileStarted(size_t index, size_t count, const std::string& path) { (void)index, (void)count, (void)path; }
    virtual void fileSkipped(const std::string& path, const std::string& reason) { (void)path, (void)reason; }
    // road: "encoded", "copied" (unchanged input) or "kept input" (favour size chose the input)
    virtual void fileWritten(const std::string& input, const std::string& output, int64_t inSize, int64_t outSize,
                             const std::string& road) {
        (void)input, (void)output, (void)inSize, (void)outSize, (void)road;
    }
    virtual void fileNotWritten(const std::string& input, const std::string& output) { (void)input, (void)output; }
    // A file that failed in a run that goes on after failures; its input is untouched.
    virtual void fileFailed(const std::string& path, const std::string& message) { (void)path, (void)message; }
    // Something went wrong after the output was written (a delete that failed).
    virtual void fileWarning(const std::string& path, const std::string& message) { (void)path, (void)message; }
    // Polled while the run works: true starts no further file; files in hand finish.
    virtual bool stopRequested() { return false; }
};

// How a front end runs the batch.
struct RunOptions {
    unsigned jobs = 1;              // workers; 0: one per online CPU
    int defaultSettleSeconds = 0;   // when the profile has no settleseconds line
    bool keepGoing = false;         // as the profile's keepgoing flag
    bool processOnce = false;       // as the profile's processonce flag
    std::string processedRecord;    // where process-once keeps its record; "" keeps none
};

struct RunCounts {
    size_t files = 0;             // job files handed to the workers
    size_t written = 0, skipped = 0, failed = 0;
    size_t alreadyProcessed = 0;  // left out by process-once before the run
    bool stoppedEarly = false;    // a stop request ended the run before its last file
};

// The working state of one worker.
struct Worker {
    Image image;
    int32_t lastLoadedDpi = 300;
    std::string skipReason;
};

class BatchEngine {
public:
    EngineProfile& profile() { return profile_; }
    const EngineProfile& profile() const { return profile_; }
    RunOptions& options() { return options_; }

    std::vector<std::string>& jobFiles() { return jobFiles_; }
    // The first worker's image and resolution (what processImage works on).
    Image& image() { return first_.image; }
    int32_t lastLoadedDpi() const { return first_.lastLoadedDpi; }

    // Loads job file `index` into the first worker's image and applies the
    // profile's operations; false when no reader took it or it is too small.
    bool processImage(size_t index) { return processImage(first_, jobFiles_.at(index)); }
    // Why the last processImage returned false.
    const std::string& skipReason() const { return first_.skipReason; }

    // One pass over the job file list on the option's workers. Without
    // keepgoing the first failing file (in job order) ends the run and its
    // error propagates; with it every file is tried and a run with failures
    // ends by throwing an error that counts them.
    RunCounts runBatch(BatchObserver* observer = nullptr);

    // The pipeline of one image in a worker.
    bool processImage(Worker& worker, const std::string& path);

private:
    EngineProfile profile_;
    RunOptions options_;
    std::vector<std::string> jobFiles_;
    Worker first_;
};

}  // namespace pix
