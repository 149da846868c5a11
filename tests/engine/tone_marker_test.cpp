// Brightness, contrast, grayscale, negative and the processed marker.
#include <gtest/gtest.h>

#include <set>

#include "engine/processed_marker.h"
#include "imageops/tone.h"
#include "support/test_support.h"

using namespace pix;

namespace {
// The channels are ints so brace lists and hsv99Shift's references work on plain numbers, and the
// defaulted == lets EXPECT_EQ compare whole colours.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// This is the per-pixel model: hue and saturation shifts are 0, only the value moves by dv, and it
// works on a copy of the colour.
Rgb shifted(Rgb c, int dv) {
    hsv99Shift(c.r, c.g, c.b, 0, 0, dv);
    return c;
}
// Runs adjustHsv on a one-pixel image, so the whole-image path is what is checked.
Rgb brightnessOf(Rgb c, int dv) {
    // makeImage takes 0xRRGGBB, but the row stores blue, green, red, which is why red is read back
    // from p[2].
    Image img = pixtest::makeImage(1, 1, [&](int, int) { return uint32_t(c.r << 16 | c.g << 8 | c.b); });
    adjustHsv(img, 0, 0, dv);
    const uint8_t* p = img.row(0);
    return {p[2], p[1], p[0]};
}
}  // namespace

// Even dv 0 moves most colours, e.g. 128 gray becomes 129 and 1 becomes 0, while pure red, black
// and white stay. A dv of ±100 saturates at 255 or clears to black.
TEST(Brightness, WorkedNumbers) {
    const struct {
        Rgb in;
        int dv;
        Rgb out;
    } cases[] = {
        {{128, 128, 128}, 0, {129, 129, 129}}, {{1, 1, 1}, 0, {0, 0, 0}},         {{2, 2, 2}, 0, {3, 3, 3}},
        {{200, 100, 50}, 0, {201, 103, 52}},   {{10, 200, 30}, 0, {13, 201, 33}},  {{255, 0, 0}, 0, {255, 0, 0}},
        {{0, 0, 0}, 0, {0, 0, 0}},             {{255, 255, 255}, 0, {255, 255, 255}},
        {{0, 0, 0}, 10, {26, 26, 26}},         {{128, 128, 128}, 10, {155, 155, 155}},
        {{200, 100, 50}, 10, {227, 116, 59}},  {{255, 255, 255}, -10, {229, 229, 229}},
        {{200, 100, 50}, -10, {175, 90, 46}},  {{200, 100, 50}, 100, {255, 129, 64}},
        {{200, 100, 50}, -100, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shifted(c.in, c.dv), c.out) << c.in.r << "," << c.in.g << "," << c.in.b << " by " << c.dv;
        EXPECT_EQ(brightnessOf(c.in, c.dv), c.out);
    }
}

// Gray inputs pass through a scale that leaves 100 distinct outputs from 256 inputs, and 156 of
// the inputs come out changed.
TEST(Brightness, GrayLevelsQuantiseToOneHundred) {
    int changed = 0;
    std::set<int> levels;
    for (int v = 0; v < 256; ++v) {
        const Rgb out = shifted({v, v, v}, 0);
        changed += out.r != v;
        levels.insert(out.r);
    }
    EXPECT_EQ(changed, 156);
    EXPECT_EQ(levels.size(), 100u);
}

// The whole-image result must equal the per-pixel model at every pixel of an odd-sized photo.
// ASSERT stops at the first mismatch and reports its byte offset.
TEST(Brightness, MemoisedImageMatchesPerPixelModel) {
    Image img = pixtest::photoImage(97, 61);
    Image expected = img;
    adjustHsv(img, 0, 0, 7);
    for (size_t i = 0; i < expected.pixels.size(); i += 3) {
        Rgb c{expected.pixels[i + 2], expected.pixels[i + 1], expected.pixels[i]};
        c = shifted(c, 7);
        ASSERT_EQ((Rgb{img.pixels[i + 2], img.pixels[i + 1], img.pixels[i]}), c) << i;
    }
}

// In a bilevel image, bit 0x80 of the row's first byte is the leftmost pixel. After conversion it
// is white (255) and its neighbour stays black.
TEST(Brightness, BilevelBecomesColour) {
    Image img;
    img.allocate(9, 3, Layout::Bilevel);
    img.row(1)[0] = 0x80;
    adjustHsv(img, 0, 0, 0);
    ASSERT_EQ(img.layout, Layout::Bgr24);
    EXPECT_EQ(img.row(1)[0], 255);
    EXPECT_EQ(img.row(1)[3], 0);
}

