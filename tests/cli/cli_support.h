#pragma once
// Helpers for the tests that run pixmarsh-cli as a user or a script would.
#include <csignal>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace clitest {

std::string cli();
// The text quoted for sh, whatever characters it holds.
std::string shellQuoted(const std::string& text);
// A profile of CRLF lines, as the window writes them.
void writeProfile(const std::string& path, const std::vector<std::string>& lines);
// A photo-like image saved in the format of the path's extension.
void makePhoto(const std::string& path, int w, int h);
// Every regular file under folder (relative path -> bytes).
std::map<std::string, std::vector<uint8_t>> folderBytes(const std::string& folder);
// Names of temporary files (".pixmarsh-*") anywhere under folder.
std::vector<std::string> temporaryFiles(const std::string& folder);
// How many finished outputs (files that are not ".pixmarsh-*" temporaries)
// lie directly in folder. Safe to call while a run writes there: a
// temporary file may vanish between listing and looking.
size_t finishedOutputCount(const std::string& folder);

// The signals that stop a run and the exit status each gives.
struct StopSignal {
    int signal;
    int status;
};
inline constexpr StopSignal kStopSignals[] = {{SIGINT, 130}, {SIGTERM, 143}};

struct Outcome {
    int status = -1;
    std::string out, err;
};
// Runs a shell command with stdout and stderr kept apart.
Outcome runSplit(const std::string& command);

// Parses JSON lines with Python's json module and prints, for each object,
// the fields asked for as "field=value" separated by tabs (values JSON-encoded);
// the result is one line per object, "INVALID" for a line that is not JSON.
std::string jsonFields(const std::string& jsonLines, const std::vector<std::string>& fields);

}  // namespace clitest
