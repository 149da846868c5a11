/*
 * Holds the one table that pairs each Key with the name a profile stores it under, listed in the
 * order the window writes its lines. A compile-time check requires entry i to hold the enumerator
 * whose numeric value is i, so keySpec finds a key's entry by indexing rather than searching.
 * profileKeys hands out the whole table for walks in file order. A new key therefore goes into the
 * table at the same position its enumerator has in enum Key.
 */
#include "profile/profile_keys.h"

#include <array>

namespace pix {

namespace {

// File order of the window's save.
constexpr std::array kKeys = {
    KeySpec{Key::ResizeMethod, "resizemethod"},
    KeySpec{Key::Height, "height"},
    KeySpec{Key::Width, "width"},
    KeySpec{Key::Percentage, "percentage"},
    KeySpec{Key::KeepDimensionRatio, "keepdimensionratio"},
    KeySpec{Key::TreatWidthHeight, "treatwidthheight"},
    KeySpec{Key::ColorDepth, "colordepth"},
    KeySpec{Key::ResampleMethod, "resamplemethod"},
    KeySpec{Key::Brightness, "brightness"},
    KeySpec{Key::Contrast, "contrast"},
    KeySpec{Key::Negative, "negative"},
    KeySpec{Key::Grayscale, "grayscale"},
    KeySpec{Key::Recursive, "recursive"},
    KeySpec{Key::TextCaption, "textcaption"},
    KeySpec{Key::TextColor, "textcolor"},
    KeySpec{Key::TextFont, "textfont"},
    KeySpec{Key::TextSize, "textsize"},
    KeySpec{Key::TextAlignment, "textalignment"},
    KeySpec{Key::ImageFormat, "imageformat"},
    KeySpec{Key::ProgressiveJpeg, "progressivejpeg"},
    KeySpec{Key::Quality, "quality"},
    KeySpec{Key::Smoothing, "smoothing"},
    KeySpec{Key::Prefix, "prefix"},
    KeySpec{Key::Suffix, "suffix"},
    KeySpec{Key::RetainOriginalDate, "retainoriginaldate"},
    KeySpec{Key::FavorFileSize, "favorfilesize"},
    KeySpec{Key::SaveIn, "savein"},
    KeySpec{Key::Dpi, "dpi"},
    KeySpec{Key::DeleteOriginal, "deleteoriginal"},
    KeySpec{Key::MoveOriginalTo, "moveoriginalto"},
    KeySpec{Key::Interval, "interval"},
    KeySpec{Key::Directory, "directory"},
    KeySpec{Key::SearchFor, "searchfor"},
    KeySpec{Key::NewName, "newname"},
    KeySpec{Key::Orientation, "orientation"},
    // The window writes these two only when set; the rest have no control.
    KeySpec{Key::KeepGoing, "keepgoing"},
    KeySpec{Key::ProcessOnce, "processonce"},
    KeySpec{Key::MinHeight, "minheight"},
    KeySpec{Key::MinWidth, "minwidth"},
    KeySpec{Key::MaxHeight, "maxheight"},
    KeySpec{Key::MaxWidth, "maxwidth"},
    KeySpec{Key::SettleSeconds, "settleseconds"},
    KeySpec{Key::MemoryLimit, "memorylimit"},
    KeySpec{Key::Instant, "instant"},
    // The window writes it only when set.
    KeySpec{Key::ReplaceOriginals, "replaceoriginals"},
    KeySpec{Key::AutoRotate, "autorotate"},
    KeySpec{Key::ColorProfile, "colorprofile"},
    KeySpec{Key::Metadata, "metadata"},
};

// Fails at the first entry whose key's value differs from its index: swapping the height and width
// entries leaves index 1 holding Key::Width (value 2), so it returns false.
constexpr bool inEnumOrder() {
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (size_t(kKeys[i].key) != i) return false;
    return true;
}
// Evaluated at compile time, so a table out of step with enum Key stops the build instead of
// making keySpec hand back another key's name.
static_assert(inEnumOrder(), "the key table lists the keys in the order of enum Key");

}  // namespace

// The span views the static table itself, so it stays valid for the whole program.
std::span<const KeySpec> profileKeys() { return kKeys; }

// Indexes by the key's numeric value; the static_assert makes the entry at that index the key's
// own.
const KeySpec& keySpec(Key key) { return kKeys[size_t(key)]; }

}  // namespace pix
