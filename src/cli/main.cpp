// pixmarsh-cli: the headless front end. "run" is one scan-and-run, "watch"
// repeats it every `interval` minutes, and converts arriving files between,
// until SIGINT or SIGTERM.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_profile.h"
#include "cli/cli_report.h"
#include "cli/own_temp_files.h"
#include "engine/file_helpers.h"
#include "engine/library_versions.h"
#include "engine/processed_record.h"
#include "image/error.h"
#include "profile/engine_profile.h"
#include "profile/form_model.h"
#include "profile/in_place.h"
#include "profile/profile_check.h"
#include "profile/text.h"
#include "scan/scan_run.h"
#include "cli/watch_loop.h"
#include "engine/user_folders.h"

namespace {

// Set by the signal handler: the signal's number; the only state a handler
// may touch. A lock-free atomic, since other threads read it too.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
void onSignal(int sig) {
    const int saved = errno;
    stopSignal = sig;
    errno = saved;
}

int signalStatus() { return 128 + stopSignal.load(); }

// Files in hand finish after a stop signal; one that takes longer than this
// is abandoned (its temporary file is removed by a later run) so that the
// process ends promptly.
constexpr auto kStopGrace = std::chrono::milliseconds(1500);

// Ends the process when a stop signal is not followed by the run's end in
// time: the outputs in hand are removed, the summary says what was done.
class StopWatchdog {
public:
    explicit StopWatchdog(pix::CliReport& report) : report_(report), thread_([this] { watch(); }) {}
    ~StopWatchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    // A signal handler cannot wake a waiting thread: the flag is looked at
    // every 20 ms, while the run's end wakes the watchdog at once.
    void watch() {
        std::unique_lock lock(mutex_);
        while (!finished_ && !stopSignal) changed_.wait_for(lock, std::chrono::milliseconds(20));
        const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
        while (!finished_) {
            if (std::chrono::steady_clock::now() > deadline) {
                report_.printAbandonedSummary("stopped early by a signal; the files in hand were abandoned",
                                              std::chrono::milliseconds(200));
                std::fflush(nullptr);
                // Last, right before the end: a file in hand may still open
                // its temporary file while the summary is written.
                pix::removeOwnTemporaryFiles();
                std::_Exit(signalStatus());
            }
            changed_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    pix::CliReport& report_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    std::thread thread_;
};

// The interval in minutes, or nothing (with the reason) when the profile's
// value (with the --set settings in place) is not a whole number from 1 to 86400.
std::optional<int> intervalMinutes(const std::string& profilePath, const std::vector<pix::KeySetting>& settings,
                                   std::string& why) {
    pix::EngineProfile profile;
    try {
        profile.setLines(pix::lineTexts(pix::cliProfileLines(profilePath, settings)));
    } catch (const std::exception& e) {
        why = e.what();
        return std::nullopt;
    }
    const std::string text = profile.valueOf(pix::Key::Interval, "60");
    int32_t minutes = 0;
    if (!pix::tryNumber(text, minutes) || minutes < 1 || minutes > 86400) {
        why = "interval \"" + text + "\" in " + profilePath + " is not a number of minutes from 1 to 86400";
        return std::nullopt;
    }
    return minutes;
}

// Reads the --files list: one path per line, or NUL-separated.
bool readFileList(const std::string& source, bool nulSeparated, std::vector<std::string>& files, std::string& why) {
    std::string text;
    if (source == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin.rdbuf()), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            why = "cannot read the file list " + source + ": " + std::strerror(errno);
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const char sep = nulSeparated ? '\0' : '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        std::string path = text.substr(start, end - start);
        if (!nulSeparated && !path.empty() && path.back() == '\r') path.pop_back();
        if (!path.empty()) files.push_back(path);
        start = end + 1;
    }
    return true;
}

constexpr const char* kStoppedBySignal = "stopped early by a signal";

// The closing lines of a run from its result; returns the exit status.
int reportEnd(pix::CliReport& report, const pix::RunResult& result) {
    for (const std::string& w : result.warnings) report.warning(w);
    if (result.endingFailure) {
        report.printFailures(result);
        const size_t notTried = result.totals.notTried;
        report.printSummary(result.totals, stopSignal ? kStoppedBySignal : "ended by an error",
                            stopSignal || notTried == 0
                                ? ""
                                : std::to_string(notTried) + " file(s) not tried: --keep-going goes on past a failed file");
        return stopSignal ? signalStatus() : 1;
    }
    if (result.totals.failed > 0) {
        report.printFailures(result);
        report.printSummary(result.totals, stopSignal ? kStoppedBySignal : "every file tried, not all converted");
        return stopSignal ? signalStatus() : 1;
    }
    if (result.stoppedEarly || stopSignal) {
        report.printSummary(result.totals, kStoppedBySignal);
        return signalStatus();
    }
    report.printSummary(result.totals, "done");
    return 0;
}

// What a watch remembers of a profile from one run to the next: the lines
// its warnings were last told for, so that an unchanged profile is not
// warned about at every run.
struct RunMemory {
    std::vector<std::string> checked;  // the lines whose check was last told
    std::vector<std::string> inPlace;  // the lines whose in-place warning was last told
    std::vector<std::string> lines;    // the lines of the last run
};

constexpr int kProfileErrorStatus = 2;

// Checks a run's profile before any file is touched: warnings are told
// (once while the lines stay the same), errors too, and then the run does
// not start.
bool profileIsRunnable(pix::CliReport& report, const pix::CliOptions& opt,
                       const std::vector<pix::ProfileLine>& lines, RunMemory& memory) {
    const std::vector<std::string> texts = pix::lineTexts(lines);
    const bool tell = texts != memory.checked;
    memory.checked = texts;
    bool runnable = true;
    const pix::ProfileCheckOptions check{opt.command == pix::CliCommand::Watch, opt.memoryLimitMiB != 0};
    for (const pix::ProfileFinding& f : pix::checkProfile(lines, check)) {
        if (f.error) {
            report.printError(f.text());
            runnable = false;
        } else if (tell) {
            report.warning(f.text());
        }
    }
    if (!runnable) {
        report.printError("the profile has an error; no file was touched");
        memory.checked.clear();  // told again at the next run
    }
    return runnable;
}

// One scan-and-run of profile; returns the exit status and, when kept is
// given, the run's result.
int runOnce(const pix::CliOptions& opt, const std::string& profile, pix::BatchEngine& engine,
            const std::vector<std::string>* files, RunMemory& memory, pix::RunResult* kept = nullptr) {
    pix::CliReport report(opt.style, [] { return stopSignal != 0; });
    std::vector<pix::ProfileLine> lines;
    try {
        lines = pix::cliProfileLines(profile, opt.settings);
    } catch (const std::exception& e) {
        report.printError(e.what());
        return kProfileErrorStatus;
    }
    if (!profileIsRunnable(report, opt, lines, memory)) return kProfileErrorStatus;
    memory.lines = pix::lineTexts(lines);
    pix::RunOptions& run = engine.options();
    run.jobs = opt.jobs;
    run.memoryLimitMiB = opt.memoryLimitMiB;
    run.keepGoing = opt.keepGoing;
    run.processOnce = opt.once;
    run.defaultSettleSeconds = pix::defaultSettleSeconds(opt.command == pix::CliCommand::Watch
                                                             ? pix::RunStart::Unattended
                                                             : pix::RunStart::OnDemand);
    run.processedRecord = pix::processedRecordPath(pix::userStateFolder(), profile);
    pix::JobSource source;
    source.files = files;
    source.shard = opt.shard;
    source.shards = opt.shards;
    source.profileLines = &memory.lines;
    source.beforeRun = [&](const pix::EngineProfile&, const std::vector<std::string>& jobFiles) {
        if (memory.inPlace != memory.lines)
            if (const std::optional<std::string> example = pix::inPlaceExample(memory.lines, jobFiles)) {
                report.warning(pix::replacedOriginalsWarning(*example));
                memory.inPlace = memory.lines;
            }
        return true;
    };
    StopWatchdog watchdog(report);
    pix::RunResult result;
    try {
        // The profile's own recursion flag, read as the window reads it.
        const bool recursive = pix::hasFlag(memory.lines, pix::keyName(pix::Key::Recursive));
        result = pix::scanAndRun(engine, profile, pix::executableFolder(), recursive, &report, source);
    } catch (const std::exception& e) {
        // What kept the run from starting: no file was tried.
        report.printError(e.what());
        report.printSummary({}, stopSignal ? kStoppedBySignal : "ended by an error");
        return stopSignal ? signalStatus() : 1;
    }
    if (kept) *kept = result;
    return reportEnd(report, result);
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    return buf;
}

// watch's line before and after each run; with --json an object, so that
// the output stays one JSON object per line.
void watchLine(pix::ReportStyle style, const std::string& event, const std::string& detail) {
    if (style == pix::ReportStyle::Quiet) return;
    if (style == pix::ReportStyle::Json)
        std::printf("{\"watch\":%s,\"time\":%s%s}\n", pix::jsonString(event).c_str(), pix::jsonString(timestamp()).c_str(),
                    detail.empty() ? "" : (",\"detail\":" + pix::jsonString(detail)).c_str());
    else
        std::printf("%s %s%s\n", timestamp().c_str(), event.c_str(), detail.empty() ? "" : (" " + detail).c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    pix::CliOptions opt;
    std::string problem;
    if (!pix::parseCliOptions(args, opt, problem)) {
        std::fprintf(stderr, "pixmarsh-cli: %s\n\n%s", problem.c_str(), pix::kCliUsage);
        return 2;
    }
    if (opt.command == pix::CliCommand::Help) {
        std::fputs(pix::kCliUsage, stdout);
        return 0;
    }
    if (opt.command == pix::CliCommand::Version) {
        std::printf("%s\n%s\n", PIXMARSH_VERSION_TEXT, pix::libraryVersions().c_str());
        return 0;
    }
    if (opt.command == pix::CliCommand::Init)
        return pix::writeInitProfile(
            opt.initFile.empty() ? pix::defaultProfilePath(pix::executableFolder()) : opt.initFile, opt.settings);
    if (opt.profile.empty()) {
        opt.profile = pix::defaultProfilePath(pix::executableFolder());
        opt.profiles = {opt.profile};
        // No profile at all: scanning the program's own folder with the
        // engine's defaults is never what a person meant.
        if (pix::fileKind(opt.profile) == pix::FileKind::Missing) {
            std::fprintf(stderr, "pixmarsh-cli: %s\n", pix::noProfileMessage(pix::executableFolder()).c_str());
            return 2;
        }
    }
    for (const std::string& profile : opt.profiles) {
        if (::access(profile.c_str(), R_OK) != 0 || pix::fileKind(profile) != pix::FileKind::Regular) {
            // An explicit profile must exist: running another folder with default
            // settings instead would surprise any script.
            std::fprintf(stderr, "pixmarsh-cli: cannot read the profile %s: %s\n", profile.c_str(),
                         pix::fileKind(profile) == pix::FileKind::Folder ? "it is a folder" : std::strerror(errno));
            return 2;
        }
    }
    std::vector<std::string> files;
    if (!opt.filesFrom.empty() && !readFileList(opt.filesFrom, opt.nulSeparated, files, problem)) {
        std::fprintf(stderr, "pixmarsh-cli: %s\n", problem.c_str());
        return 2;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // A file-size limit then shows as a failed write, which the run reports.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string>* listed = opt.filesFrom.empty() ? nullptr : &files;
    // One engine and one memory per profile: each keeps its own settings.
    std::vector<pix::BatchEngine> engines(opt.profiles.size());
    std::vector<RunMemory> memories(opt.profiles.size());
    if (opt.command == pix::CliCommand::Run) return runOnce(opt, opt.profile, engines[0], listed, memories[0]);

    std::string why;
    for (const std::string& profile : opt.profiles) {
        if (!intervalMinutes(profile, opt.settings, why)) {
            std::fprintf(stderr, "pixmarsh-cli: %s\n", why.c_str());
            return 2;
        }
    }
    // A profile that cannot run at all ends the watch before it starts; one
    // broken by a later edit waits for the next run.
    for (const std::string& profile : opt.profiles) {
        pix::CliReport errorsOnly(pix::ReportStyle::Quiet, [] { return false; });
        RunMemory probe;
        try {
            if (!profileIsRunnable(errorsOnly, opt, pix::cliProfileLines(profile, opt.settings), probe))
                return kProfileErrorStatus;
        } catch (const std::exception& e) {
            errorsOnly.printError(e.what());
            return kProfileErrorStatus;
        }
    }
    pix::WatchHooks hooks;
    hooks.run = [&](size_t i, const std::vector<std::string>* arrived, pix::RunResult& result) {
        return runOnce(opt, opt.profiles[i], engines[i], arrived ? arrived : listed, memories[i], &result);
    };
    hooks.interval = [&](const std::string& profile, std::string& reason) {
        return intervalMinutes(profile, opt.settings, reason);
    };
    hooks.lines = [&](const std::string& profile) { return pix::lineTexts(pix::cliProfileLines(profile, opt.settings)); };
    hooks.line = [&](const std::string& event, const std::string& detail) { watchLine(opt.style, event, detail); };
    hooks.stopped = [] { return stopSignal != 0; };
    hooks.exeFolder = pix::executableFolder();
    return pix::watchProfiles(opt.profiles, hooks);
}
