// processImage: the road of one image from its file to the processed pixels.
#include <optional>
#include <string>

#include "engine/batch_engine.h"
#include "engine/processed_marker.h"
#include "engine/picture_policy.h"
#include "engine/shared_photo.h"
#include "engine/pixel_steps.h"
#include "engine/steps.h"
#include "image/colour_transform.h"
#include "profile/output_naming.h"
#include "readers/raster_rows.h"
#include "readers/readers.h"
#include "writers/writers.h"

namespace pix {

namespace {

// A spare thread taken for one photo, given back at the end of its load.
class BorrowedThread {
public:
    explicit BorrowedThread(SpareThreads* spare) : spare_(spare && spare->take() ? spare : nullptr) {}
    ~BorrowedThread() {
        if (spare_) spare_->give();
    }
    BorrowedThread(const BorrowedThread&) = delete;
    BorrowedThread& operator=(const BorrowedThread&) = delete;
    bool held() const { return spare_ != nullptr; }

private:
    SpareThreads* spare_;
};

}  // namespace

bool BatchEngine::processImage(Worker& worker, const std::string& path) {
    Image& img = worker.image;
    worker.skipReason.clear();
    img.blank();
    // Each file starts from the default encoding settings, so that no value
    // of another file's load reaches this file's output, whichever worker
    // had that file before.
    img.params = EncodingParams();
    // When the profile resizes, a reader that hands out rows in order
    // resizes them as it decodes: the full-size image is never held.
    // A spare thread of the run resizes the rows while this one decodes.
    const bool resizeAsked = profile_.isSet(Key::ResizeMethod);
    const bool outputHoldsProfile = writerHoldsColourProfile(outputPlaceFor(profile_, path).name);
    std::optional<BorrowedThread> helper;  // taken only when the rows are resized as they come
    // By the time the rows start the reader has read the header: the
    // orientation tag sets the resize box, and the colour profile becomes a
    // conversion of each decoded row before the scaler sees it.
    RasterRows* rowsOf = nullptr;
    std::shared_ptr<ColourTransform> colour;
    RasterRows rows = resizeAsked ? RasterRows(img, [&](int32_t W, int32_t H, Layout layout, bool alpha) {
        orientationTagStep(profile_, img);
        colour = rowColourTransform(profile_, outputHoldsProfile, img.params);
        if (colour && layout == Layout::Bgr24)
            rowsOf->setRowHook([colour](uint8_t* pixels, uint8_t*, int32_t width, Layout) {
                colour->convertRow(pixels, size_t(width));
            });
        std::unique_ptr<RowConsumer> resize = bandedResize(profile_, W, H, layout, alpha, img.params.orientation);
        if (resize && worker.spare && helper.emplace(worker.spare).held())
            resize = std::make_unique<PipedConsumer>(std::move(resize), Image::rowBytes(layout, W), W, alpha);
        return resize;
    })
                                  : RasterRows(img);
    rowsOf = &rows;
    const LoadResult loaded = loadImageBanded(path, img, rows);
    const bool read = loaded.read;
    worker.lastLoadedDpi = img.xdpi;
    if (!loaded.resized && (img.height <= 2 || img.width <= 2)) {
        worker.skipReason = read ? "image of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                                 " pixels is too small"
                           : "no reader for this file's extension";
        return false;
    }
    // How the picture stands and which colours it holds are settled before
    // any step (a banded load settled them as its rows started): the resize
    // sees the upright picture's sides, and every step works on sRGB pixels.
    orientationTagStep(profile_, img);
    colourStep(profile_, outputHoldsProfile, img);
    for (const PixelStep& step : pixelSteps())
        if ((step.always || isAsked(step, profile_)) && !(loaded.resized && step.key == Key::ResizeMethod))
            step.run(profile_, img);
    writeProcessedMarker(img);
    return true;
}

}  // namespace pix
