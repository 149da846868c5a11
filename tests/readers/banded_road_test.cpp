// The banded road (rows resized as the reader decodes them) against the
// whole-raster road (load, then resample): the same bytes for every fixture
// of every reader, every filter, scaling down and up, alpha and bilevel
// inputs, and files that break off.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/shared_photo.h"
#include "image/error.h"
#include "image/sink.h"
#include "imageops/band_scaler.h"
#include "imageops/resample_filters.h"
#include "imageops/scaler.h"
#include "readers/raster_rows.h"
#include "readers/readers.h"
#include "support/attack_files.h"
#include "support/test_support.h"
#include "writers/writers.h"

using namespace pix;
using pixtest::TempDir;

namespace {

// Image files among the fixtures (every extension some reader lists).
std::vector<std::string> fixtureImages() {
    std::vector<std::string> names;
    const std::string folder = PIXMARSH_TEST_DATA;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name[0] != '.' && findReader(name)) names.push_back(folder + "/" + name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// JPEG variants made here (no JPEG is kept among the fixtures): 4:2:0 and
// 4:4:4, progressive, gray, and one cut off in the middle of its scan.
std::vector<std::string> madeJpegs(const TempDir& dir) {
    struct Variant {
        const char* name;
        bool progressive;
        JpegChromaKind chroma;
        JpegColourSpaceKind space;
        size_t cutTo;  // 0: whole
    };
    const Variant variants[] = {
        {"base420.jpg", false, JpegChromaKind::S2x2, JpegColourSpaceKind::YCbCr, 0},
        {"base444.jpg", false, JpegChromaKind::S1x1, JpegColourSpaceKind::YCbCr, 0},
        {"progressive.jpg", true, JpegChromaKind::S2x2, JpegColourSpaceKind::YCbCr, 0},
        {"gray.jpg", false, JpegChromaKind::S2x2, JpegColourSpaceKind::Gray, 0},
        {"cmyk.jpg", false, JpegChromaKind::S1x1, JpegColourSpaceKind::CMYK, 0},
        {"cut.jpg", false, JpegChromaKind::S2x2, JpegColourSpaceKind::YCbCr, 900},
        {"cut_progressive.jpg", true, JpegChromaKind::S2x2, JpegColourSpaceKind::YCbCr, 1500},
    };
    std::vector<std::string> paths;
    for (const Variant& v : variants) {
        Image img = pixtest::photoImage(61, 47);
        img.params.jpeg.progressive = v.progressive;
        img.params.jpeg.chroma = v.chroma;
        img.params.jpeg.colourSpace = v.space;
        MemorySink sink;
        writeJpeg(img, sink);
        std::vector<uint8_t> bytes = sink.bytes();
        if (v.cutTo) bytes.resize(std::min(bytes.size(), v.cutTo));
        pixtest::writeFile(dir / v.name, bytes);
        paths.push_back(dir / v.name);
    }
    return paths;
}

std::string extensionOf(const std::string& path) { return path.substr(path.rfind('.') + 1); }

// The formats whose readers hand out rows in order (some of their files,
// interlaced or converted by the library, are still read whole).
// Fixtures cut off at two thirds of their length: what was decoded stays,
// the rest is filler (background, black or gray, as each reader has it).
std::vector<std::string> cutFixtures(const TempDir& dir) {
    const char* names[] = {"bmp_rgb24_v5.bmp", "bmp_pal8.bmp", "bmp_bw1.bmp",    "pcx_rgb24.pcx", "pcx_pil_1.pcx",
                           "png_rgb8.png",     "png_gray1.png", "png_rgba8.png", "tiff_rgb_lzw.tif",
                           "tiff_rgba.tif",    "gif_red_yellow.gif"};
    std::vector<std::string> paths;
    for (const char* name : names) {
        std::vector<uint8_t> bytes = pixtest::readFile(pixtest::dataPath(name));
        bytes.resize(bytes.size() * 2 / 3);
        paths.push_back(dir / (std::string("cut_") + name));
        pixtest::writeFile(paths.back(), bytes);
    }
    return paths;
}

bool hasRowReader(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext == "jpg" || ext == "png" || ext == "tif" || ext == "gif" || ext == "bmp" || ext == "pcx";
}

struct Request {
    const char* what;
    int32_t width, height;  // as the size request of the scaler, from W and H
};

}  // namespace

TEST(BandedRoad, GivesTheBytesOfTheWholeRasterRoad) {
    TempDir dir;
    std::vector<std::string> files = fixtureImages();
    ASSERT_GT(files.size(), 40u);
    for (const std::string& p : madeJpegs(dir)) files.push_back(p);
    for (const std::string& p : cutFixtures(dir)) files.push_back(p);
    std::map<std::string, int> banded;  // by extension
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        Image whole;
        whole.blank();
        bool readable = true;
        try {
            loadImage(path, whole);
        } catch (const std::exception&) {
            readable = false;  // the banded road must refuse it alike
        }
        const int32_t W = whole.width, H = whole.height;
        const Request requests[] = {
            {"down", std::max(1, W * 2 / 5), std::max(1, H / 3)},
            {"up", W * 2 + 1, H * 3 / 2},
            {"width only", W / 2 + 1, H},
            {"to one row", W, 1},
        };
        // The rows resized on this thread, and on a helper thread while this
        // one decodes (piped).
        for (const bool piped : {false, true})
        for (int filter = kFilterNone; filter <= kFilterLanczos3; ++filter)
            for (const Request& r : requests) {
                SCOPED_TRACE(std::string(r.what) + " with filter " + std::to_string(filter) + (piped ? ", piped" : ""));
                Image band;
                band.blank();
                RasterRows rows(band, [&](int32_t w, int32_t h, Layout layout, bool alpha) {
                    TargetSize t;
                    EXPECT_TRUE(resolveSizeRequest(w, h, r.width, r.height, t));
                    std::unique_ptr<RowConsumer> c = std::make_unique<BandScaler>(w, h, layout, alpha, t, filter);
                    if (piped) c = std::make_unique<PipedConsumer>(std::move(c), Image::rowBytes(layout, w), w, alpha);
                    return c;
                });
                LoadResult result;
                if (!readable) {
                    EXPECT_ANY_THROW(loadImageBanded(path, band, rows));
                    continue;
                }
                result = loadImageBanded(path, band, rows);
                EXPECT_EQ(result.sourceWidth, W);
                EXPECT_EQ(result.sourceHeight, H);
                Image expect;
                expect.blank();
                loadImage(path, expect);
                if (W > 2 && H > 2) resample(expect, r.width, r.height, filter);
                // Rows in order from a row reader go the banded way; the
                // others (and tiny images) are read whole and resized after.
                if (!result.resized && W > 2 && H > 2) resample(band, r.width, r.height, filter);
                banded[extensionOf(path)] += result.resized;
                if (!hasRowReader(path) || W <= 2 || H <= 2 || path.find("interlaced") != std::string::npos) {
                    EXPECT_FALSE(result.resized);
                }
                ASSERT_EQ(band.width, expect.width);
                ASSERT_EQ(band.height, expect.height);
                ASSERT_EQ(band.layout, expect.layout);
                EXPECT_TRUE(band.pixels == expect.pixels);
                EXPECT_TRUE(band.alpha == expect.alpha);
                EXPECT_EQ(band.dataEndedEarly, expect.dataEndedEarly);
                EXPECT_EQ(band.dataCorrupt, expect.dataCorrupt);
                EXPECT_EQ(band.xdpi, expect.xdpi);
            }
    }
    for (const char* ext : {"jpg", "png", "tif", "gif", "bmp", "pcx"}) EXPECT_GT(banded[ext], 50) << ext;
}

