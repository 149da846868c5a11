// Photos as cameras and phones make them, end to end through the batch run:
// orientation tags turned upright in every output format, embedded colour
// profiles converted to sRGB (or kept), and the metadata policy read back
// with exiftool.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/batch_engine.h"
#include "readers/readers.h"
#include "support/test_support.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Runs the profile over the fixtures (copied into in/), outputs in out/;
// returns the outputs' paths in the order of the inputs.
std::vector<std::string> convert(const TempDir& dir, const std::vector<std::string>& fixtures,
                                 std::vector<std::string> lines) {
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    BatchEngine engine;
    for (const std::string& name : fixtures) {
        fs::copy_file(pixtest::dataPath(name), dir / ("in/" + name), fs::copy_options::overwrite_existing);
        engine.jobFiles().push_back(dir / ("in/" + name));
    }
    lines.push_back("savein=" + (dir / "out/"));
    engine.profile().setLines(lines);
    const RunResult result = engine.runBatch();
    std::vector<std::string> outputs;
    for (const FileOutcome& f : result.files) {
        EXPECT_EQ(f.status, FileStatus::Written) << f.input << ": " << f.message;
        outputs.push_back(f.output);
    }
    return outputs;
}

Image decode(const std::string& path) {
    Image img;
    EXPECT_TRUE(loadImage(path, img)) << path;
    return img;
}

// Mean absolute difference of the colour bytes; infinity for other sizes.
double meanDifference(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return INFINITY;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

std::string exiftool(const std::string& args, const std::string& path) {
    std::string out;
    pixtest::run("exiftool -a -G1 -s " + args + " '" + path + "' 2>&1", &out);
    return out;
}

const char* const kFormats[] = {"jpg", "png", "bmp", "gif", "pcx", "tiff", "jpg2000"};

}  // namespace

// Each stored picture with its tag comes out as the upright original does,
// in every output format: exactly from the lossless inputs, within JPEG's
// coding noise from the JPEG ones (whose stored blocks differ).
TEST(PhotoOrientation, EveryTagComesOutUprightInEveryFormat) {
    const struct {
        const char* suffix;
        const char* upright;
        bool lossy;
    } inputs[] = {
        {".png", "photo_upright.png", false},
        {".tif", "photo_upright.tif", false},
        {"_jpeg.tif", "photo_orient1_jpeg.tif", true},  // JPEG-coded TIFF: libtiff's RGBA road
        {".jpg", "photo_upright.jpg", true},
    };
    for (const auto& input : inputs)
        for (const char* format : kFormats) {
            // A wrong turn differs by 45 levels or more on average; the coding
            // noise of a JPEG input's other block grid, passed through a
            // palette or a lossy coder, stays below 8.
            const std::string f = format;
            const double tolerance = !input.lossy ? 0 : f == "gif" || f == "jpg2000" ? 8 : 3;
            TempDir dir;
            std::vector<std::string> fixtures = {input.upright};
            for (int tag = 1; tag <= 8; ++tag) fixtures.push_back("photo_orient" + std::to_string(tag) + input.suffix);
            // brightness=0 asks for an encoding even where the format stays.
            const auto outputs =
                convert(dir, fixtures, {"imageformat=" + std::string(format), "prefix=o_", "brightness=0"});
            ASSERT_EQ(outputs.size(), fixtures.size());
            const Image upright = decode(outputs[0]);
            for (int tag = 1; tag <= 8; ++tag) {
                const Image out = decode(outputs[size_t(tag)]);
                EXPECT_LE(meanDifference(out, upright), tolerance)
                    << fixtures[size_t(tag)] << " as " << format << " (" << out.width << " x " << out.height << ")";
            }
        }
}

