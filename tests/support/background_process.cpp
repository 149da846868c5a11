/*
 * Runs a shell command as a child process whose standard output comes back through a pipe, so
 * tests can wait on that output, or on any condition, up to a deadline instead of sleeping a fixed
 * time. The constructor forks and execs the command. readSome is the only place that moves bytes
 * into output_. waitForLine uses it while the process runs, and finish uses it to drain the rest
 * before reaping. status_ stays -1 until finish reaps the child, and signal and the destructor act
 * on the process only while status_ is still -1.
 */
#include "support/background_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace pixtest {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero, so a deadline already passed gives a zero wait, which callers read as out of
// time, and poll never gets a negative timeout.
std::chrono::milliseconds left(Clock::time_point end) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
}

// True only when some occurrence of part has a newline after it, so a line still being written
// does not count: "ready" matches in "ready\n" but not in "ready".
bool hasLineWith(const std::string& text, const std::string& part) {
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        if (text.find('\n', at + part.size()) != std::string::npos) return true;
    return false;
}

}  // namespace

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() >= end) return false;
        // Checks every 5 ms, so a condition can hold for up to that long before it is seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

BackgroundProcess::BackgroundProcess(const std::string& command) {
    // Built before the fork: the child only calls what is safe beside other threads.
    const std::string script = "exec " + command;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd command; the descriptor dup2 makes for
    // stdout does not carry the flag, so the command still writes there.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    // In the child, exit code 127 is what finish reports when /bin/sh itself cannot be exec'd.
    if (pid_ == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end was closed just above; without that, read would never see end of
    // output after the child exits.
    out_ = fds[0];
}

BackgroundProcess::~BackgroundProcess() {
    // Only a child that finish has not reaped yet is killed, and it is waited for so no zombie
    // stays behind.
    if (status_ < 0 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

bool BackgroundProcess::readSome(std::chrono::milliseconds wait) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(wait.count()));
    // An interrupted poll counts as nothing read yet, and reading goes on; any other poll error
    // ends reading.
    if (ready < 0) return errno == EINTR;
    // A timeout is not the end of the output, so the caller may try again.
    if (ready == 0) return true;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n > 0) {
        output_.append(buf, size_t(n));
        return true;
    }
    if (n < 0 && errno == EINTR) return true;
    ::close(out_);
    // A read of 0, or a failed read other than EINTR, ends the output for good: the descriptor is
    // closed and later calls return false at once.
    out_ = -1;
    return false;
}

bool BackgroundProcess::waitForLine(const std::string& part, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!hasLineWith(output_, part)) {
        const auto wait = left(end);
        // On timeout or end of output, the output is checked once more, since the last read may
        // have completed the line.
        if (wait.count() == 0 || !readSome(wait)) return hasLineWith(output_, part);
    }
    return true;
}

void BackgroundProcess::signal(int sig) {
    if (status_ < 0) ::kill(pid_, sig);
}

int BackgroundProcess::finish(std::chrono::milliseconds deadline) {
    if (status_ >= 0) return status_;
    const auto end = Clock::now() + deadline;
    // Drains until end of output; if the deadline passes first, the process is killed and waitpid
    // below then returns promptly.
    while (readSome(left(end)))
        if (left(end).count() == 0) {
            ::kill(pid_, SIGKILL);
            break;
        }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Death by a signal maps as in shells: SIGKILL (9) gives 137, SIGTERM (15) gives 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

}  // namespace pixtest
