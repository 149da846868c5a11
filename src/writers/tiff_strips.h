#pragma once
// The TIFF writer's strips: each row packed as the plan says and coded with
// its compression, strips written one after the other, contiguous and
// unpadded.
#include "writers/tiff_plan.h"
#include "writers/tiff_tags.h"

namespace pix {

TiffStrips writeTiffStrips(TiffOutput& file, const Image& img, const TiffPlan& plan);

}  // namespace pix