// Factors are 16.16 fixed point, so 65536 is 1.0. Above zero each step adds 0.1, truncated: 1
// gives 72089 and 50 gives 6.0. −25 halves, −100 gives 0 and −400 gives −1.0.
TEST(Contrast, FactorTable) {
    const std::pair<int, int32_t> cases[] = {{-100, 0},    {-99, 328},    {-50, 19195},  {-25, 32768},
                                             {-1, 58982},  {0, 65536},    {1, 72089},    {3, 85196},
                                             {5, 98304},   {50, 393216},  {100, 720896}, {-400, -65536}};
    for (auto [a, k] : cases) EXPECT_EQ(contrastFactor(a), k) << a;
}

TEST(Contrast, MeansTruncatePerRowAndStretch) {
    // Red sums to 1 over three pixels, and the mean truncates to 0.
    Image img = pixtest::makeImage(3, 1, [](int x, int) { return x == 2 ? 0x010000u : 0u; });
    EXPECT_EQ(channelMeans(img).r, 0);
    Image photo = pixtest::photoImage(50, 40);
    const Image before = photo;
    adjustContrast(photo, 0);
    EXPECT_EQ(photo.pixels, before.pixels);
    // Factor 0 flattens every pixel onto the channel means, so the means are taken from the
    // unchanged copy.
    adjustContrast(photo, -100);
    const ChannelMeans m = channelMeans(before);
    for (size_t i = 0; i < photo.pixels.size(); i += 3) {
        ASSERT_EQ(photo.pixels[i], m.b);
        ASSERT_EQ(photo.pixels[i + 1], m.g);
        ASSERT_EQ(photo.pixels[i + 2], m.r);
    }
    // +10 doubles deviations about the mean; quot truncates toward zero.
    Image two = pixtest::makeImage(2, 1, [](int x, int) { return x ? 0x0A0A0Au : 0x070707u; });
    adjustContrast(two, 10);  // mean 8: 7 -> 8 + (-1*2) = 6, 10 -> 8 + 4 = 12
    EXPECT_EQ(two.row(0)[0], 6);
    EXPECT_EQ(two.row(0)[3], 12);
}

TEST(GrayAndNegative, Levels) {
    EXPECT_EQ(grayLevel(255, 255, 255), 255);
    // Pure red, green and blue give 53, 181 and 20, which sum to 254, yet white still maps to 255.
    EXPECT_EQ(grayLevel(255, 0, 0), 53);
    EXPECT_EQ(grayLevel(0, 255, 0), 181);
    EXPECT_EQ(grayLevel(0, 0, 255), 20);
    EXPECT_EQ(grayLevel(128, 128, 128), 128);
    Image img = pixtest::makeImage(2, 1, [](int x, int) { return x ? 0xC86432u : 0xFF0000u; });
    convertToGray(img);
    // After gray, all three channels share one level, so the negative leaves 255 minus that level
    // in each byte.
    makeNegative(img);
    EXPECT_EQ(img.row(0)[0], 255 - 53);
    EXPECT_EQ(img.row(0)[1], 255 - 53);
    EXPECT_EQ(img.row(0)[3], 255 - grayLevel(200, 100, 50));
}

// The payload is 21 bytes: four zero bytes, a little-endian length of 13, then the 13 characters,
// one bit per pixel byte.
TEST(ProcessedMarker, PayloadInLowBits) {
    Image img = pixtest::photoImage(60, 4);
    img.pixels[0] = 255;  // a 255 that must become even goes down to 254
    writeProcessedMarker(img);
    std::vector<uint8_t> bytes(21, 0);
    // Bit i is the low bit of byte i and goes to payload byte i / 8 at position i % 8, least
    // significant first.
    for (size_t i = 0; i < 168; ++i) bytes[i / 8] |= uint8_t((img.pixels[i] & 1) << (i % 8));
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 13, 0, 0, 0, 'q', 'x', 'o', ' ', 'p', 'r', 'o',
                                           'c', 'e', 's', 's', 'e', 'd'};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(img.pixels[0], 254);
}

TEST(ProcessedMarker, SmallAndBilevelImages) {
    Image img = pixtest::makeImage(3, 3, [](int, int) { return 0xFFFFFFu; });
    writeProcessedMarker(img);  // 27 bytes carry the first 27 bits: all zero but bit 26 (byte 3 is 0, 4 = 13)
    for (size_t i = 0; i < 27; ++i) EXPECT_EQ(img.pixels[i], 254) << i;
    Image bits;
    bits.allocate(70, 3, Layout::Bilevel);
    writeProcessedMarker(bits);
    // The 70×3 bilevel image becomes Bgr24, giving 630 bytes, enough for all 168 payload bits.
    EXPECT_EQ(bits.layout, Layout::Bgr24);
    EXPECT_EQ(bits.pixels[32], 1);  // bit 32 of the payload: the 1 of the length 13
}
