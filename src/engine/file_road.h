#pragma once
// The road of one file of a run: the checks that keep a user's file safe,
// the pipeline, the copy to moveoriginalto, one of three write roads, the
// date, the processed-files record and the deletion of the input.
#include <cstdint>
#include <string>

#include "engine/batch_engine.h"
#include "engine/file_helpers.h"
#include "engine/run_plan.h"
#include "engine/run_result.h"
#include "image/sink.h"

namespace pix {

class ProcessedRecord;

// What a file's road shares with the other files of its run.
class RunGate {
public:
    virtual ~RunGate() = default;
    // The check run at the moment an output or copy of file `index` takes its
    // place; it throws Abandoned when the file must not be committed.
    virtual CommitCheck commitCheck(size_t index, const std::string& input, const FileStamp& before) = 0;
    // Removes the temporary files a killed run left in a folder, once per run.
    virtual void cleanFolderOnce(const std::string& folder) = 0;
    // A warning about the run as a whole: kept once however many files give it.
    virtual void runWarning(const std::string& text) = 0;
    // Notes that input's output took its place at output; returns the input
    // of an earlier file of the run whose output stood there ("" when none).
    // Outputs take their places in job order, so "earlier" is in job order.
    virtual std::string outputPlaced(const std::string& input, const std::string& output) = 0;
};

// Thrown by a commit check: the file's output is not put in place, and the
// file is skipped for this reason.
struct Abandoned {
    std::string reason;
};

struct RoadRules {
    int64_t settleNs = 0;               // how long an input must rest before it is read
    ProcessedRecord* record = nullptr;  // the processed-files record; nullptr keeps none
};

// How a file's output comes to be; a run and its preview choose alike.
enum class WriteRoad {
    Copy,        // the input's bytes: same format, nothing asked of the pixels
    Encode,      // the writer of the output's extension
    FavourSize,  // encoded, unless the input of the same format is smaller
};
WriteRoad writeRoadFor(const EngineProfile& profile, const std::string& input, const std::string& output);
// Favour size: the input is kept when it is smaller than the encoding and of the output's format.
bool inputKeptAsSmaller(int64_t inputBytes, size_t encodedBytes, const std::string& input, const std::string& output);
// The encoding settings of a file's output and the metadata it carries, set
// once its pixel steps are done.
void prepareEncoding(const EngineProfile& profile, Worker& worker);
// Why a file whose data end early is skipped.
inline constexpr const char* kDataEndedEarly =
    "damaged: its data end early (a broken file, or one still being copied); input kept";

// Takes job file `index` down its road on a worker. A failure is the
// outcome's, never an exception.
FileOutcome takeFileRoad(BatchEngine& engine, Worker& worker, size_t index, const std::string& path, const Plan& plan,
                         const RoadRules& rules, RunGate& gate);

}  // namespace pix