// Upright before the resize's box, the profile's own turn and the caption:
// the tagged picture gives what the upright one gives.
TEST(PhotoOrientation, ResizeTurnAndCaptionSeeTheUprightPicture) {
    const std::vector<std::string> profiles[] = {
        {"resizemethod=downsizebypixel", "width=20", "height=18", "keepdimensionratio=true",
         "resamplemethod=triangle"},
        {"resizemethod=resizebypixel", "keepdimensionratio=false", "width=30", "height=16",
         "resamplemethod=lanczos3"},
        {"resizemethod=2x", "orientation=left90", "textcaption=Hi", "textsize=8", "textalignment=bottomright"},
    };
    for (const auto& lines : profiles) {
        TempDir dir;
        std::vector<std::string> withFormat = lines;
        withFormat.push_back("imageformat=png");
        const auto outputs =
            convert(dir, {"photo_upright.png", "photo_orient5.png", "photo_orient6.png", "photo_orient8.png"},
                    withFormat);
        const Image upright = decode(outputs[0]);
        for (size_t i = 1; i < outputs.size(); ++i)
            EXPECT_LE(meanDifference(decode(outputs[i]), upright), 0.5) << outputs[i] << " with " << lines[0];
    }
}

// autorotate=false keeps today's output: the stored picture as stored; the
// unchanged-copy road stays a byte copy with its tag whatever autorotate says.
TEST(PhotoOrientation, FalseLeavesThePictureAndCopiesStayCopies) {
    TempDir dir;
    const auto off = convert(dir, {"photo_orient6.png"}, {"brightness=0", "autorotate=false"});
    // Not turned: the stored sides, and the stored levels but for the few the
    // brightness and contrast steps' colour round trip moves.
    const Image stored = decode(pixtest::dataPath("photo_orient6.png"));
    EXPECT_LE(meanDifference(decode(off[0]), stored), 3.0);

    for (const char* setting : {"autorotate=true", "autorotate=false"}) {
        TempDir copyDir;
        const auto copied = convert(copyDir, {"photo_orient6.jpg"}, {setting});
        EXPECT_EQ(pixtest::readFile(copied[0]), pixtest::readFile(pixtest::dataPath("photo_orient6.jpg"))) << setting;
    }
}

// A HEIF picture is shown as its own transforms say; the orientation tag of
// the EXIF it carries is ignored, as libheif's tools ignore it (heif-convert
// gives the stored 24 x 40), so it is never turned a second time.
TEST(PhotoOrientation, AHeifTagIsNotAppliedAgain) {
    TempDir dir;
    const auto outputs = convert(dir, {"heif_orient6.heic"}, {"imageformat=png", "brightness=0"});
    const Image output = decode(outputs[0]);
    EXPECT_EQ(output.width, 24);
    EXPECT_EQ(output.height, 40);
    EXPECT_LE(meanDifference(output, decode(pixtest::dataPath("heif_orient6.heic"))), 3.0);
}

// Metadata carried into a turned output says orientation 1, in EXIF (JPEG,
// PNG) as read back by exiftool.
TEST(PhotoOrientation, CarriedMetadataSaysOrientationOne) {
    PIXTEST_NEEDS_TOOLS("exiftool");
    for (const char* format : {"jpg", "png"}) {
        TempDir dir;
        const auto outputs = convert(dir, {"photo_orient6.jpg"}, {"imageformat=" + std::string(format), "brightness=0"});
        EXPECT_NE(exiftool("-n -Orientation", outputs[0]).find(": 1"), std::string::npos) << format;
    }
}

// A wide-gamut RGB, a gray and a press CMYK picture come out within 3 levels of
// LittleCMS's own perceptual conversion (Pillow's ImageCms, see the
// fixtures), with no profile left in the output.
TEST(ColourProfile, ConvertedToSrgbAsLittleCmsConverts) {
    const struct {
        const char* input;
        const char* reference;
    } cases[] = {
        {"photo_adobergb.png", "photo_adobergb_srgb_ref.png"},
        {"photo_gray_profile.png", "photo_gray_srgb_ref.png"},  // a gray profile is converted even when kept
        {"photo_cmyk.jpg", "photo_cmyk_srgb_ref.png"},
    };
    for (const auto& c : cases)
        for (const char* setting : {"colorprofile=srgb", "colorprofile=keep"}) {
            TempDir dir;
            const auto outputs = convert(dir, {c.input}, {"imageformat=png", "brightness=0", setting});
            const Image out = decode(outputs[0]);
            const Image reference = decode(pixtest::dataPath(c.reference));
            const bool kept = std::string(setting) == "colorprofile=keep" && std::string(c.input) == "photo_adobergb.png";
            if (kept) {
                // The pixels stay as they were (but for the few levels of the
                // brightness step's round trip), described by the input's profile.
                EXPECT_LE(meanDifference(out, decode(pixtest::dataPath(c.input))), 3.0) << c.input;
                EXPECT_EQ(out.params.iccProfile, decode(pixtest::dataPath(c.input)).params.iccProfile) << c.input;
                continue;
            }
            EXPECT_LE(meanDifference(out, reference), 3.0) << c.input << " " << setting;
            EXPECT_TRUE(out.params.iccProfile.empty()) << c.input << " " << setting;
        }
}

