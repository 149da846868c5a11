#include "engine/file_road.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "engine/encoding_settings.h"
#include "profile/output_naming.h"
#include "engine/picture_policy.h"
#include "engine/pixel_steps.h"
#include "engine/processed_record.h"
#include "image/error.h"
#include "image/sink.h"
#include "profile/text.h"
#include "writers/writers.h"

namespace pix {

namespace {

// One file on its road: what it was given and what it learnt on the way.
struct Road {
    Road(BatchEngine& engine, Worker& worker, size_t index, const std::string& path, const Plan& plan,
         const RoadRules& rules, RunGate& gate, FileOutcome& out)
        : engine(engine), worker(worker), index(index), path(path), plan(plan), rules(rules), gate(gate), out(out) {}

    BatchEngine& engine;
    Worker& worker;
    size_t index;
    const std::string& path;
    const Plan& plan;
    const RoadRules& rules;
    RunGate& gate;
    FileOutcome& out;
    const EngineProfile& profile = engine.profile();
    const bool deleteInput = profile.isSet(Key::DeleteOriginal);
    FileStamp before;  // the input as it was found: the one look at it up front
    bool read = false;  // the input was read: a later failure is not the input's own
    Placement placement;  // how the output takes its place
    std::string placed;   // where it took it
};

// Why a file is not read at all ("" when it may be).
std::string reasonNotToRead(const Road& r) {
    // Only regular files are read: a FIFO would block, a device never end.
    if (r.before.kind == FileKind::Other) return "not a regular file";
    const int64_t settleNs = r.rules.settleNs;
    if (settleNs > 0 && r.before.size >= 0) {
        const int64_t age = nowNs() - std::max(r.before.modifiedNs, r.before.changedNs);
        if (age > -settleNs && age < settleNs)
            return "still changing (not at rest for " + std::to_string(settleNs / 1000000000) +
                   " s); left for a later run";
    }
    const WriterProbe writers = probeWriters(r.path);
    if (writers.check == WriterCheck::OpenForWriting)
        return "still open for writing by another program; left for a later run";
    if (writers.check == WriterCheck::Unknown && !writers.cause.empty())
        r.gate.runWarning("cannot ask the system whether a file is still open for writing (" + writers.cause +
                          "); only the settle time (settleseconds) keeps files still being written from being taken");
    return {};
}

// The moveoriginalto copy, dated as the input. When the input is deleted
// afterwards the copy replaces nothing either.
void copyOriginal(const Road& r) {
    createFolders(r.plan.copyFolder);
    r.gate.cleanFolderOnce(r.plan.copyFolder);
    Placement placement = r.placement;
    placement.keepExisting = r.deleteInput;
    const std::string placed = copyFile(r.path, r.plan.copy, placement);
    setFileDate(placed, fileDate(r.before));
}

// Places the input itself as the output: a byte copy, or its bytes with the
// metadata the policy removes edited out. False, with nothing written, when
// the policy must change metadata that cannot be edited in this file.
bool placeInputAsOutput(Road& r) {
    std::optional<std::vector<uint8_t>> edited;
    try {
        edited = copyBytesUnderPolicy(r.profile, r.path);
    } catch (const Error&) {
        return false;
    }
    r.placed = edited ? writeFileBytes(r.plan.output, *edited, r.placement)
                      : copyFile(r.path, r.plan.output, r.placement);
    return true;
}

// Favour size: the encoding is kept only when it is smaller than an input of
// the same format. Encoded in memory to compare sizes: no temporary file of a
// name a user's file could have.
std::string writeSmaller(Road& r) {
    const std::string& output = r.plan.output;
    MemorySink encoded;
    // Favour size needs an encoding to weigh: no writer ends the run.
    if (!encodeImage(r.worker.image, output, encoded))
        throw Error(msgCannotCreateWriter(output, "No writer for its extension"));
    // Metadata the policy removes that cannot be edited in the input: the encoding goes.
    if (inputKeptAsSmaller(r.before.size, encoded.bytes().size(), r.path, output) && placeInputAsOutput(r))
        return "kept input";
    r.placed = writeFileBytes(output, encoded.bytes(), r.placement);
    return "encoded";
}

// One of three write roads; its name, or "" when no writer took the output's extension.
std::string writeOutput(Road& r) {
    const std::string& output = r.plan.output;
    switch (writeRoadFor(r.profile, r.path, output)) {
        case WriteRoad::FavourSize: return writeSmaller(r);
        case WriteRoad::Copy:
            if (placeInputAsOutput(r)) return "copied";
            break;  // metadata the policy removes cannot be edited in the input: it is encoded
        case WriteRoad::Encode: break;
    }
    if (!findWriter(output)) return "";
    FileSink sink(output);
    encodeImage(r.worker.image, output, sink);
    r.placed = sink.commit(r.placement);
    return "encoded";
}

// The input goes only when an output exists in a place of its own and the
// input is still the file that was read.
void deleteInput(const Road& r) {
    const FileStamp now = fileStamp(r.path);
    if (now.kind == FileKind::Missing || now.kind == FileKind::Folder) return;
    if (now != r.before) {
        r.out.warnings.push_back("changed while it was processed; input kept");
        return;
    }
    if (probeWriters(r.path).check == WriterCheck::OpenForWriting) {
        r.out.warnings.push_back("opened for writing by another program while it was processed; input kept");
        return;
    }
    const std::string cause = deleteFileReporting(r.path);
    if (!cause.empty()) r.out.warnings.push_back("could not delete the input: " + cause);
}

// Remembers an input that could not be read, unless it changed meanwhile; a
// record that cannot take the line only means the file is tried again.
void rememberFailure(ProcessedRecord& record, const std::string& path, const FileStamp& before) {
    if (before.kind != FileKind::Regular || fileStamp(path) != before) return;
    try {
        record.addFailed(path, before);
    } catch (const std::exception&) {
    }
}

void skip(FileOutcome& out, const std::string& reason) {
    out.status = FileStatus::Skipped;
    out.message = reason;
}

void produce(Road& r) {
    FileOutcome& out = r.out;
    r.before = fileStamp(r.path);
    if (r.rules.record) r.rules.record->check();
    if (const std::string why = reasonNotToRead(r); !why.empty()) return skip(out, why);
    if (!r.engine.processImage(r.worker, r.path)) return skip(out, r.worker.skipReason);
    r.read = true;
    if (r.worker.image.dataEndedEarly)
        return skip(out, kDataEndedEarly);
    r.placement.check = r.gate.commitCheck(r.index, r.path, r.before);
    r.placement.durable = r.deleteInput;
    if (!r.plan.copy.empty()) copyOriginal(r);

    Image& image = r.worker.image;
    prepareEncoding(r.profile, r.worker);
    createFolders(r.plan.folder);
    r.gate.cleanFolderOnce(r.plan.folder);
    // Decided before writing: once written, the output replaces the input's bytes.
    const bool outputIsInput = fileStamp(r.plan.output).sameFileAs(r.before);
    // When the input is deleted afterwards its output replaces no file (an
    // earlier output, another input, another run's or machine's file), only
    // the input itself when written in its place.
    r.placement.keepExisting = r.deleteInput && !outputIsInput;
    const std::string road = writeOutput(r);

    const std::string& output = road.empty() ? r.plan.output : r.placed;
    out.output = output;
    out.inputBytes = r.before.size;
    const FileStamp written = fileStamp(output);
    if (road.empty() || written.kind == FileKind::Missing || written.kind == FileKind::Folder) {
        out.status = FileStatus::NotWritten;
        return;
    }
    if (r.profile.isSet(Key::RetainOriginalDate)) setFileDate(output, fileDate(r.before));
    out.status = FileStatus::Written;
    out.road = road;
    out.outputBytes = written.size;
    out.warnings.insert(out.warnings.end(), image.warnings.begin(), image.warnings.end());
    if (const std::string earlier = r.gate.outputPlaced(r.path, output); !earlier.empty())
        out.warnings.push_back("its output " + output + " replaced the output of " + earlier +
                               ", converted earlier in this run");
    if (r.rules.record && outputIsInput) {
        r.rules.record->addInPlace(output);
    } else if (r.rules.record) {
        r.rules.record->addProcessed(output);
        r.rules.record->addProcessed(r.path);
    }
    if (!r.deleteInput || outputIsInput) return;
    if (image.dataCorrupt)
        out.warnings.push_back("damaged: the decoder reported corrupt data; converted, input kept");
    else
        deleteInput(r);
}

}  // namespace

WriteRoad writeRoadFor(const EngineProfile& profile, const std::string& input, const std::string& output) {
    if (profile.isSet(Key::FavorFileSize)) return WriteRoad::FavourSize;
    const bool sameExtension = equalsNoCase(splitPath(output).extension, splitPath(input).extension);
    return sameExtension && nothingAskedOfPixels(profile) ? WriteRoad::Copy : WriteRoad::Encode;
}

bool inputKeptAsSmaller(int64_t inputBytes, size_t encodedBytes, const std::string& input, const std::string& output) {
    return inputBytes != -1 && inputBytes < int64_t(encodedBytes) &&
           equalsNoCase(splitPath(output).extension, splitPath(input).extension);
}

void prepareEncoding(const EngineProfile& profile, Worker& worker) {
    encodingSettingsStep(profile, worker.image.params, worker.lastLoadedDpi);
    worker.image.params.iptc.clear();
    metadataStep(profile, worker.image.params);
}

FileOutcome takeFileRoad(BatchEngine& engine, Worker& worker, size_t index, const std::string& path, const Plan& plan,
                         const RoadRules& rules, RunGate& gate) {
    FileOutcome out;
    out.input = path;
    auto endWith = [&](FileStatus status, const std::string& message) {
        out = FileOutcome{};
        out.input = path;
        out.status = status;
        out.message = message;
    };
    Road road(engine, worker, index, path, plan, rules, gate, out);
    try {
        produce(road);
    } catch (const Abandoned& a) {
        endWith(FileStatus::Skipped, a.reason);
    } catch (const std::bad_alloc&) {
        endWith(FileStatus::Failed, path + ": not enough memory to process the image");
    } catch (const std::exception& e) {
        endWith(FileStatus::Failed, e.what());
        if (rules.record && !road.read) rememberFailure(*rules.record, path, road.before);
    } catch (...) {
        endWith(FileStatus::Failed, "unknown error");
    }
    return out;
}

}  // namespace pix
