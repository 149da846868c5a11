#pragma once
// Orientation tags (EXIF and TIFF, 1 to 8) say how the stored picture is
// moved to stand upright: 1 as stored, 2 mirrored left to right, 3 turned
// half way, 4 mirrored top to bottom, 5 transposed, 6 turned a quarter
// right, 7 transversed, 8 turned a quarter left. Any other value counts as 1.

namespace pix {

// True when the tag exchanges width and height.
inline bool swapsAxes(int tag) { return tag >= 5 && tag <= 8; }

// The tag that remains after the stored picture was already moved as
// `applied` says (a decoder that does part of a tag's move): moved by
// `applied` and then by the result, the picture stands as `tag` makes it.
int remainingOrientation(int tag, int applied);

}  // namespace pix
