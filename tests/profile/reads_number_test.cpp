// The check's idea of which numbers a run reads, held against the engine: a
// number that is none fails a real run exactly when the check says the run
// reads it, so the check stops no run that would have worked and lets none
// through that would fail at its first file.
#include <gtest/gtest.h>

#include "engine/batch_engine.h"
#include "profile/profile_check.h"
#include "support/test_support.h"
#include "writers/writers.h"

using namespace pix;
using pixtest::TempDir;

namespace {

// Whether one file's run of the profile fails with the number test's message.
bool engineFailsOnNumber(const std::vector<std::string>& lines, const std::string& input, const std::string& bad) {
    BatchEngine engine;
    engine.profile().setLines(lines);
    engine.jobFiles() = {input};
    const std::string message = "'" + bad + "' is not a valid integer value";
    try {
        const RunResult result = engine.runBatch();
        return result.files.at(0).status == FileStatus::Failed && result.files[0].message == message;
    } catch (const std::exception& e) {
        return e.what() == message;  // read once before the first file
    }
}

}  // namespace

TEST(ReadsNumber, AgreesWithTheEngine) {
    TempDir dir;
    const std::string input = dir / "p.jpg";
    ASSERT_TRUE(saveImage(pixtest::photoImage(12, 8), input));
    const std::string out = "savein=\"" + (dir / "out/") + "\"";
    const std::vector<std::vector<std::string>> profiles = {
        {},
        {"textcaption=\"hi\""},
        {"textcaption=\"  \""},
        {"resizemethod=\"downsizebypixel\""},
        {"resizemethod=\"resizebypixel\"", "keepdimensionratio=true"},
        {"resizemethod=\"resizebypixel\""},
        {"resizemethod=\"resizebypixel\"", "keepdimensionratio=true", "minwidth=\"4\""},
        {"resizemethod=\"upsizebypercent\""},
        {"resizemethod=\"DownSizeByPercent\""},
        {"resizemethod=\"2x\"", "keepdimensionratio=false"},
        {"resizemethod=\"nothing\"", "keepdimensionratio=false"},
        {"resizemethod=\"nothing\""},
    };
    const Key numberKeys[] = {Key::Height,    Key::Width,    Key::Percentage, Key::Brightness, Key::Contrast,
                              Key::TextSize,  Key::Quality,  Key::Smoothing,  Key::Dpi,        Key::Interval,
                              Key::MinHeight, Key::MinWidth, Key::MaxHeight,  Key::MaxWidth,   Key::SettleSeconds,
                              Key::MemoryLimit};
    size_t read = 0, unread = 0;
    for (const std::vector<std::string>& base : profiles)
        for (Key key : numberKeys)
            for (const std::string bad : {"bad", ""}) {
                // The bad line first, so that it answers the key.
                std::vector<std::string> lines = {std::string(keyName(key)) + "=\"" + bad + "\"", out};
                lines.insert(lines.end(), base.begin(), base.end());
                EngineProfile profile;
                profile.setLines(lines);
                const bool checked = readsNumber(profile, key);
                (checked ? read : unread)++;
                EXPECT_EQ(engineFailsOnNumber(lines, input, bad), checked)
                    << keyName(key) << "=\"" << bad << "\" with " << (base.empty() ? "nothing" : base.front());
            }
    // Both answers were put to the test.
    EXPECT_GT(read, 0u);
    EXPECT_GT(unread, 0u);
}
