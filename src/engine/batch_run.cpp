// runBatch: one pass over the job file list on N workers. For each file: the
// checks that keep a user's file safe (regular file, at rest, no collision),
// the pipeline, the output's name and folder, the copy to a second folder,
// the encoding settings, one of three write roads, redating and deletion of
// the input. Outputs take their place in job order, so a run gives the same
// files and the same report whatever the number of workers.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include <unistd.h>

#include "engine/batch_engine.h"
#include "engine/encoding_settings.h"
#include "engine/file_helpers.h"
#include "engine/output_naming.h"
#include "engine/processed_record.h"
#include "image/error.h"
#include "profile/text.h"
#include "writers/writers.h"

namespace pix {

namespace {

bool isDepthValue(const std::string& v) { return v == "1" || v == "4" || v == "8" || v == "24"; }

// Nothing is asked of the pixels: the output may be the input's bytes.
bool nothingAskedOfPixels(const EngineProfile& p) {
    for (Key key : {Key::ResizeMethod, Key::Orientation, Key::Brightness, Key::Contrast, Key::TextCaption})
        if (!p.valueOf(key, "").empty()) return false;
    return !p.isTrueTrimmed(Key::Grayscale) && !p.isTrueTrimmed(Key::Negative) &&
           !isDepthValue(trimBlank(p.valueOf(Key::ColorDepth, "")));
}

// A path as a key for "the same file": absolute, without "." parts and
// doubled separators. Files not yet written have no inode to compare.
std::string pathKey(const std::string& path) {
    std::string abs = path;
    if (abs.empty() || abs[0] != '/') {
        char buf[4096];
        if (::getcwd(buf, sizeof buf)) abs = std::string(buf) + "/" + abs;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= abs.size()) {
        const size_t slash = std::min(abs.find('/', start), abs.size());
        const std::string part = abs.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string key;
    for (const std::string& part : parts) key += "/" + part;
    return key;
}

// Where a file's output and the copy of its input go, decided before any
// file is processed so that collisions are judged in job order.
struct Plan {
    std::string folder, name, output;  // output = folder + name
    std::string copyFolder, copy;      // the moveoriginalto copy, when asked
    std::string collidesWith;          // the input whose file this one would overwrite
};

Plan planFile(const EngineProfile& p, const std::string& path) {
    Plan plan;
    PathParts parts = splitPath(path);
    const std::string moveTo = p.valueOf(Key::MoveOriginalTo, "");
    if (!moveTo.empty()) {
        plan.copyFolder = sourceDirectoryRule(folderText(moveTo), parts.folder);
        plan.copy = plan.copyFolder + parts.name;
    }
    const std::string newname = p.valueOf(Key::NewName, "");
    if (isNonBlank(newname)) applyNewName(newname, parts);
    const std::string extension = outputExtension(p.valueOf(Key::ImageFormat, ""), parts.extension);
    std::string folder = sourceDirectoryRule(folderText(p.valueOf(Key::SaveIn, "")), parts.folder);
    if (!isNonBlank(folder)) folder = parts.folder;
    plan.name = p.valueOf(Key::Prefix, "") + parts.stem + p.valueOf(Key::Suffix, "") + extension;
    if (lowerAscii(folder).find("[subfolders]") != std::string::npos)
        folder = expandSubfolders(folder, parts.folder, p.valueOf(Key::Directory, "").size());
    if (folder.empty() || folder.back() != '/') folder += '/';
    plan.folder = folder;
    plan.output = folder + plan.name;
    return plan;
}

// With deleteoriginal, a file another input of the run owns (its input, its
// output or its copy) is never overwritten: the later file is left for a
// later run with its input in place.
void judgeCollisions(std::vector<Plan>& plans, const std::vector<std::string>& inputs) {
    std::unordered_map<std::string, size_t> owner;
    for (size_t i = 0; i < inputs.size(); ++i) owner.emplace(pathKey(inputs[i]), i);
    for (size_t i = 0; i < plans.size(); ++i) {
        std::vector<std::string> wanted{pathKey(plans[i].output)};
        if (!plans[i].copy.empty()) wanted.push_back(pathKey(plans[i].copy));
        for (const std::string& key : wanted) {
            const auto it = owner.find(key);
            if (it != owner.end() && it->second != i) {
                plans[i].collidesWith = inputs[it->second];
                break;
            }
        }
        if (plans[i].collidesWith.empty())
            for (const std::string& key : wanted) owner.emplace(key, i);
    }
}

// Thrown by a commit check: the file's output is not put in place.
struct Abandoned {
    std::string reason;
};

enum class Status { Written, NotWritten, Skipped, Failed };

struct Outcome {
    Status status = Status::Skipped;
    std::string output, road, reason;
    int64_t inSize = -1, outSize = -1;
    std::exception_ptr error;
    std::vector<std::string> warnings;
};

// The state one run shares between its workers and the reporting thread.
class Run {
public:
    Run(BatchEngine& engine, const std::vector<std::string>& files, std::vector<Plan> plans, bool keepGoing,
        int settleSeconds, ProcessedRecord* record, unsigned workers)
        : working_(workers),
          engine_(engine),
          files_(files),
          plans_(std::move(plans)),
          outcomes_(files.size()),
          done_(files.size(), false),
          keepGoing_(keepGoing),
          settleNs_(int64_t(settleSeconds) * 1000000000),
          record_(record) {}

    void work(Worker& worker);
    RunCounts report(BatchObserver* observer, std::vector<std::thread>& threads);

private:
    Outcome processFile(Worker& worker, size_t index);
    void produce(Worker& worker, size_t index, Outcome& out);
    // The moment before an output or copy takes its place: files are
    // committed in job order, none after a failure that ends the run, and
    // none when the input changed since it was read.
    CommitCheck commitCheck(size_t index, const std::string& input, const FileStamp& before);
    void cleanFolderOnce(const std::string& folder);
    bool shouldTakeMore() const { return !stopping_ && (keepGoing_ || failedAt_ == npos); }

    static constexpr size_t npos = size_t(-1);
    size_t working_;  // workers still taking files
    BatchEngine& engine_;
    const std::vector<std::string>& files_;
    std::vector<Plan> plans_;
    std::vector<Outcome> outcomes_;
    std::vector<bool> done_;
    const bool keepGoing_;
    const int64_t settleNs_;
    ProcessedRecord* record_;

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;          // the next file to start
    size_t doneBelow_ = 0;     // every file before this one is done
    size_t failedAt_ = npos;   // the first failing file, when failures end the run
    bool stopping_ = false;
    std::set<std::string> cleanedFolders_;
};

void Run::work(Worker& worker) {
    worker.image = Image();
    while (true) {
        size_t index;
        {
            std::lock_guard lock(mutex_);
            if (!shouldTakeMore() || next_ >= files_.size()) break;
            index = next_++;
        }
        Outcome out = processFile(worker, index);
        worker.image.clear();
        std::lock_guard lock(mutex_);
        if (out.status == Status::Failed && !keepGoing_) failedAt_ = std::min(failedAt_, index);
        outcomes_[index] = std::move(out);
        done_[index] = true;
        while (doneBelow_ < files_.size() && done_[doneBelow_]) ++doneBelow_;
        changed_.notify_all();
    }
    worker.image = Image();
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

Outcome Run::processFile(Worker& worker, size_t index) {
    Outcome out;
    try {
        produce(worker, index, out);
    } catch (const Abandoned& a) {
        out = Outcome{};
        out.status = Status::Skipped;
        out.reason = a.reason;
    } catch (const std::bad_alloc&) {
        out.status = Status::Failed;
        out.error = std::make_exception_ptr(Error(files_[index] + ": not enough memory to process the image"));
    } catch (...) {
        out.status = Status::Failed;
        out.error = std::current_exception();
    }
    return out;
}

void Run::produce(Worker& worker, size_t index, Outcome& out) {
    const EngineProfile& p = engine_.profile();
    const std::string& path = files_[index];
    const Plan& plan = plans_[index];
    out.status = Status::Skipped;

    // Only regular files are read: a FIFO would block, a device never end.
    if (fileKind(path) == FileKind::Other) {
        out.reason = "not a regular file";
        return;
    }
    const FileStamp before = fileStamp(path);
    if (settleNs_ > 0 && before.size >= 0) {
        const int64_t age = nowNs() - std::max(before.modifiedNs, before.changedNs);
        if (age > -settleNs_ && age < settleNs_) {
            out.reason = "still changing (not at rest for " + std::to_string(settleNs_ / 1000000000) +
                         " s); left for a later run";
            return;
        }
    }
    if (!plan.collidesWith.empty()) {
        out.reason = "its output would overwrite a file of " + plan.collidesWith + "; input kept for a later run";
        return;
    }
    if (!engine_.processImage(worker, path)) {
        out.reason = worker.skipReason;
        return;
    }
    if (worker.image.dataEndedEarly) {
        out.reason = "damaged: its data end early (a broken file, or one still being copied); input kept";
        return;
    }
    Image& image = worker.image;
    const int64_t inputSize = before.size;
    const int64_t inputDate = fileDate(path);
    const CommitCheck check = commitCheck(index, path, before);
    const bool deleteInput = p.isSet(Key::DeleteOriginal);

    if (!plan.copy.empty()) {
        createFolders(plan.copyFolder);
        cleanFolderOnce(plan.copyFolder);
        copyFile(path, plan.copy, check, deleteInput);
        setFileDate(plan.copy, inputDate);
    }

    encodingSettingsStep(p, image.params, worker.lastLoadedDpi);
    createFolders(plan.folder);
    cleanFolderOnce(plan.folder);
    const std::string& output = plan.output;
    image.params.iptc.clear();

    // Decided before writing: once written, the output replaces the input's bytes.
    const bool outputIsInput = sameFile(path, output);
    const bool sameExtension = equalsNoCase(splitPath(output).extension, splitPath(path).extension);
    std::string road = "encoded";
    bool written = true;
    if (p.isSet(Key::FavorFileSize)) {
        // Encoded in memory to compare sizes: no temporary file of a name a
        // user's file could have.
        MemorySink encoded;
        // Favour size needs an encoding to weigh: no writer ends the run.
        if (!encodeImage(image, output, encoded)) throw Error(msgCannotCreateWriter(output, "No writer for its extension"));
        if (inputSize != -1 && inputSize < int64_t(encoded.bytes().size()) && sameExtension) {
            copyFile(path, output, check, deleteInput);
            road = "kept input";
        } else {
            writeFileBytes(output, encoded.bytes(), check, deleteInput);
        }
    } else if (sameExtension && nothingAskedOfPixels(p)) {
        copyFile(path, output, check, deleteInput);
        road = "copied";
    } else {
        written = saveImage(image, output, check, deleteInput);
    }

    out.output = output;
    out.inSize = inputSize;
    if (!written || !fileExists(output)) {
        out.status = Status::NotWritten;
        return;
    }
    if (p.isSet(Key::RetainOriginalDate)) setFileDate(output, inputDate);
    out.status = Status::Written;
    out.road = road;
    out.outSize = fileSize(output);
    if (record_) {
        record_->add(output);
        if (!outputIsInput) record_->add(path);
    }
    // The input goes only when an output exists in a place of its own and
    // the input is still the file that was read.
    if (deleteInput && !outputIsInput && fileExists(path)) {
        if (fileStamp(path) != before) {
            out.warnings.push_back("changed while it was processed; input kept");
        } else {
            const std::string cause = deleteFileReporting(path);
            if (!cause.empty()) out.warnings.push_back("could not delete the input: " + cause);
        }
    }
}

RunCounts Run::report(BatchObserver* observer, std::vector<std::thread>& threads) {
    RunCounts counts;
    counts.files = files_.size();
    std::exception_ptr ending;
    std::exception_ptr firstFailure;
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
        while (reported < files_.size() && done_[reported] && !ending) {
            Outcome out = std::move(outcomes_[reported]);
            const std::string& path = files_[reported];
            lock.unlock();
            if (observer) observer->fileStarted(reported, files_.size(), path);
            switch (out.status) {
                case Status::Written:
                    ++counts.written;
                    if (observer) observer->fileWritten(path, out.output, out.inSize, out.outSize, out.road);
                    break;
                case Status::NotWritten:
                    ++counts.skipped;
                    if (observer) observer->fileNotWritten(path, out.output);
                    break;
                case Status::Skipped:
                    ++counts.skipped;
                    if (observer) observer->fileSkipped(path, out.reason);
                    break;
                case Status::Failed:
                    ++counts.failed;
                    if (!keepGoing_) {
                        ending = out.error;
                    } else {
                        if (!firstFailure) firstFailure = out.error;
                        std::string message;
                        try {
                            std::rethrow_exception(out.error);
                        } catch (const std::exception& e) {
                            message = e.what();
                        } catch (...) {
                            message = "unknown error";
                        }
                        if (observer) observer->fileFailed(path, message);
                    }
                    break;
            }
            if (observer)
                for (const std::string& w : out.warnings) observer->fileWarning(path, w);
            lock.lock();
            ++reported;
        }
        if (working_ == 0 && (reported == files_.size() || ending || !done_[reported])) break;
    }
    for (std::thread& t : threads) t.join();
    {
        std::lock_guard lock(mutex_);
        counts.stoppedEarly = stopping_ && reported < files_.size() && !ending;
    }
    if (ending) std::rethrow_exception(ending);
    if (counts.failed > 0) {
        std::string first;
        try {
            std::rethrow_exception(firstFailure);
        } catch (const std::exception& e) {
            first = e.what();
        } catch (...) {
        }
        throw Error(std::to_string(counts.failed) + " file(s) failed; the first: " + first);
    }
    return counts;
}

unsigned workerCount(unsigned asked, size_t files) {
    unsigned n = asked;
    if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::max<size_t>(1, std::min<size_t>(n, files)));
}

int settleSeconds(const EngineProfile& p, int fallback) {
    if (!p.isSet(Key::SettleSeconds)) return fallback;
    return std::max(0, p.number(Key::SettleSeconds, "0"));
}

}  // namespace

RunCounts BatchEngine::runBatch(BatchObserver* observer) {
    const EngineProfile& p = profile_;
    const bool keepGoing = options_.keepGoing || p.isSet(Key::KeepGoing);
    const bool once = options_.processOnce || p.isSet(Key::ProcessOnce);
    const int settle = settleSeconds(p, options_.defaultSettleSeconds);

    std::unique_ptr<ProcessedRecord> record;
    size_t alreadyProcessed = 0;
    std::vector<std::string> files = jobFiles_;
    if (once && !options_.processedRecord.empty()) {
        std::string text;
        for (const std::string& line : p.lines()) text += line + "\n";
        record = std::make_unique<ProcessedRecord>(options_.processedRecord, stableHash(text));
        std::erase_if(files, [&](const std::string& f) { return record->isDone(f) && ++alreadyProcessed; });
    }

    std::vector<Plan> plans;
    plans.reserve(files.size());
    for (const std::string& f : files) plans.push_back(planFile(p, f));
    if (p.isSet(Key::DeleteOriginal)) judgeCollisions(plans, files);

    const unsigned n = workerCount(options_.jobs, files.size());
    Run run(*this, files, std::move(plans), keepGoing, settle, record.get(), n);
    std::vector<Worker> workers(n - 1);
    std::vector<std::thread> threads;
    RunCounts counts;
    try {
        threads.emplace_back([&] { run.work(first_); });
        for (Worker& w : workers) threads.emplace_back([&run, &w] { run.work(w); });
        counts = run.report(observer, threads);
    } catch (...) {
        for (std::thread& t : threads)
            if (t.joinable()) t.join();
        throw;
    }
    counts.alreadyProcessed = alreadyProcessed;
    return counts;
}

}  // namespace pix