// keep embeds the input's profile in every format that holds one and
// converts for the formats that cannot.
TEST(ColourProfile, KeepEmbedsWhereTheFormatHoldsAProfile) {
    PIXTEST_NEEDS_TOOLS("exiftool");
    const Image reference = decode(pixtest::dataPath("photo_adobergb_srgb_ref.png"));
    const Image original = decode(pixtest::dataPath("photo_adobergb.png"));
    std::vector<std::string> formats(std::begin(kFormats), std::end(kFormats));
    formats.insert(formats.end(), {"webp", "avif"});
    for (const std::string& format : formats) {
        TempDir dir;
        const auto outputs = convert(dir, {"photo_adobergb.png"},
                                     {"imageformat=" + format, "colorprofile=keep", "brightness=0"});
        const bool holds = format == "jpg" || format == "png" || format == "tiff" || format == "webp" ||
                           format == "avif";
        // Pixels compared where the format keeps them as they are.
        const bool lossless = format == "png" || format == "tiff" || format == "bmp" || format == "pcx";
        const std::string seen = exiftool("-ICC_Profile:ProfileDescription", outputs[0]);
        EXPECT_EQ(seen.find("Adobe RGB") != std::string::npos, holds) << format << ": " << seen;
        if (lossless) {
            EXPECT_LE(meanDifference(decode(outputs[0]), holds ? original : reference), 3.0) << format;
        }
    }
}

// An RGB profile describes colour pixels: a bilevel output under keep
// carries none (palette outputs hold RGB colours and carry it).
TEST(ColourProfile, AKeptRgbProfileStaysOutOfGrayOutputs) {
    PIXTEST_NEEDS_TOOLS("exiftool");
    const std::vector<std::vector<std::string>> cases = {
        {"imageformat=tiffg4", "colordepth=1"},
        {"imageformat=tiff", "colordepth=1"},
        {"imageformat=png", "colordepth=1"},
    };
    for (std::vector<std::string> lines : cases) {
        SCOPED_TRACE(lines.front());
        lines.push_back("colorprofile=keep");
        TempDir dir;
        const auto outputs = convert(dir, {"photo_adobergb.png"}, lines);
        const std::string seen = exiftool("-ICC_Profile:ProfileDescription", outputs[0]);
        EXPECT_EQ(seen.find("Adobe RGB"), std::string::npos) << seen;
    }
}

