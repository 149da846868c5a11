#pragma once
// The command line of pixmarsh-cli: commands, options and their checks.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_report.h"
#include "profile/profile_lines.h"

namespace pix {

enum class CliCommand { Run, Watch, Init, Help, Version };

struct CliOptions {
    CliCommand command = CliCommand::Run;
    std::string profile;    // empty: the default profile; else the first of profiles
    std::vector<std::string> profiles;  // every --profile given (watch serves several)
    unsigned jobs = 0;      // 0: one worker per online CPU
    bool keepGoing = false;
    bool once = false;
    std::string filesFrom;  // the --files list ("-" standard input); empty: scan
    bool nulSeparated = false;
    uint32_t shard = 0, shards = 1;
    uint32_t memoryLimitMiB = 0;  // 0: the profile's memorylimit, else the default
    ReportStyle style = ReportStyle::Lines;
    std::vector<KeySetting> settings;  // --set KEY=VALUE, in command-line order
    std::string initFile;              // init's FILE; empty: the default profile
};

extern const char* const kCliUsage;

// Parses the arguments after the program name; false with the problem when
// they are not a valid command line.
bool parseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& problem);

}  // namespace pix
