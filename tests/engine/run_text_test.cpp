// Texts built from a run's result: sizes in decimal units, failed files.
#include <gtest/gtest.h>

#include "engine/run_text.h"

using namespace pix;

// The cases pin the steps of 1000 and the single decimal shown. 1049 and 1050 fall on either side
// of the 1.05 kB boundary. 999949 stays at 999.9 kB, while 999950 rounds to 1000.0 kB and so is
// shown one unit up, as 1.0 MB.
TEST(RunText, SizesInDecimalUnits) {
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},           {999, "999 B"},         {1000, "1.0 kB"},          {1049, "1.0 kB"},
        {1050, "1.1 kB"},     {15200000, "15.2 MB"},  {999949, "999.9 kB"},      {999950, "1.0 MB"},
        {999999999, "1.0 GB"}, {1234567890123, "1.2 TB"},
    };
    // Streaming the byte count names the failing case among the ten.
    for (const auto& c : cases) EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

TEST(RunText, SizeChange) {
    // The percentage is (after − before) / before: −14000000 / 15200000 is −92.1 %, shown as −92
    // with the minus sign U+2212 rather than a hyphen.
    EXPECT_EQ(sizeChangeText(15200000, 1200000), "15.2 MB \u2192 1.2 MB (\u221292 %)");
    EXPECT_EQ(sizeChangeText(1000, 1050), "1.0 kB \u2192 1.1 kB (+5 %)");
    // A change of 4 in 1000 is 0.4 %, which rounds to 0 and is shown with no sign.
    EXPECT_EQ(sizeChangeText(1000, 1004), "1.0 kB \u2192 1.0 kB (0 %)");
    // A size of zero before gives no ratio, so the text stops after the arrow with no percentage
    // part.
    EXPECT_EQ(sizeChangeText(0, 0), "0 B \u2192 0 B");
    EXPECT_EQ(changePercentText(200, 1), "\u2212100 %");  // 99.5 rounds away from zero
}

// Only Failed outcomes produce lines, each input once in first-seen order. A message that already
// names its file, as c's does, is expected as it stands, while a's message gets the path in front.
TEST(RunText, EachFailedFileOnceWithItsCause) {
    RunResult r;
    auto add = [&](const std::string& input, FileStatus status, const std::string& message) {
        FileOutcome f;
        f.input = input;
        f.status = status;
        f.message = message;
        r.files.push_back(f);
    };
    add("/in/a.jpg", FileStatus::Failed, "'x' is not a valid integer value");
    add("/in/b.jpg", FileStatus::Written, "");
    add("/in/c.jpg", FileStatus::Failed, "Cannot open file /in/c.jpg");
    add("/in/a.jpg", FileStatus::Failed, "'x' is not a valid integer value");  // listed twice
    add("/in/d.jpg", FileStatus::Skipped, "too small");
    add("/in/e.jpg", FileStatus::NotTried, "");
    EXPECT_EQ(failureLines(r), (std::vector<std::string>{"/in/a.jpg: 'x' is not a valid integer value",
                                                         "Cannot open file /in/c.jpg"}));
}