// nogps leaves out the GPS position of EXIF and XMP, strip every block, on
// the unchanged-copy road (the JPEG's metadata rewritten, its coded pixels
// kept) and on the encode roads alike; keep carries them into PNG and TIFF.
TEST(MetadataPolicy, ReadBackWithExiftool) {
    PIXTEST_NEEDS_TOOLS("exiftool");
    const struct {
        std::vector<std::string> lines;
        std::vector<const char*> present, absent;
    } cases[] = {
        {{"metadata=nogps"}, {"Artist", "XMP-dc] ", "Comment"}, {"GPS"}},
        {{"metadata=nogps", "imageformat=png"}, {"Artist", "XMP-dc] "}, {"GPS"}},
        {{"metadata=nogps", "grayscale"}, {"Artist", "XMP-dc] ", "Comment"}, {"GPS"}},
        {{"metadata=strip"}, {}, {"GPS", "Artist", "XMP", "Comment"}},
        {{"metadata=strip", "imageformat=tiff"}, {}, {"GPS", "Artist", "XMP-dc", "Comment"}},
        {{"metadata=strip", "imageformat=png"}, {}, {"GPS", "Artist", "XMP", "Comment"}},
        {{"metadata=keep", "imageformat=png"}, {"Artist", "XMP-dc] ", "GPSLatitude"}, {}},
        {{"imageformat=tiff"}, {"XMP-dc] ", "XMP-exif", "GPSLatitude", "XMP-tiff", "Pixcam"}, {"XResolution                     : 1"}},
        {{"metadata=nogps", "imageformat=tiff"}, {"XMP-dc] ", "Pixcam"}, {"GPS"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto outputs = convert(dir, {"photo_gps.jpg"}, c.lines);
        const std::string seen = exiftool("", outputs[0]);
        for (const char* tag : c.present) EXPECT_NE(seen.find(tag), std::string::npos) << c.lines[0] << " " << tag << "\n" << seen;
        for (const char* tag : c.absent) EXPECT_EQ(seen.find(tag), std::string::npos) << c.lines[0] << " " << tag << "\n" << seen;
    }
}

// The copy road under nogps keeps the coded picture: the same pixels decode.
TEST(MetadataPolicy, RewrittenCopyKeepsTheCodedPixels) {
    TempDir dir;
    const auto outputs = convert(dir, {"photo_gps.jpg"}, {"metadata=nogps"});
    const auto in = pixtest::readFile(pixtest::dataPath("photo_gps.jpg"));
    const auto out = pixtest::readFile(outputs[0]);
    EXPECT_NE(in, out);
    Image a = decode(pixtest::dataPath("photo_gps.jpg")), b = decode(outputs[0]);
    EXPECT_EQ(a.pixels, b.pixels);
}

// Workers at once parse and edit EXIF and XMP and convert colours: every
// output is as a lone worker makes it.
TEST(MetadataPolicy, ParallelWorkersGiveWhatOneGives) {
    TempDir alone, together;
    const auto single = convert(alone, {"photo_gps.jpg", "photo_adobergb.png"}, {"metadata=nogps", "imageformat=png"});
    fs::create_directories(together / "in");
    fs::create_directories(together / "out");
    BatchEngine engine;
    engine.options().jobs = 4;
    for (int i = 0; i < 24; ++i) {
        const std::string fixture = i % 2 ? "photo_adobergb.png" : "photo_gps.jpg";
        const std::string name = together / ("in/" + std::to_string(i) + (i % 2 ? ".png" : ".jpg"));
        fs::copy_file(pixtest::dataPath(fixture), name);
        engine.jobFiles().push_back(name);
    }
    engine.profile().setLines({"metadata=nogps", "imageformat=png", "savein=" + (together / "out/")});
    const RunResult result = engine.runBatch();
    ASSERT_EQ(result.files.size(), 24u);
    for (size_t i = 0; i < result.files.size(); ++i) {
        ASSERT_EQ(result.files[i].status, FileStatus::Written) << result.files[i].message;
        EXPECT_EQ(pixtest::readFile(result.files[i].output), pixtest::readFile(single[i % 2])) << i;
    }
}

// The banded resize road converts each row as it is decoded, before the
// scaler: the result is LittleCMS's conversion resized.
TEST(ColourProfile, RowsConvertBeforeTheBandedResize) {
    for (const char* input : {"photo_adobergb.png", "photo_cmyk.jpg"}) {
        TempDir dir;
        const std::string reference =
            std::string(input) == "photo_cmyk.jpg" ? "photo_cmyk_srgb_ref.png" : "photo_adobergb_srgb_ref.png";
        const auto outputs = convert(dir, {input, reference},
                                     {"imageformat=tiff", "resizemethod=3/4x", "resamplemethod=triangle"});
        EXPECT_LE(meanDifference(decode(outputs[0]), decode(outputs[1])), 3.0) << input;
    }
}
