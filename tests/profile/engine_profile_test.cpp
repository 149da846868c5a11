// The engine's lookup and its value tests.
#include <gtest/gtest.h>

#include "image/error.h"
#include "profile/engine_profile.h"
#include "profile/text.h"
#include "support/test_support.h"

using namespace pix;

using pixtest::profileOf;

// Keys match as a prefix of the line, in any letter case, and the first such line answers. So
// "textsizex=3" answers "textsize" ahead of "textsize=9", and "Smoothing=60" answers "smoothing".
// A bare key reads as "true", surrounding quotes are dropped and only the first '=' splits, so
// "a=b" stays whole. An empty value stays empty instead of taking the default.
TEST(EngineLookup, MatchingRules) {
    const EngineProfile p = profileOf({"quality=\"85\"", "negative", "deleteoriginal=false", "textsizex=3",
                                       "textsize=9", "Smoothing=60", " dpi=100", "textcaption=a=b", "savein="});
    EXPECT_EQ(p.number("quality", "70"), 85);
    EXPECT_EQ(p.valueOf("negative", ""), "true");
    EXPECT_TRUE(p.isSet("deleteoriginal"));
    // isSet only asks whether a line names the key; isTrueTrimmed also needs the value "true", so
    // "deleteoriginal=false" is set but not true.
    EXPECT_FALSE(p.isTrueTrimmed("deleteoriginal"));
    EXPECT_EQ(p.valueOf("textsize", "8"), "3");
    EXPECT_EQ(p.valueOf("smoothing", "0"), "60");
    EXPECT_EQ(p.valueOf("dpi", "300"), "300");  // a leading space answers nothing
    EXPECT_EQ(p.valueOf("textcaption", ""), "a=b");
    EXPECT_EQ(p.valueOf("savein", "x"), "");
    EXPECT_EQ(p.valueOf("prefix", "d"), "d");
}

TEST(EngineLookup, LongValuesAreCut) {
    // 1100 characters go in and 1024 come out: a value is cut to that length.
    const EngineProfile p = profileOf({"textcaption=" + std::string(1100, 'x')});
    EXPECT_EQ(p.valueOf("textcaption", "").size(), 1024u);
}

// The quotes around the savein value go but its backslashes stay. An empty quality makes number()
// throw Error instead of returning the default. A missing file empties the lines, so the same call
// then gives 70.
TEST(EngineLookup, LoadStripsQuotesAndMissingFileIsEmpty) {
    pixtest::TempDir dir;
    pixtest::writeFile(dir / "p.ini", std::string("savein=\"[Source Directory]\\done\\\"\r\nquality=\r\n"));
    EngineProfile p;
    p.loadProfileLines(dir / "p.ini");
    EXPECT_EQ(p.valueOf("savein", ""), "[Source Directory]\\done\\");
    EXPECT_THROW(p.number("quality", "70"), Error);
    p.loadProfileLines(dir / "missing.ini");
    EXPECT_TRUE(p.lines().empty());
    EXPECT_EQ(p.number("quality", "70"), 70);
}

TEST(EngineLookup, TrueTestTrimsButKeepsCase) {
    // Spaces around the value are trimmed before the comparison with "true", but "TRUE" fails, and
    // a bare key counts as true.
    EXPECT_TRUE(profileOf({"grayscale= true "}).isTrueTrimmed("grayscale"));
    EXPECT_FALSE(profileOf({"grayscale=TRUE"}).isTrueTrimmed("grayscale"));
    EXPECT_TRUE(profileOf({"grayscale"}).isTrueTrimmed("grayscale"));
}

// Leading spaces and a sign are accepted. Hex may be led by "$", "x", "X", "0x" or "0X" and may
// span all 32 bits, so "$FFFFFFFF" gives -1. Decimal must fit int32_t, so "2147483648" fails. A
// trailing space, a leading tab, a lone sign, a lone "$" and a fraction all fail.
TEST(NumberTest, ConversionTable) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"85", true, 85},
        {"  -12", true, -12},
        {"+7", true, 7},
        {"$1F", true, 31},
        {"x10", true, 16},
        {"X10", true, 16},
        {"0x10", true, 16},
        {"0X7fffffff", true, 2147483647},
        {"$FFFFFFFF", true, -1},
        {"-$10", true, -16},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"007", true, 7},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"\t5", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(tryNumber(c.text, v), c.ok) << c.text;
        // v is compared only on success; on failure no value is required of it.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// toNumber throws Error, and its message quotes the rejected text.
TEST(NumberTest, ErrorMessageQuotesTheText) {
    try {
        toNumber("abc");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}
