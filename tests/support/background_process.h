#pragma once
// A program the test starts in the background and steers by what it does:
// the test waits for a line of its output or a file it makes, never for a
// fixed time, and keeps a generous deadline only so that a fault cannot
// hang the suite.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace pixtest {

// Long enough for any machine under any load; reaching it means a fault.
constexpr std::chrono::seconds kHangGuard{120};

// Polls condition() until it holds; false when the deadline passed first.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kHangGuard);

// `sh -c "exec COMMAND"`: the process is the command itself (signals reach
// it, not a shell), its standard output comes to the test through a pipe;
// standard error goes where the command redirects it, else to the test's.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::string& command);
    ~BackgroundProcess();  // a process still running is killed
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // Reads the output until it holds a whole line containing `part`; false
    // when the output ended or the deadline passed first.
    bool waitForLine(const std::string& part, std::chrono::milliseconds deadline = kHangGuard);
    void signal(int sig);
    // Reads the rest of the output and waits for the end (killing the process
    // at the deadline): its exit status, 128 + N when signal N ended it.
    int finish(std::chrono::milliseconds deadline = kHangGuard);
    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }

private:
    // Appends what the pipe has within `wait`; false at the end of the output.
    bool readSome(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = -1;
    std::string output_;
};

}  // namespace pixtest