namespace {

// Passes rows to a scaler and keeps the most bytes it held after any row.
class HeldBytesWatch : public RowConsumer {
public:
    HeldBytesWatch(std::unique_ptr<BandScaler> inner, size_t& most) : inner_(std::move(inner)), most_(most) {}
    void push(uint8_t* pixels, const uint8_t* alpha) override {
        inner_->push(pixels, alpha);
        most_ = std::max(most_, inner_->heldBytes());
    }
    int32_t rowsPushed() const override { return inner_->rowsPushed(); }
    void finish(Image& img) override { inner_->finish(img); }

private:
    std::unique_ptr<BandScaler> inner_;
    size_t& most_;
};

}  // namespace

// A stated size over the pixel cap of a whole raster: refused on the
// whole-raster road, converted on the banded road, which holds only the
// resized image (the allocation of the whole one would throw).
TEST(BandedRoad, AnImageOverTheWholeRasterCapConvertsWhenResized) {
    TempDir dir;
    const std::string path = dir / "wide.png";
    ASSERT_TRUE(attack::save(path, attack::pngZeroRows(20000, 15000)));
    Image whole;
    whole.blank();
    EXPECT_THROW(loadImage(path, whole), Error);
    for (const int filter : {int(kFilterNone), int(kFilterTriangle)}) {
        Image band;
        band.blank();
        size_t held = 0;
        RasterRows rows(band, [&](int32_t w, int32_t h, Layout layout, bool alpha) {
            return std::make_unique<HeldBytesWatch>(
                std::make_unique<BandScaler>(w, h, layout, alpha, TargetSize{200, 150}, filter), held);
        });
        const LoadResult result = loadImageBanded(path, band, rows);
        EXPECT_TRUE(result.resized);
        EXPECT_EQ(result.sourceWidth, 20000);
        EXPECT_EQ(result.sourceHeight, 15000);
        EXPECT_EQ(band.width, 200);
        EXPECT_EQ(band.height, 150);
        EXPECT_LT(held, size_t(8) << 20);
        // Every bit clear: black, bilevel by nearest pixel, gray by the filter.
        EXPECT_EQ(band.layout, filter == kFilterNone ? Layout::Bilevel : Layout::Bgr24);
        EXPECT_TRUE(std::all_of(band.pixels.begin(), band.pixels.end(), [](uint8_t v) { return v == 0; }));
    }
}

// Tables the scaler refuses are refused when the scaler is made, before any
// row is read: the load then takes the whole-raster road, which fails (or
// blanks) as it always has, instead of failing part way through the rows.
TEST(BandedRoad, AScaleWhoseTablesAreRefusedIsRefusedBeforeTheFirstRow) {
    const struct {
        int32_t w, h;
        TargetSize t;
    } cases[] = {{12'000'000, 3, {30'000, 1}}, {3, 12'000'000, {1, 30'000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_THROW(BandScaler(c.w, c.h, Layout::Bgr24, false, c.t, kFilterLanczos3), Error);
        EXPECT_NO_THROW(BandScaler(c.w, c.h, Layout::Bgr24, false, c.t, kFilterNone));
    }
}
