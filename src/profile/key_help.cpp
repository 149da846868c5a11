/*
 * Holds one help row per profile key: the engine's default value and a short description. The rows
 * sit in a constexpr array kept in the order of enum Key, so a key's row is found by indexing. A
 * compile-time check keeps that order. lineShape sorts every key into the form its profile line
 * takes: a true/false pair, a bare flag, or a key with a value.
 */
#include "profile/key_help.h"

#include <array>

namespace pix {

namespace {

// In the order of enum Key. The shown values are the engine's own defaults.
constexpr std::array kHelp = {
    KeyHelp{Key::ResizeMethod, "",
            "how to resize: 1/4x 1/3x 1/2x 3/4x 2x 3x 4x, downsizebypixel, upsizebypixel, resizebypixel, "
            "downsizebypercent, upsizebypercent; empty: no resize"},
    KeyHelp{Key::Height, "0", "target height in pixels of the by-pixel resize methods"},
    KeyHelp{Key::Width, "0", "target width in pixels of the by-pixel resize methods"},
    KeyHelp{Key::Percentage, "0", "how many percent the by-percent resize methods shrink or grow"},
    KeyHelp{Key::KeepDimensionRatio, "",
            "true keeps the picture's proportions; false resizes to exactly width x height; absent: neither"},
    KeyHelp{Key::TreatWidthHeight, "", "a flag the window keeps; no run reads it"},
    KeyHelp{Key::ColorDepth, "", "bits per pixel of the output: 1, 4, 8 or 24; anything else keeps the input's"},
    KeyHelp{Key::ResampleMethod, "none", "resize filter: none, triangle, hermite, bell, bspline or lanczos3"},
    KeyHelp{Key::Brightness, "0", "brightness change from -100 to 100 (any line, 0 too, re-encodes the output)"},
    KeyHelp{Key::Contrast, "0", "contrast change from -100 to 100 (any line, 0 too, re-encodes the output)"},
    KeyHelp{Key::Negative, "", "flag: invert the colours"},
    KeyHelp{Key::Grayscale, "", "flag: convert to shades of gray"},
    KeyHelp{Key::Recursive, "", "flag: also scan the folders below directory"},
    KeyHelp{Key::TextCaption, "", "a caption drawn on every picture; empty: none"},
    KeyHelp{Key::TextColor, "FFFFFF", "caption colour, hexadecimal BBGGRR: FFFFFF white, 0000FF red, FF0000 blue"},
    KeyHelp{Key::TextFont, "Arial", "caption font name"},
    KeyHelp{Key::TextSize, "8", "caption size in points"},
    KeyHelp{Key::TextAlignment, "",
            "caption place: topleft, topcenter, topright, bottomleft, bottomcenter or bottomright"},
    KeyHelp{Key::ImageFormat, "",
            "output format: jpg, jpg2000, bmp, gif, png, pcx, tiff, tiffg3, tiffg4, tiffhuffman, tiffpackbit, "
            "tiffuncompressed, webp, avif; empty: the input's own"},
    KeyHelp{Key::ProgressiveJpeg, "", "flag: write progressive JPEG"},
    KeyHelp{Key::Quality, "70", "JPEG quality from 1 to 100 (also sets the JPEG 2000 rate, the PNG compression and the WebP and AVIF "
            "quality; 100 makes WebP lossless)"},
    KeyHelp{Key::Smoothing, "0", "JPEG smoothing from 0 to 100"},
    KeyHelp{Key::Prefix, "", "text put before the name of every output"},
    KeyHelp{Key::Suffix, "", "text put after the name of every output, before its extension"},
    KeyHelp{Key::RetainOriginalDate, "", "flag: give each output its input's modification time"},
    KeyHelp{Key::FavorFileSize, "", "flag: keep the input's bytes when re-encoding would make the file larger"},
    KeyHelp{Key::SaveIn, "",
            "output folder ([Source Directory]/sub/ and [subfolders] allowed); empty: beside the input, which the "
            "output replaces when its name and format stay the same"},
    KeyHelp{Key::Dpi, "", "output resolution in dots per inch; absent or 0: the input's own"},
    KeyHelp{Key::DeleteOriginal, "", "flag: delete each input once its output is written (any value turns it on)"},
    KeyHelp{Key::MoveOriginalTo, "", "a folder that receives a copy of each input before it is converted"},
    KeyHelp{Key::Interval, "60", "minutes between the runs of watch and of the window's timer"},
    KeyHelp{Key::Directory, "", "the folder scanned for images; absent: the program's own folder"},
    KeyHelp{Key::SearchFor, "*.*", "file mask of the scan, such as *.jpg"},
    KeyHelp{Key::NewName, "", "one name for every output (each output then replaces the one before)"},
    KeyHelp{Key::Orientation, "", "turn or flip: left90, right90, rotate180, flipdown or flipleft"},
    KeyHelp{Key::KeepGoing, "", "flag: a failed file is reported and the run goes on"},
    KeyHelp{Key::ProcessOnce, "", "flag: leave out files this profile already converted and unchanged since"},
    KeyHelp{Key::MinHeight, "0",
            "resizebypixel's bounds: smallest height; a bound above 0 turns the bounds on, and an absent "
            "smallest side is then 5, an absent largest 12000"},
    KeyHelp{Key::MinWidth, "0", "resizebypixel's bounds: smallest width (see minheight)"},
    KeyHelp{Key::MaxHeight, "0", "resizebypixel's bounds: largest height (see minheight)"},
    KeyHelp{Key::MaxWidth, "0", "resizebypixel's bounds: largest width (see minheight)"},
    KeyHelp{Key::SettleSeconds, "",
            "seconds a file must stay unchanged before it is taken; absent: 0 for run, 5 for watch and the timer"},
    KeyHelp{Key::MemoryLimit, "0",
            "MiB the run's pictures may take at once; 0: a quarter of the memory, or half a cgroup's limit, at least 512"},
    KeyHelp{Key::Instant, "true",
            "watch and the window's timer convert files as they arrive and rest; false: only at the full runs"},
    KeyHelp{Key::ReplaceOriginals, "", "flag: outputs may replace their inputs; no warning says so"},
    KeyHelp{Key::AutoRotate, "true",
            "true turns each picture upright as its orientation tag says (EXIF, TIFF) before any other turn; "
            "false leaves it as stored"},
    KeyHelp{Key::ColorProfile, "srgb",
            "srgb converts pictures with an embedded colour profile to sRGB and writes no profile; keep leaves "
            "the pixels and embeds the input's profile where the output format holds one"},
    KeyHelp{Key::Metadata, "keep",
            "keep carries EXIF, XMP, ICC and comments into every output format that holds them; nogps leaves out "
            "the GPS position; strip writes none"},
};

// Requires the row at each index to carry the key with that enum value.
constexpr bool inEnumOrder() {
    // A row out of place or left out shifts the rows after it, which fails this test.
    for (size_t i = 0; i < kHelp.size(); ++i)
        if (size_t(kHelp[i].key) != i) return false;
    // The keys match their positions as far as the table goes. The test does not require a row for
    // every enum value.
    return true;
}
// A misordered table stops the build, which is what lets keyHelp index by the enum value.
static_assert(inEnumOrder(), "the help table lists the keys in the order of enum Key");

}  // namespace

// The key's numeric value is the index. at() throws std::out_of_range for a key beyond the table's
// end.
const KeyHelp& keyHelp(Key key) { return kHelp.at(size_t(key)); }

// The line form a profile uses for a key, chosen case by case.
LineShape lineShape(Key key) {
    switch (key) {
        case Key::KeepDimensionRatio:
        // These are the two key=true or key=false keys. The window writes AutoRotate only when it
        // is false, but that line still has this shape.
        case Key::AutoRotate: return LineShape::Pair;
        case Key::TreatWidthHeight:
        case Key::Negative:
        case Key::Grayscale:
        case Key::Recursive:
        case Key::ProgressiveJpeg:
        case Key::RetainOriginalDate:
        case Key::FavorFileSize:
        case Key::DeleteOriginal:
        case Key::KeepGoing:
        case Key::ProcessOnce:
        // Each of these is written as the bare key name, with no value.
        case Key::ReplaceOriginals: return LineShape::Flag;
        // Every other key carries key=value, including keys the window does not show, such as the
        // resize bounds.
        default: return LineShape::Value;
    }
}

}  // namespace pix
