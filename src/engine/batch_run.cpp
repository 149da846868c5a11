// runBatch: one pass over the job file list on N workers. Each file takes its
// road (file_road.cpp) to the place its plan (run_plan.cpp) gave it. Outputs
// take their place in job order and outcomes are reported in job order, so a
// run gives the same files and the same result whatever the number of workers.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "engine/batch_engine.h"
#include "engine/file_helpers.h"
#include "engine/file_road.h"
#include "engine/memory_budget.h"
#include "engine/picture_policy.h"
#include "engine/processed_record.h"
#include "engine/run_plan.h"
#include "engine/shared_photo.h"
#include "engine/steps.h"
#include "imageops/scaler.h"
#include "image/sink.h"

namespace pix {

namespace {

// The state one run shares between its workers and the reporting thread.
class Run : public RunGate {
public:
    Run(BatchEngine& engine, const std::vector<std::string>& files, std::vector<Plan> plans, bool keepGoing,
        const RoadRules& rules, unsigned workers, unsigned threads, uint64_t memoryLimit, bool secondRaster)
        : spare_(int(threads) - int(workers)),
          working_(workers),
          engine_(engine),
          files_(files),
          plans_(std::move(plans)),
          outcomes_(files.size()),
          done_(files.size(), false),
          keepGoing_(keepGoing),
          rules_(rules),
          budget_(memoryLimit),
          secondRaster_(secondRaster),
          upright_(turnsUpright(engine.profile())) {}

    // A worker's loop: takes the next file until none is left or the run ends.
    void work(Worker& worker);
    // On the calling thread: hands outcomes to the observer in job order and
    // polls it for a stop until the workers are done; joins them.
    RunResult report(BatchObserver* observer, std::vector<std::thread>& threads);

    // Files are committed in job order, none after a failure that ends the
    // run, and none when the input changed since it was read.
    CommitCheck commitCheck(size_t index, const std::string& input, const FileStamp& before) override;
    void cleanFolderOnce(const std::string& folder) override;
    void runWarning(const std::string& text) override;
    std::string outputPlaced(const std::string& input, const std::string& output) override;

private:
    SpareThreads spare_;  // threads asked for beyond the workers, and those of workers done

    bool shouldTakeMore() const { return !stopping_ && (keepGoing_ || failedAt_ == npos); }
    // What a file needs at its peak by its header: on the banded road only
    // its resized image is held.
    uint64_t fileMemory(const ImageProbe& probe) const {
        const EngineProfile& p = engine_.profile();
        // The upright turn of a tagged picture builds its result beside it too.
        const int orientation = upright_ ? probe.orientation : 1;
        const bool secondRaster = secondRaster_ || orientation != 1;
        if (probe.rowsInOrder && p.isSet(Key::ResizeMethod) && probe.width > 2 && probe.height > 2 &&
            probe.width <= INT32_MAX && probe.height <= INT32_MAX) {
            const int32_t W = int32_t(probe.width), H = int32_t(probe.height);
            try {
                const ResizePlan plan = resizePlan(p, W, H, orientation);
                TargetSize t;
                if (plan.resizes && resolveSizeRequest(W, H, plan.width, plan.height, t))
                    return bandedMemoryNeeded(probe, t.width, t.height, secondRaster);
            } catch (const std::exception&) {
                // A size that is no number fails the file on its road, with its message.
            }
        }
        return memoryNeeded(probe, secondRaster);
    }

