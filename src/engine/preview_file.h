#pragma once
// A preview: one file converted with a profile the way a run converts it (the
// same pipeline, encoding settings and write road), into memory. It writes
// nothing, deletes nothing and keeps no record.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/image.h"
#include "profile/engine_profile.h"

namespace pix {

struct PreviewOutcome {
    bool converted = false;  // false: message says why there is no output
    bool cancelled = false;  // abandoned between two steps
    std::string message;     // the skip reason or the error, as a run reports it
    std::string output;      // where a run would write it
    std::string road;        // "encoded", "copied" or "kept input", as a run's outcome names it
    int64_t inputBytes = 0;
    std::vector<uint8_t> bytes;  // the output file as a run writes it
    Image original;  // the input as its reader gives it
    Image result;    // the output as its reader gives it back
};

// True abandons the preview; asked between its steps.
using PreviewCancelled = std::function<bool()>;

PreviewOutcome previewFile(const EngineProfile& profile, const std::string& path,
                           const PreviewCancelled& cancelled = {});

}  // namespace pix
