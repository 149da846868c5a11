/*
 * Converts one file into memory along a run's own road. It loads the input once for the original
 * view, runs BatchEngine::processImage on a fresh worker given only the profile's lines, and
 * prepares the encoding. It then places the input's bytes or encodes, and reads the output back
 * with the reader of the output's extension. previewFile wraps convert, turning any thrown error
 * into the message.
 */
#include "engine/preview_file.h"

#include <new>
#include <optional>

#include "engine/batch_engine.h"
#include "engine/file_helpers.h"
#include "engine/file_road.h"
#include "engine/picture_policy.h"
#include "engine/run_plan.h"
#include "image/error.h"
#include "image/sink.h"
#include "readers/input_file.h"
#include "readers/readers.h"
#include "writers/writers.h"

namespace pix {

namespace {

std::vector<uint8_t> fileBytes(const std::string& path) {
    InputFile in;
    // A file that cannot be opened throws; otherwise every byte it holds is copied into the
    // vector.
    if (!in.open(path)) throw Error(msgCannotOpen(path));
    return std::vector<uint8_t>(in.data(), in.data() + in.size());
}

// The bytes a run places when the input itself stands as the output: its
// own, or with the metadata the policy removes edited out; nothing when that
// edit cannot be made in this file (the run then encodes).
std::optional<std::vector<uint8_t>> inputAsOutput(const EngineProfile& profile, const std::string& path) {
    // Only an Error from the edit yields nothing, so the caller encodes; an empty result from the
    // edit means the input's own bytes stand, and a failure to read those still throws.
    try {
        if (std::optional<std::vector<uint8_t>> edited = copyBytesUnderPolicy(profile, path)) return edited;
    } catch (const Error&) {
        return std::nullopt;
    }
    return fileBytes(path);
}

// Reads the output back as a viewer would, with the reader of its extension.
Image readBack(const std::vector<uint8_t>& bytes, const std::string& output, const Image& fallback) {
    const ReadFn read = findReader(output);
    // Without a reader for the output's extension, the processed image stands in for what a viewer
    // would see.
    if (!read) return fallback;
    Image img;
    read(bytes.data(), bytes.size(), img);
    return img;
}

void convert(const EngineProfile& profile, const std::string& path, const PreviewCancelled& cancelled,
             PreviewOutcome& out) {
    // The answer is stored in out.cancelled, so a caller can tell a cancelled preview from a
    // failed one; with no callback it never stops.
    auto stop = [&] { return cancelled && (out.cancelled = cancelled()); };
    out.output = planFile(profile, path).output;
    out.inputBytes = fileStamp(path).size;
    // The original is loaded apart from the worker's image, so the pipeline's changes never reach
    // it.
    if (!loadImage(path, out.original)) {
        out.message = "no reader for this file's extension";
        return;
    }
    if (stop()) return;

    BatchEngine engine;
    engine.profile().setLines(profile.lines());
    Worker worker;
    if (!engine.processImage(worker, path)) {
        out.message = worker.skipReason;
        return;
    }
    // A load whose data ended early is reported instead of previewed.
    if (worker.image.dataEndedEarly) {
        out.message = kDataEndedEarly;
        return;
    }
    if (stop()) return;

    prepareEncoding(profile, worker);
    const WriteRoad road = writeRoadFor(profile, path, out.output);
    std::optional<std::vector<uint8_t>> kept;
    // kept is assigned only on the copy road; when the edit fails it stays empty and the else
    // branch encodes.
    if (road == WriteRoad::Copy && (kept = inputAsOutput(profile, path))) {
        out.bytes = std::move(*kept);
        out.road = "copied";
    } else {
        MemorySink encoded;
        if (!encodeImage(worker.image, out.output, encoded)) {
            // On the size-favouring road a missing writer throws, and previewFile turns that into
            // the message; other roads report a plain skip.
            if (road == WriteRoad::FavourSize)
                throw Error(msgCannotCreateWriter(out.output, "No writer for its extension"));
            out.message = "no writer for the output's extension";
            return;
        }
        out.bytes = encoded.bytes();
        out.road = "encoded";
        // The input's own bytes replace the encoded ones only when inputKeptAsSmaller says so and
        // the metadata edit succeeds.
        if (road == WriteRoad::FavourSize &&
            inputKeptAsSmaller(out.inputBytes, out.bytes.size(), path, out.output) &&
            (kept = inputAsOutput(profile, path))) {
            out.bytes = std::move(*kept);
            out.road = "kept input";
        }
    }
    if (stop()) return;
    out.result = readBack(out.bytes, out.output, worker.image);
    out.converted = true;
}

}  // namespace

PreviewOutcome previewFile(const EngineProfile& profile, const std::string& path, const PreviewCancelled& cancelled) {
    PreviewOutcome out;
    try {
        convert(profile, path, cancelled, out);
    } catch (const std::bad_alloc&) {
        out.message = path + ": not enough memory to process the image";
    } catch (const std::exception& e) {
        out.message = e.what();
    }
    // An early return or a thrown error leaves converted false, so a half-built output is cleared,
    // while original, output and message remain.
    if (!out.converted) {
        out.bytes.clear();
        out.result = Image();
    }
    return out;
}

}  // namespace pix
