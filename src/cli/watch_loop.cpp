#include "cli/watch_loop.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "engine/batch_engine.h"
#include "profile/form_model.h"
#include "profile/profile_file.h"
#include "scan/hot_folder.h"

namespace pix {

namespace {

using Clock = HotFolder::Clock;

// One profile served by the watch.
struct Served {
    std::string profile;
    HotFolder folder;
    std::optional<HotFolderSetup> setup;  // what folder listens with; nothing before the first run
    Clock::time_point nextFullRun{};
    int minutes = 60;
};

bool sameSetup(const HotFolderSetup& a, const HotFolderSetup& b) {
    return a.folder == b.folder && a.mask == b.mask && a.recursive == b.recursive &&
           a.settleSeconds == b.settleSeconds && a.instant == b.instant;
}

// The profile's hot-folder setup as it is now; nothing when it cannot be read.
std::optional<HotFolderSetup> readSetup(const std::string& profilePath, const WatchHooks& hooks) {
    try {
        std::vector<std::string> lines;
        if (hooks.lines)
            lines = hooks.lines(profilePath);
        else
            readProfileFile(profilePath, lines);
        EngineProfile profile;
        profile.setLines(lines);
        const bool recursive = hasFlag(lines, keyName(Key::Recursive));
        return hotFolderSetup(profile, hooks.exeFolder, recursive, defaultSettleSeconds(RunStart::Unattended));
    } catch (const std::exception&) {
        return std::nullopt;  // the run says why
    }
}

void warn(const std::vector<std::string>& notes) {
    for (const std::string& note : notes) std::fprintf(stderr, "warning: %s\n", note.c_str());
    std::fflush(stderr);
}

// Sleeps until an fd is readable, the deadline passes or a stop signal
// comes. The stop signals are blocked between the last look at the stop
// flag and the sleep, and let in by ppoll itself: one that comes in between
// ends the sleep at once instead of being missed.
void sleepUntilWork(const std::vector<int>& fds, std::optional<Clock::time_point> until,
                    const std::function<bool()>& stopped) {
    sigset_t stops, before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    if (!stopped()) {
        std::vector<pollfd> polled;
        for (int fd : fds) polled.push_back({fd, POLLIN, 0});
        timespec timeout{};
        if (until) {
            const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = time_t(ns / 1000000000);
            timeout.tv_nsec = long(ns % 1000000000);
        }
        ::ppoll(polled.data(), polled.size(), until ? &timeout : nullptr, &before);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

std::string joined(const std::string& a, const std::string& b) { return a.empty() ? b : b.empty() ? a : a + " " + b; }

}  // namespace

int watchProfiles(const std::vector<std::string>& profiles, const WatchHooks& hooks) {
    std::vector<Served> served(profiles.size());
    for (size_t i = 0; i < profiles.size(); ++i) served[i].profile = profiles[i];
    const bool several = profiles.size() > 1;
    auto who = [&](const Served& s) { return several ? "[" + s.profile + "]" : std::string(); };

    // A full run of the profile's folder; false when a stop signal ended it.
    int status = 0;
    auto fullRun = [&](size_t i) {
        Served& s = served[i];
        // The folder is listened to before the run scans it: what arrives
        // during the run is taken afterwards.
        if (std::optional<HotFolderSetup> setup = readSetup(s.profile, hooks);
            setup && (!s.setup || !sameSetup(*setup, *s.setup))) {
            std::vector<std::string> notes;
            s.folder.start(*setup, notes);
            warn(notes);
            s.setup = setup;
        }
        hooks.line("run starts", who(s));
        RunResult result;
        status = hooks.run(i, nullptr, result);
        s.folder.rememberOutputs(result);
        if (hooks.stopped()) return false;
        std::string why;
        if (const std::optional<int> m = hooks.interval(s.profile, why))
            s.minutes = *m;
        else
            std::fprintf(stderr, "warning: %s; the interval stays %d minute(s)\n", why.c_str(), s.minutes);
        hooks.line("run ended", joined(who(s), std::string(status == 0 ? "(ok)" : "(failed)") + "; next run in " +
                                                   std::to_string(s.minutes) + " minute(s)"));
        s.nextFullRun = Clock::now() + std::chrono::minutes(s.minutes);
        return true;
    };
    // A small run of the files that arrived and rest.
    auto smallRun = [&](size_t i, const std::vector<std::string>& files) {
        Served& s = served[i];
        hooks.line("run starts", joined(who(s), "for " + std::to_string(files.size()) + " arrived file(s)"));
        RunResult result;
        status = hooks.run(i, &files, result);
        s.folder.rememberOutputs(result);
        if (hooks.stopped()) return false;
        hooks.line("run ended", joined(who(s), status == 0 ? "(ok)" : "(failed)"));
        return true;
    };

    const auto start = Clock::now();
    for (Served& s : served) s.nextFullRun = start;
    while (!hooks.stopped()) {
        for (size_t i = 0; i < served.size(); ++i) {
            Served& s = served[i];
            std::vector<std::string> notes;
            s.folder.collect(Clock::now(), notes);
            warn(notes);
            if ((Clock::now() >= s.nextFullRun || s.folder.takeFullRunWish()) && !fullRun(i)) return status;
            if (const std::vector<std::string> files = s.folder.takeSettled(Clock::now());
                !files.empty() && !smallRun(i, files))
                return status;
        }
        std::vector<int> fds;
        std::optional<Clock::time_point> until;
        for (const Served& s : served) {
            if (s.folder.fd() >= 0) fds.push_back(s.folder.fd());
            until = until ? std::min(*until, s.nextFullRun) : s.nextFullRun;
            if (const auto wake = s.folder.nextWake()) until = std::min(*until, *wake);
        }
        sleepUntilWork(fds, until, hooks.stopped);
    }
    return 0;
}

}  // namespace pix
