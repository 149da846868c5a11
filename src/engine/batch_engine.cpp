/*
 * Accessors hand out the engine's own members; image, resolution and skip reason come from the
 * first worker, which the one-file processImage also runs on.
 */
#include "engine/batch_engine.h"

namespace pix {

EngineProfile& BatchEngine::profile() { return profile_; }
const EngineProfile& BatchEngine::profile() const { return profile_; }
RunOptions& BatchEngine::options() { return options_; }
std::vector<std::string>& BatchEngine::jobFiles() { return jobFiles_; }
Image& BatchEngine::image() { return first_.image; }
int32_t BatchEngine::lastLoadedDpi() const { return first_.lastLoadedDpi; }
// at() throws std::out_of_range when index is past the job file list, before any loading starts.
bool BatchEngine::processImage(size_t index) { return processImage(first_, jobFiles_.at(index)); }
const std::string& BatchEngine::skipReason() const { return first_.skipReason; }

}  // namespace pix
