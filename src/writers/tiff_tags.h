#pragma once
// The TIFF writer's tags: the output file as the tags see it (positions,
// out-of-line values at even offsets) and the directory entries, chosen
// from the plan and the encoding parameters. Little-endian throughout.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/sink.h"
#include "writers/tiff_plan.h"

namespace pix {

class TiffOutput {
public:
    explicit TiffOutput(ByteSink& out) : out_(out) {}

    void padToEven() {
        if (out_.tell() & 1) out_.put8(0);
    }
    // Writes an out-of-line value at an even offset and returns that offset.
    uint32_t outOfLine(const std::vector<uint8_t>& data);
    // The current offset; a file past 4 GiB cannot be addressed.
    uint32_t position() const;
    ByteSink& sink() { return out_; }

private:
    ByteSink& out_;
};

// One directory entry: the value itself, or the offset of an out-of-line value.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint8_t value[4];
};

// Where the strips went.
struct TiffStrips {
    std::vector<uint32_t> offsets, counts;
};

// The header, with a placeholder for the directory's offset.
void writeTiffHeader(TiffOutput& file);

// The entries whose out-of-line values go before the strips.
std::vector<TiffEntry> tagsBeforeStrips(TiffOutput& file, const EncodingParams& p, const TiffPlan& plan);

// The entries whose out-of-line values go after the strips, and the rest.
void addTagsAfterStrips(TiffOutput& file, const Image& img, const TiffPlan& plan, const TiffStrips& strips,
                        std::vector<TiffEntry>& entries);

// The directory, in tag order at an even offset, and its offset in the header.
void writeTiffDirectory(TiffOutput& file, std::vector<TiffEntry> entries);

}  // namespace pix
