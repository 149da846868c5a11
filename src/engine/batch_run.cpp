// runBatch: one pass over the job file list on N workers. Each file takes its
// road (file_road.cpp) to the place its plan (run_plan.cpp) gave it. Files
// start in the order of their schedule (file_schedule.h), but outputs take
// their place in job order and outcomes are reported in job order, so a run
// gives the same files and the same result whatever the number of workers.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "engine/batch_engine.h"
#include "engine/file_helpers.h"
#include "engine/file_road.h"
#include "engine/file_schedule.h"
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

// What a file needs at its peak by its header: on the banded road only its
// resized image is held.
uint64_t fileMemory(const EngineProfile& p, const ImageProbe& probe, bool upright, bool secondRasterAlways) {
    // The upright turn of a tagged picture builds its result beside it too.
    const int orientation = upright ? probe.orientation : 1;
    const bool secondRaster = secondRasterAlways || orientation != 1;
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

// A file's header and the file as it was when the header was read.
struct ReadAhead {
    ImageProbe probe;
    FileStamp stamp;
};

// The header of a file; one that cannot be read counts as nothing (its
// road says what is wrong with it).
ImageProbe headerOf(const std::string& path) {
    ImageProbe probe;
    if (!probeImage(path, probe)) probe = ImageProbe{};
    return probe;
}

// The headers of all files, read on `threads` threads: what a run needs to
// start its files largest first.
std::vector<ReadAhead> probeAll(const std::vector<std::string>& files, unsigned threads) {
    std::vector<ReadAhead> headers(files.size());
    std::atomic<size_t> next{0};
    auto probeSome = [&] {
        for (size_t i; (i = next++) < files.size();) {
            headers[i].stamp = fileStamp(files[i]);
            headers[i].probe = headerOf(files[i]);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(probeSome);
    probeSome();
    for (std::thread& t : pool) t.join();
    return headers;
}

// How deep a worker whose file waits for earlier files goes on taking earlier
// files in their turn; beyond it, it takes only the earliest unfinished file,
// which never waits.
constexpr size_t kMaxNesting = 3;
// A worker whose file waits with no earlier file to take gives its processor
// to a new worker, up to this many per worker asked for; each holds a waiting
// file's memory (within the run's budget) and an idle thread.
constexpr size_t kStandInsPerWorker = 4;

// The state one run shares between its workers and the reporting thread.
class Run : public RunGate {
public:
    // With more than one worker, ahead holds every file's header as the run
    // began: files start largest first and within the memory limit. With one,
    // ahead is empty: the files start in job order.
    Run(BatchEngine& engine, const std::vector<std::string>& files, std::vector<Plan> plans, bool keepGoing,
        const RoadRules& rules, unsigned workers, unsigned threads, uint64_t memoryLimit, bool secondRaster,
        std::vector<ReadAhead> ahead)
        : spare_(int(threads) - int(workers)),
          working_(workers),
          slots_(workers),
          active_(workers),
          engine_(engine),
          files_(files),
          plans_(std::move(plans)),
          outcomes_(files.size()),
          nesting_(files.size(), 0),
          keepGoing_(keepGoing),
          rules_(rules),
          memoryLimit_(memoryLimit),
          secondRaster_(secondRaster),
          upright_(turnsUpright(engine.profile())),
          ahead_(std::move(ahead)),
          schedule_(needsOf(ahead_, files.size()), pixelsOf(ahead_, files.size()), memoryLimit) {}

    ~Run() {
        for (std::thread& t : standIns_)
            if (t.joinable()) t.join();
    }

    // A worker's loop: takes the next file until none is left or the run ends.
    // A stand-in's processor belongs to the worker it stands in for.
    void work(Worker& worker, bool standIn = false);
    // On the calling thread: hands outcomes to the observer in job order and
    // polls it for a stop until the workers are done; joins them.
    RunResult report(BatchObserver* observer, std::vector<std::thread>& threads);

    // Files are committed in job order, none after a failure that ends the
    // run, none left behind by a stop, and none when the input changed since
    // it was read.
    CommitCheck commitCheck(size_t index, const std::string& input, const FileStamp& before) override;
    void cleanFolderOnce(const std::string& folder) override;
    void runWarning(const std::string& text) override;
    std::string outputPlaced(const std::string& input, const std::string& output) override;

private:
    SpareThreads spare_;  // threads asked for beyond the workers, and those of workers done

    std::vector<uint64_t> needsOf(const std::vector<ReadAhead>& ahead, size_t n) const {
        std::vector<uint64_t> needs(n, 0);
        for (size_t i = 0; i < ahead.size(); ++i)
            needs[i] = fileMemory(engine_.profile(), ahead[i].probe, upright_, secondRaster_);
        return needs;
    }
    static std::vector<uint64_t> pixelsOf(const std::vector<ReadAhead>& ahead, size_t n) {
        std::vector<uint64_t> pixels(n, 0);
        for (size_t i = 0; i < ahead.size(); ++i) {
            const ImageProbe& p = ahead[i].probe;
            pixels[i] = uint64_t(std::max<int64_t>(p.width, 0)) * uint64_t(std::max<int64_t>(p.height, 0));
        }
        return pixels;
    }
    // Files before this one may still start: none after a failure that ends
    // the run, none once the run is stopped.
    size_t takeBound() const {
        if (stopping_) return 0;
        return keepGoing_ ? files_.size() : std::min(failedAt_, files_.size());
    }
    // Takes file `index` down its road and records its outcome.
    void runFile(Worker& worker, size_t index);
    FileOutcome road(Worker& worker, size_t index);
    // Until the files before `index` are done, or it must not be committed,
    // the worker of file `index` takes earlier files in their turn, or gives
    // its processor to a stand-in while it waits.
    void waitForEarlierFiles(std::unique_lock<std::mutex>& lock, size_t index);
    // Starts a worker in the place of one that waits, when files are left to start.
    void startStandIn();

    static constexpr size_t npos = size_t(-1);
    size_t working_;  // workers still taking files, stand-ins included
    const size_t slots_;  // workers asked for: how many work at once
    size_t active_;       // workers not waiting for earlier files
    BatchEngine& engine_;
    const std::vector<std::string>& files_;
    std::vector<Plan> plans_;
    std::vector<FileOutcome> outcomes_;
    std::vector<size_t> nesting_;  // how many waiting files lie beneath a file on its worker
    const bool keepGoing_;
    const RoadRules rules_;
    const uint64_t memoryLimit_;
    const bool secondRaster_;  // an operation makes a new image of the file's
    const bool upright_;       // tagged pictures are turned upright
    const std::vector<ReadAhead> ahead_;  // the headers the schedule knows (none with one worker)

    std::mutex mutex_;
    std::condition_variable changed_;
    FileSchedule schedule_;
    size_t failedAt_ = npos;   // the first failing file, when failures end the run
    bool stopping_ = false;
    size_t stoppedAt_ = npos;  // the earliest file not started when the run was stopped
    std::set<std::string> cleanedFolders_;
    std::vector<std::string> runWarnings_;
    std::map<std::string, std::string> placedBy_;  // output (normalised) -> the input it came from
    std::vector<std::thread> standIns_;
};

void Run::work(Worker& worker, bool standIn) {
    worker.image = Image();
    worker.spare = &spare_;
    bool holdsSlot = true;
    {
        std::unique_lock lock(mutex_);
        while (schedule_.firstUnstarted() < takeBound()) {
            // A worker that waited is back at work: one too many now leaves.
            if (active_ > slots_) {
                holdsSlot = false;
                --active_;
                break;
            }
            const std::optional<size_t> index = schedule_.start(takeBound(), false);
            if (!index) {
                changed_.wait(lock);
                continue;
            }
            lock.unlock();
            runFile(worker, *index);
            lock.lock();
        }
        if (holdsSlot) --active_;
    }
    worker.image = Image();
    worker.spare = nullptr;
    // This processor is free now: a photo still to start may borrow it.
    if (holdsSlot && !standIn) spare_.give();
    std::lock_guard lock(mutex_);
    --working_;
    changed_.notify_all();
}

void Run::startStandIn() {
    if (active_ >= slots_ || schedule_.firstUnstarted() >= takeBound() ||
        standIns_.size() >= kStandInsPerWorker * slots_)
        return;
    ++active_;
    ++working_;
    try {
        standIns_.emplace_back([this] {
            Worker worker;
            work(worker, true);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the waiting worker's processor stays idle.
        --active_;
        --working_;
    }
}

FileOutcome Run::road(Worker& worker, size_t index) {
    // What the header declares as the file starts must fit what the schedule
    // holds for it: the header read ahead serves while the file is unchanged.
    const bool readAhead = !ahead_.empty();
    const ImageProbe probe = readAhead && fileStamp(files_[index]) == ahead_[index].stamp ? ahead_[index].probe
                                                                                        : headerOf(files_[index]);
    const uint64_t need = fileMemory(engine_.profile(), probe, upright_, secondRaster_);
    FileOutcome out;
    out.input = files_[index];
    if (need > memoryLimit_) {
        out.status = FileStatus::Failed;
        out.message = msgOverMemoryLimit(files_[index], probe, need, memoryLimit_);
        return out;
    }
    if (readAhead && need > schedule_.holds(index)) {
        out.status = FileStatus::Skipped;
        out.message = "changed since the run began; left for a later run";
        return out;
    }
    out = takeFileRoad(engine_, worker, index, files_[index], plans_[index], rules_, *this);
    // The raster goes with its file: the next file starts from a fresh
    // image, and the memory is free for the other workers.
    worker.image = Image();
    return out;
}

void Run::runFile(Worker& worker, size_t index) {
    FileOutcome out = road(worker, index);
    std::lock_guard lock(mutex_);
    if (out.status == FileStatus::Failed && !keepGoing_) failedAt_ = std::min(failedAt_, index);
    outcomes_[index] = std::move(out);
    schedule_.finish(index);
    changed_.notify_all();
}

void Run::waitForEarlierFiles(std::unique_lock<std::mutex>& lock, size_t index) {
    bool waiting = false;
    while (schedule_.finishedBelow() < index && failedAt_ >= index && !(stopping_ && index > stoppedAt_)) {
        const std::optional<size_t> earlier =
            schedule_.start(std::min(index, takeBound()), nesting_[index] >= kMaxNesting);
        if (!earlier) {
            if (!waiting) {
                waiting = true;
                --active_;
                startStandIn();
            }
            changed_.wait(lock);
            continue;
        }
        if (waiting) {
            waiting = false;
            ++active_;
        }
        nesting_[*earlier] = nesting_[index] + 1;
        lock.unlock();
        Worker helper;
        helper.spare = &spare_;
        runFile(helper, *earlier);
        lock.lock();
    }
    if (waiting) ++active_;
}

CommitCheck Run::commitCheck(size_t index, const std::string& input, const FileStamp& before) {
    return [this, index, input, before] {
        {
            std::unique_lock lock(mutex_);
            waitForEarlierFiles(lock, index);
            if (failedAt_ < index) throw Abandoned{"the run ended at an earlier file"};
            if (schedule_.finishedBelow() < index) throw Abandoned{"the run was stopped before the files ahead of it"};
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
                          [&] { return (reported < files_.size() && schedule_.finished(reported)) || working_ == 0; });
        if (observer && !stopping_) {
            lock.unlock();
            const bool stop = observer->stopRequested();
            lock.lock();
            if (stop) {
                // No file starts now; a file in hand that the files not
                // started come before is not committed.
                stopping_ = true;
                stoppedAt_ = schedule_.firstUnstarted();
                changed_.notify_all();
            }
        }
        // Outcomes after a failure that ends the run are not reported: none
        // of them was committed, and the files count as not tried.
        while (reported < files_.size() && schedule_.finished(reported) && !result.endingFailure) {
            result.files[reported] = std::move(outcomes_[reported]);
            lock.unlock();
            if (result.files[reported].status == FileStatus::Failed && !keepGoing_) result.endingFailure = reported;
            result.count(reported);
            if (observer) observer->fileFinished(result, reported);
            lock.lock();
            ++reported;
        }
        if (working_ == 0 && (reported == files_.size() || result.endingFailure || !schedule_.finished(reported))) break;
    }
    for (std::thread& t : threads) t.join();
    // Stand-ins start only while a worker works, and every worker is done.
    for (std::thread& t : standIns_) t.join();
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
    // One worker takes the files in job order; more start them largest first.
    std::vector<ReadAhead> ahead = n > 1 ? probeAll(files, n) : std::vector<ReadAhead>();
    Run run(*this, files, std::move(plans), keepGoing, rules, n, threadCount(options_.jobs), memoryLimit, secondRaster,
            std::move(ahead));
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
