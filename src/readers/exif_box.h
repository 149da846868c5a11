#pragma once
// The EXIF of an Exif box (HEIF item, JPEG XL box): the box starts with the
// offset of its TIFF header.
#include <cstdint>
#include <optional>
#include <vector>

namespace pix {

// The EXIF from the TIFF header on; nothing when the offset points past the box.
inline std::optional<std::vector<uint8_t>> exifFromBox(const std::vector<uint8_t>& box) {
    if (box.size() < 4) return std::nullopt;
    const uint64_t offset = uint64_t(box[0]) << 24 | uint64_t(box[1]) << 16 | uint64_t(box[2]) << 8 | box[3];
    if (offset > box.size() - 4) return std::nullopt;
    return std::vector<uint8_t>(box.begin() + 4 + std::ptrdiff_t(offset), box.end());
}

}  // namespace pix
