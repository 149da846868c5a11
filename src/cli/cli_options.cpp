/*
 * Turns the program's arguments, without its own name, into CliOptions for run, watch and init,
 * and holds the help text. parseCliOptions first looks through every word for a help or version
 * request. It then reads the command word, then each option in either "--name value" or
 * "--name=value" form. Last, it checks options that depend on each other and sets the report
 * style. On any error it returns false with a one-line reason in problem, and the options filled
 * in before the error stay in o.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>

namespace pix {

// Printed for --help. It is plain text, so an option added to or changed in parseCliOptions has to
// be described here by hand too.
const char* const kCliUsage =
    "Usage: pixmarsh-cli run   [OPTIONS]   convert the images found once\n"
    "       pixmarsh-cli watch [OPTIONS]   convert, then again every `interval` minutes until\n"
    "                                      interrupted (SIGINT or SIGTERM); files that arrive\n"
    "                                      between are converted once they rest\n"
    "       pixmarsh-cli init [FILE] [--set KEY=VALUE]...\n"
    "                                      write a profile listing every key, commented,\n"
    "                                      with its default and what it does (default FILE:\n"
    "                                      the default profile); an existing FILE is kept\n"
    "       pixmarsh-cli --help | --version\n"
    "\n"
    "Options:\n"
    "  --profile FILE, --profile=FILE  the profile to run (default: default.ini beside this\n"
    "                      program, else ~/.config/pixmarsh/default.ini); a FILE that cannot\n"
    "                      be read is an error. watch takes several, one hot folder each\n"
    "  --set KEY=VALUE     use VALUE for the profile's KEY in this run only (repeatable;\n"
    "                      a flag takes true or false); with init, the line is written\n"
    "  --jobs N            convert on N workers (default: one per CPU); outputs and the\n"
    "                      order of the report do not depend on N\n"
    "  --keep-going        a file that fails is reported and left as it is, and the run goes\n"
    "                      on (the profile's keepgoing line does the same)\n"
    "  --once              leave out files this profile already processed and that have not\n"
    "                      changed since, and never take its own outputs as inputs (the\n"
    "                      profile's processonce line does the same)\n"
    "  --files LIST        take the files named in LIST (one per line; - reads standard\n"
    "                      input) instead of scanning the profile's folder\n"
    "  --null              the LIST is separated by NUL characters (find -print0)\n"
    "  --shard K/N         keep only the files of shard K of N (0 <= K < N): N processes\n"
    "                      with K = 0 .. N-1 together do every file exactly once (a file's\n"
    "                      shard is the FNV-1a hash of its path modulo N, the same on\n"
    "                      every machine)\n"
    "  --memory-limit MiB  start a file only when the memory its header declares fits\n"
    "                      beside what the other workers hold; a file that cannot fit\n"
    "                      alone fails and is kept (the profile's memorylimit does the\n"
    "                      same; default: a quarter of physical memory, or half the\n"
    "                      cgroup's memory limit when that is smaller, at least 512)\n"
    "  --quiet             print only errors\n"
    "  --json              print one JSON object per file (input, output, inputBytes,\n"
    "                      outputBytes, road, status, message) and one for the summary\n"
    "  --help, -h          print this help\n"
    "  --version           print the version and the codec libraries' versions\n"
    "\n"
    "Before any file is touched the profile is checked: an unknown key, or a value a list\n"
    "key does not take, is a warning naming the file and line; a number that the run would\n"
    "read and that is not one is an error (exit 2). A folder to scan that is not there is\n"
    "an error (exit 1). Files are taken in name order, a folder's own files before those of\n"
    "its subfolders. Sizes are shown in decimal units (1 kB = 1000 bytes); --json gives bytes.\n"
    "\n"
    "Per-file lines and the summary go to standard output, warnings and errors to standard\n"
    "error. A file that is still changing (see the profile's settleseconds; watch waits 5\n"
    "seconds when it is absent, run 0) is left for a later run. watch prints a timestamped\n"
    "line before and after each run; its interval must be a whole number from 1 to 86400.\n"
    "Between its runs watch converts each file written or moved into the folder once it\n"
    "has rested, in a small run of just the files that arrived (the profile's instant=false\n"
    "leaves only the runs every interval).\n"
    "A run stopped by SIGINT or SIGTERM finishes or abandons the files in hand, leaves no\n"
    "partial output and says in its summary that it stopped early.\n"
    "\n"
    "Exit status: 0 the run ended normally (also when no file was found), 1 a file failed\n"
    "(or the folder to scan is not there, or init found FILE already there), 2 bad usage (an\n"
    "unreadable --profile, no profile at all, or an error in the profile included), 130/143\n"
    "stopped by SIGINT/SIGTERM.\n";

namespace {

// The whole text must be digits: "12" passes, "12x" stops short of the end, "-1" and " 1" are not
// numbers to from_chars, and "4294967296" overflows uint32_t and gives an error.
bool parseUnsigned(const std::string& text, uint32_t& out) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

}  // namespace

bool parseCliOptions(const std::vector<std::string>& args, CliOptions& o, std::string& problem) {
    // Checked over every word first, so "run --bogus --help" prints help rather than an error, and
    // a word "--help" meant as an option's value also counts.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            o.command = CliCommand::Help;
            return true;
        }
        if (a == "--version") {
            o.command = CliCommand::Version;
            return true;
        }
    }
    // The command word must come first; "--profile x run" fails as an unknown command.
    if (args.empty()) {
        problem = "a command is needed";
        return false;
    }
    if (args[0] == "run") o.command = CliCommand::Run;
    else if (args[0] == "watch") o.command = CliCommand::Watch;
    else if (args[0] == "init") o.command = CliCommand::Init;
    else {
        problem = "unknown command '" + args[0] + "'";
        return false;
    }
    // Kept apart until the end, where they become one report style.
    bool quiet = false, json = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        const size_t eq = name.find('=');
        // Only words starting with "--" are split, at the first "=": "--profile=a=b.ini" gives the
        // name "--profile" and the value "a=b.ini", while "x=y" stays whole and is either rejected
        // or taken as init's FILE.
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // Takes the next word whatever it looks like, so "--files --once" reads a list named
        // "--once"; advancing i keeps the loop from reading that word again.
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) {
                problem = name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        auto noValue = [&]() -> bool {
            // "--once=yes" fails: flags take no value, not even one that looks true.
            if (hasValue) problem = name + " takes no value";
            return !hasValue;
        };
        // Tried before the init branch, so every command takes --set.
        if (name == "--set") {
            KeySetting setting;
            if (!takeValue() || !parseKeySetting(value, setting, problem)) return false;
            o.settings.push_back(setting);
        } else if (o.command == CliCommand::Init) {
            // init takes one FILE and --set, nothing else.
            if (!o.initFile.empty() || args[i].empty() || args[i][0] == '-') {
                problem = "init takes a FILE and --set KEY=VALUE, not '" + args[i] + "'";
                return false;
            }
            // Without a FILE, initFile stays empty, which the help text gives as the default
            // profile.
            o.initFile = args[i];
        } else if (name == "--profile") {
            if (!takeValue()) return false;
            // Catches "--profile=" and an empty next word.
            if (value.empty()) {
                problem = "--profile needs a file name";
                return false;
            }
            if (!o.profiles.empty() && o.command != CliCommand::Watch) {
                problem = "run takes one --profile (watch serves several)";
                return false;
            }
            // Duplicates are compared as written, so "a.ini" and "./a.ini" both pass.
            if (std::find(o.profiles.begin(), o.profiles.end(), value) != o.profiles.end()) {
                problem = "the profile " + value + " is given twice";
                return false;
            }
            // o.profile keeps the first: "watch --profile a.ini --profile b.ini" gives profile
            // "a.ini" and profiles {a.ini, b.ini}, while run stops at the second.
            if (o.profiles.empty()) o.profile = value;
            o.profiles.push_back(value);
        } else if (name == "--jobs") {
            uint32_t n = 0;
            if (!takeValue()) return false;
            // 0 and anything above 1024 fail, as does "4 " with its space.
            if (!parseUnsigned(value, n) || n < 1 || n > 1024) {
                problem = "--jobs needs a number of workers from 1 to 1024, not '" + value + "'";
                return false;
            }
            o.jobs = n;
        } else if (name == "--files") {
            if (!takeValue()) return false;
            // Stored as given; "-" for standard input is not treated here.
            o.filesFrom = value;
        } else if (name == "--shard") {
            if (!takeValue()) return false;
            // Split at the first slash: "2/4" gives K 2 of N 4. "4/4" fails because K must be
            // below N, "/4" fails on the empty K, and "2/4/1" fails because "4/1" is not a number.
            const size_t slash = value.find('/');
            uint32_t k = 0, n = 0;
            if (slash == std::string::npos || !parseUnsigned(value.substr(0, slash), k) ||
                !parseUnsigned(value.substr(slash + 1), n) || n < 1 || k >= n) {
                problem = "--shard needs K/N with 0 <= K < N, not '" + value + "'";
                return false;
            }
            o.shard = k;
            o.shards = n;
        } else if (name == "--memory-limit") {
            uint32_t n = 0;
            if (!takeValue()) return false;
            // 1 << 30 MiB is 1073741824, the bound the message names.
            if (!parseUnsigned(value, n) || n < 1 || n > (uint32_t(1) << 30)) {
                problem = "--memory-limit needs a number of MiB from 1 to 1073741824, not '" + value + "'";
                return false;
            }
            o.memoryLimitMiB = n;
        } else if (name == "--keep-going") {
            if (!noValue()) return false;
            o.keepGoing = true;
        } else if (name == "--once") {
            if (!noValue()) return false;
            o.once = true;
        } else if (name == "--null") {
            if (!noValue()) return false;
            o.nulSeparated = true;
        } else if (name == "--quiet") {
            if (!noValue()) return false;
            quiet = true;
        } else if (name == "--json") {
            if (!noValue()) return false;
            json = true;
        } else {
            problem = "unexpected argument '" + args[i] + "'";
            return false;
        }
    }
    // Checked after the loop, so these hold whatever order the options came in.
    if (quiet && json) {
        problem = "--quiet and --json do not go together";
        return false;
    }
    if (o.nulSeparated && o.filesFrom.empty()) {
        problem = "--null goes with --files";
        return false;
    }
    // With both excluded above, JSON and quiet never meet here; neither one gives plain lines.
    o.style = json ? ReportStyle::Json : quiet ? ReportStyle::Quiet : ReportStyle::Lines;
    return true;
}

}  // namespace pix