    static constexpr size_t npos = size_t(-1);
    size_t working_;  // workers still taking files
    BatchEngine& engine_;
    const std::vector<std::string>& files_;
    std::vector<Plan> plans_;
    std::vector<FileOutcome> outcomes_;
    std::vector<bool> done_;
    const bool keepGoing_;
    const RoadRules rules_;
    MemoryBudget budget_;
    const bool secondRaster_;  // an operation makes a new image of the file's
    const bool upright_;       // tagged pictures are turned upright

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;          // the next file to start
    size_t doneBelow_ = 0;     // every file before this one is done
    size_t failedAt_ = npos;   // the first failing file, when failures end the run
    bool stopping_ = false;
    std::set<std::string> cleanedFolders_;
    std::vector<std::string> runWarnings_;
    std::map<std::string, std::string> placedBy_;  // output (normalised) -> the input it came from
};

void Run::work(Worker& worker) {
    worker.image = Image();
    worker.spare = &spare_;
    while (true) {
        size_t index;
        {
            std::lock_guard lock(mutex_);
            if (!shouldTakeMore() || next_ >= files_.size()) break;
            index = next_++;
        }
        // The file starts when what its header declares fits the budget.
        ImageProbe probe;
        const uint64_t need = probeImage(files_[index], probe) ? fileMemory(probe) : 0;
        FileOutcome out;
        if (budget_.admit(index, need)) {
            out = takeFileRoad(engine_, worker, index, files_[index], plans_[index], rules_, *this);
            // The raster goes with its file: the next file starts from a
            // fresh image, and the memory is free for the other workers.
            worker.image = Image();
            budget_.release(need);
        } else {
            out.input = files_[index];
            out.status = FileStatus::Failed;
            out.message = msgOverMemoryLimit(files_[index], probe, need, budget_.limit());
        }
        std::lock_guard lock(mutex_);
        if (out.status == FileStatus::Failed && !keepGoing_) failedAt_ = std::min(failedAt_, index);
        outcomes_[index] = std::move(out);
        done_[index] = true;
        while (doneBelow_ < files_.size() && done_[doneBelow_]) ++doneBelow_;
        changed_.notify_all();
    }
    worker.image = Image();
    worker.spare = nullptr;
    // This thread is free now: a photo still in work may borrow it.
    spare_.give();
    std::lock_guard lock(mutex_);
    --working_;
    changed_.notify_all();
}

CommitCheck Run::commitCheck(size_t index, const std::string& input, const FileStamp& before) {
    return [this, index, input, before] {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return doneBelow_ >= index || (failedAt_ < index); });
            if (failedAt_ < index) throw Abandoned{"the run ended at an earlier file"};
        }
        if (fileStamp(input) != before)
            throw Abandoned{"changed while it was processed; input kept for a later run"};
    };
}

void Run::cleanFolderOnce(const std::string& folder) {
    {
        std::lock_guard lock(mutex_);
        if (!cleanedFolders_.insert(folder).second) return;
    }
    removeOrphanedTempFiles(folder);
}

void Run::runWarning(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (std::find(runWarnings_.begin(), runWarnings_.end(), text) == runWarnings_.end()) runWarnings_.push_back(text);
}

std::string Run::outputPlaced(const std::string& input, const std::string& output) {
    std::lock_guard lock(mutex_);
    std::string& by = placedBy_[normalPath(output)];
    std::string earlier = by == input ? std::string() : by;
    by = input;
    return earlier;
}

RunResult Run::report(BatchObserver* observer, std::vector<std::thread>& threads) {
    RunResult result;
    result.totals.files = files_.size();
    result.files.resize(files_.size());
    for (size_t i = 0; i < files_.size(); ++i) result.files[i].input = files_[i];
    size_t reported = 0;
    while (true) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(50),
                          [&] { return (reported < files_.size() && done_[reported]) || working_ == 0; });
        if (observer && !stopping_) {
            lock.unlock();
            const bool stop = observer->stopRequested();
            lock.lock();
            if (stop) stopping_ = true;
        }
        // Outcomes after a failure that ends the run are not reported: none
        // of them was committed, and the files count as not tried.
        while (reported < files_.size() && done_[reported] && !result.endingFailure) {
            result.files[reported] = std::move(outcomes_[reported]);
            lock.unlock();
            if (result.files[reported].status == FileStatus::Failed && !keepGoing_) result.endingFailure = reported;
            result.count(reported);
            if (observer) observer->fileFinished(result, reported);
            lock.lock();
            ++reported;
        }
        if (working_ == 0 && (reported == files_.size() || result.endingFailure || !done_[reported])) break;
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = reported; i < files_.size(); ++i) {
        result.files[i] = FileOutcome{};
        result.files[i].input = files_[i];
        result.count(i);
    }
    std::lock_guard lock(mutex_);
    result.stoppedEarly = stopping_ && reported < files_.size() && !result.endingFailure;
    result.warnings = runWarnings_;
    return result;
}

