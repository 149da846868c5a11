#pragma once
// Reading and editing of the EXIF and XMP blocks carried with a picture, and
// of the metadata inside a whole file's bytes, through Exiv2.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pix {

// The Orientation tag of an EXIF block (a TIFF structure, without the
// "Exif\0\0" header): 1 to 8; 1 when the block has none, holds another
// value, or cannot be parsed.
int exifOrientation(const std::vector<uint8_t>& exif);

// What an edit of the metadata removes or resets.
struct MetadataEdit {
    bool removeGps = false;         // every GPS tag of EXIF and every GPS property of XMP
    bool resetOrientation = false;  // an Orientation other than 1 becomes 1
};

// The block with the edit made; the same bytes when the edit changes
// nothing. A block the edit cannot be made in is dropped (empty) when GPS
// must go, since what it holds cannot be known to be clean, and kept
// otherwise; one whose edit cannot be written back is dropped.
std::vector<uint8_t> editExif(const std::vector<uint8_t>& exif, const MetadataEdit& edit);
std::vector<uint8_t> editXmp(const std::vector<uint8_t>& xmp, const MetadataEdit& edit);

// An XMP packet holding the XMP block's properties and, for a format without
// an EXIF directory, the EXIF block's tags as XMP properties (Exiv2's
// conversion); the XMP block as it is when there is no EXIF block.
std::vector<uint8_t> xmpWithExif(const std::vector<uint8_t>& xmp, const std::vector<uint8_t>& exif);

// What to do with the metadata held in a whole file.
struct FileMetadataEdit {
    MetadataEdit edit;
    bool removeAll = false;  // EXIF, XMP, IPTC and the comment (an ICC profile stays)
};

// The file's bytes with the metadata edited in place, the pixels' coded data
// untouched: nullopt when nothing needs to change. Throws an Error when a
// change is needed but Exiv2 cannot write this format or the file.
std::optional<std::vector<uint8_t>> editFileMetadata(const uint8_t* data, size_t size, const FileMetadataEdit& edit);

}  // namespace pix
