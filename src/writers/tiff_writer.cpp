// The TIFF writer: little-endian, one image file directory. The header goes
// out first as a placeholder, then the out-of-line tag values and the strips,
// then the directory; the header is rewritten last with the directory's
// offset. Every out-of-line value and the directory start at an even offset.
// The plan (tiff_plan), the tags (tiff_tags) and the strips (tiff_strips)
// each have a file of their own.
#include "image/error.h"
#include "writers/tiff_plan.h"
#include "writers/tiff_strips.h"
#include "writers/tiff_tags.h"
#include "writers/writers.h"

namespace pix {

namespace {

void writeTiffImage(const Image& img, ByteSink& out) {
    checkImageSize(img.width, img.height);
    const TiffPlan plan = planTiff(img);
    TiffOutput file(out);
    writeTiffHeader(file);
    std::vector<TiffEntry> entries = tagsBeforeStrips(file, img.params, plan);
    const TiffStrips strips = writeTiffStrips(file, img, plan);
    addTagsAfterStrips(file, img, plan, strips, entries);
    writeTiffDirectory(file, std::move(entries));
}

}  // namespace

void writeTiff(const Image& img, ByteSink& out) {
    if (img.layout == Layout::Bgr24) return writeTiffImage(img, out);
    // The pipeline always hands over 24-bit colour; other callers may not.
    Image colour = img;
    colour.toBgr24();
    writeTiffImage(colour, out);
}

}  // namespace pix
