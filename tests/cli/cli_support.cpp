/*
 * Helpers for the command-line tests: quote text for sh, write CRLF profiles and sample photos,
 * snapshot or scan output folders, run the program with stdout and stderr captured apart, and read
 * JSON lines through Python. runSplit and jsonFields each pass their data through files in a
 * TempDir of their own. temporaryFiles and finishedOutputCount both tell a temporary from a
 * finished output only by the ".pixmarsh-" name prefix.
 */
#include "cli/cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "writers/writers.h"

namespace fs = std::filesystem;

namespace clitest {

std::string cli() { return PIXMARSH_CLI; }

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    // sh allows no escape inside single quotes, so each quote closes the span, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

void writeProfile(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    // Every line ends in CRLF, the last one included.
    for (const std::string& line : lines) text += line + "\r\n";
    pixtest::writeFile(path, text);
}

void makePhoto(const std::string& path, int w, int h) {
    pix::Image img = pixtest::photoImage(w, h);
    // ASSERT_TRUE returns only from this helper, not from the calling test.
    ASSERT_TRUE(pix::saveImage(img, path)) << path;
}

std::map<std::string, std::vector<uint8_t>> folderBytes(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    // A missing folder gives an empty map instead of an exception. Keys are relative, so snapshots
    // of two folders compare equal when layout and bytes match.
    if (!fs::exists(folder)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = pixtest::readFile(e.path().string());
    return files;
}

std::vector<std::string> temporaryFiles(const std::string& folder) {
    std::vector<std::string> found;
    if (!fs::exists(folder)) return found;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().rfind(".pixmarsh-", 0) == 0) found.push_back(e.path().string());
    return found;
}

size_t finishedOutputCount(const std::string& folder) {
    std::error_code ec;
    size_t n = 0;
    // The error_code overloads end the loop instead of throwing when an entry vanishes. Every
    // entry without the prefix is counted, folders included.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(".pixmarsh-", 0) != 0) ++n;
    return n;
}

Outcome runSplit(const std::string& command) {
    pixtest::TempDir dir;
    Outcome o;
    // The parentheses make both redirections apply to the whole command, even a list or pipeline.
    o.status = pixtest::run("(" + command + ") >" + (dir / "out") + " 2>" + (dir / "err"));
    o.out = pixtest::readText(dir / "out");
    o.err = pixtest::readText(dir / "err");
    return o;
}

std::string jsonFields(const std::string& jsonLines, const std::vector<std::string>& fields) {
    pixtest::TempDir dir;
    pixtest::writeFile(dir / "lines", jsonLines);
    std::string names;
    for (const std::string& f : fields) names += (names.empty() ? "" : ",") + ("'" + f + "'");
    const std::string script =
        "import json,sys\n"
        "for line in open(sys.argv[1], encoding='utf-8', errors='surrogateescape').read().splitlines():\n"
        "    try:\n"
        "        o = json.loads(line)\n"
        "    except ValueError:\n"
        "        print('INVALID'); continue\n"
        "    if not isinstance(o, dict):\n"
        "        print('INVALID'); continue\n"
        "    print('\\t'.join(f + '=' + json.dumps(o[f]) if f in o else f + ' missing' for f in [" + names + "]))\n";
    pixtest::writeFile(dir / "fields.py", script);
    std::string out;
    // EXPECT rather than ASSERT, so whatever was printed is still returned.
    EXPECT_EQ(pixtest::run("python3 " + (dir / "fields.py") + " " + (dir / "lines"), &out), 0);
    return out;
}

}  // namespace clitest
