#pragma once
// scanAndRun, the scan-and-run behind a timer tick, Test Now and the command
// line: reload the default profile, scan, filter, run the batch. It knows no
// timer and no window; it tells its front end the moments through SchedulerView.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/batch_engine.h"

namespace pix {

inline constexpr const char* kTooltipTimerOff = "Pixmarsh [Timer Off]";
inline constexpr const char* kTooltipTimerOn = "Pixmarsh [Timer On]";
inline constexpr const char* kTooltipProcessing = "Pixmarsh [Processing]";

class SchedulerView {
public:
    virtual ~SchedulerView() = default;
    // Timer off, tooltip "Pixmarsh [Processing]".
    virtual void runStarting() = 0;
    // One pass of the front end's event loop before the scan.
    virtual void processPendingEvents() {}
    // Tooltip "Pixmarsh [Timer On]", timer on (a full period). Not called when
    // an error ends the run: the error propagates to the front end instead.
    virtual void runFinished() = 0;
};

// Which files a run takes: the scan's, or a list given instead; and, to split
// one job over several processes or machines, only those of one shard.
struct JobSource {
    const std::vector<std::string>* files = nullptr;  // given files; nullptr: scan the profile's folder
    uint32_t shard = 0, shards = 1;                    // keep the files of shard `shard` of `shards`
};

// True when path belongs to shard k of n: a hash of the path's text that is
// the same on every machine, modulo n.
bool inShard(const std::string& path, uint32_t k, uint32_t n);

struct ScanRunResult {
    size_t filesFound = 0;  // paths the scan found and handed to the batch run
    RunCounts counts;       // what the batch run did with them
};

// profilePath: the default profile; exeFolder: scanned when the profile names
// no directory; recursive: taken by the caller from its own line list. The
// engine's run options (workers, settle time, ...) are the caller's.
ScanRunResult scanAndRun(BatchEngine& engine, const std::string& profilePath, const std::string& exeFolder,
                        bool recursive, SchedulerView& view, BatchObserver* observer = nullptr,
                        const JobSource& source = {});

}  // namespace pix