// The threads a run may use: --jobs, or one per processor.
unsigned threadCount(unsigned asked) { return asked ? asked : std::max(1u, std::thread::hardware_concurrency()); }

unsigned workerCount(unsigned asked, size_t files) {
    return unsigned(std::max<size_t>(1, std::min<size_t>(threadCount(asked), files)));
}

// True when some file's output would be written over the file itself.
bool writesInPlace(const std::vector<std::string>& files, const std::vector<Plan>& plans) {
    for (size_t i = 0; i < files.size(); ++i)
        if (sameFile(files[i], plans[i].output)) return true;
    return false;
}

// Leaves out the files the record knows unchanged, counting them by why.
void leaveOutRecorded(const ProcessedRecord& record, std::vector<std::string>& files, std::vector<Plan>& plans,
                      RunTotals& counts) {
    size_t kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Known known = record.lookUp(files[i]);
        if (known == Known::Processed || known == Known::InPlace) ++counts.alreadyProcessed;
        if (known == Known::InPlace) ++counts.alreadyInPlace;
        if (known == Known::Failed) ++counts.knownFailures;
        if (known != Known::No) continue;
        if (kept != i) {
            files[kept] = std::move(files[i]);
            plans[kept] = std::move(plans[i]);
        }
        ++kept;
    }
    files.resize(kept);
    plans.resize(kept);
}

int settleSeconds(const EngineProfile& p, int fallback) {
    if (!p.isSet(Key::SettleSeconds)) return fallback;
    return std::max(0, p.number(Key::SettleSeconds, "0"));
}

}  // namespace

RunResult BatchEngine::runBatch(BatchObserver* observer) {
    const EngineProfile& p = profile_;
    const bool keepGoing = options_.keepGoing || p.isSet(Key::KeepGoing);
    const bool once = options_.processOnce || p.isSet(Key::ProcessOnce);
    RoadRules rules;
    rules.settleNs = int64_t(settleSeconds(p, options_.defaultSettleSeconds)) * 1000000000;

    std::vector<std::string> files = jobFiles_;
    std::vector<Plan> plans;
    plans.reserve(files.size());
    for (const std::string& f : files) plans.push_back(planFile(p, f));
    // The record is opened (or the run stops on it) before any file is touched.
    std::unique_ptr<ProcessedRecord> record;
    RunTotals leftOut;
    if (!options_.processedRecord.empty() && (once || writesInPlace(files, plans))) {
        record = std::make_unique<ProcessedRecord>(options_.processedRecord, p,
                                                   once ? RecordScope::Everything : RecordScope::InPlaceOnly,
                                                   files.size());
        leaveOutRecorded(*record, files, plans, leftOut);
    }
    rules.record = record.get();

    const unsigned n = workerCount(options_.jobs, files.size());
    const int64_t limitMiB = options_.memoryLimitMiB ? int64_t(options_.memoryLimitMiB) : p.number(Key::MemoryLimit, "0");
    const uint64_t memoryLimit = limitMiB > 0 ? uint64_t(limitMiB) * kMiB : defaultMemoryLimit();
    const bool secondRaster = !p.valueOf(Key::ResizeMethod, "").empty() || !p.valueOf(Key::Orientation, "").empty();
    Run run(*this, files, std::move(plans), keepGoing, rules, n, threadCount(options_.jobs), memoryLimit, secondRaster);
    std::vector<Worker> workers(n - 1);
    std::vector<std::thread> threads;
    RunResult result;
    try {
        threads.emplace_back([&] { run.work(first_); });
        for (Worker& w : workers) threads.emplace_back([&run, &w] { run.work(w); });
        result = run.report(observer, threads);
    } catch (...) {
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
        throw;
    }
    result.totals.alreadyProcessed = leftOut.alreadyProcessed;
    result.totals.alreadyInPlace = leftOut.alreadyInPlace;
    result.totals.knownFailures = leftOut.knownFailures;
    return result;
}

}  // namespace pix
