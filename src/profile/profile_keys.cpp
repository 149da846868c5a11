#include "profile/profile_keys.h"

#include <array>

namespace pix {

namespace {

using enum WindowLine;

// File order of the window's save. The load value is what a control shows
// when a loaded profile lacks the key; each engine step keeps its own default.
constexpr std::array kKeys = {
    KeySpec{Key::ResizeMethod, "resizemethod", NonBlank, ""},
    KeySpec{Key::Height, "height", NonBlank, "0"},
    KeySpec{Key::Width, "width", NonBlank, "0"},
    KeySpec{Key::Percentage, "percentage", NonBlank, "0"},
    KeySpec{Key::KeepDimensionRatio, "keepdimensionratio", Pair, ""},
    KeySpec{Key::TreatWidthHeight, "treatwidthheight", Flag, ""},
    KeySpec{Key::ColorDepth, "colordepth", Always, "asis"},
    KeySpec{Key::ResampleMethod, "resamplemethod", Always, "None"},
    KeySpec{Key::Brightness, "brightness", NonBlank, "0"},
    KeySpec{Key::Contrast, "contrast", NonBlank, "0"},
    KeySpec{Key::Negative, "negative", Flag, ""},
    KeySpec{Key::Grayscale, "grayscale", Flag, ""},
    KeySpec{Key::Recursive, "recursive", Flag, ""},
    KeySpec{Key::TextCaption, "textcaption", NonBlank, ""},
    KeySpec{Key::TextColor, "textcolor", Always, "000000"},
    KeySpec{Key::TextFont, "textfont", Always, "Arial"},
    KeySpec{Key::TextSize, "textsize", NonBlank, "12"},
    KeySpec{Key::TextAlignment, "textalignment", NonBlank, ""},
    KeySpec{Key::ImageFormat, "imageformat", NonBlank, ""},
    KeySpec{Key::ProgressiveJpeg, "progressivejpeg", Flag, ""},
    KeySpec{Key::Quality, "quality", NonBlank, "70"},
    KeySpec{Key::Smoothing, "smoothing", NonBlank, "0"},
    KeySpec{Key::Prefix, "prefix", NonBlank, ""},
    KeySpec{Key::Suffix, "suffix", NonBlank, ""},
    KeySpec{Key::RetainOriginalDate, "retainoriginaldate", Flag, ""},
    KeySpec{Key::FavorFileSize, "favorfilesize", Flag, ""},
    KeySpec{Key::SaveIn, "savein", NonBlank, ""},
    KeySpec{Key::Dpi, "dpi", NonBlank, "72"},
    KeySpec{Key::DeleteOriginal, "deleteoriginal", Flag, ""},
    KeySpec{Key::MoveOriginalTo, "moveoriginalto", NonBlank, ""},
    KeySpec{Key::Interval, "interval", NonBlank, "60"},
    KeySpec{Key::Directory, "directory", NonBlank, ""},
    KeySpec{Key::SearchFor, "searchfor", NonBlank, "*.*"},
    KeySpec{Key::NewName, "newname", NonBlank, ""},
    KeySpec{Key::Orientation, "orientation", NonBlank, ""},
    // Written only when set, so a window that never touches them writes the
    // same lines as before they existed.
    KeySpec{Key::KeepGoing, "keepgoing", Flag, ""},
    KeySpec{Key::ProcessOnce, "processonce", Flag, ""},
    KeySpec{Key::MinHeight, "minheight", None, ""},
    KeySpec{Key::MinWidth, "minwidth", None, ""},
    KeySpec{Key::MaxHeight, "maxheight", None, ""},
    KeySpec{Key::MaxWidth, "maxwidth", None, ""},
    KeySpec{Key::SettleSeconds, "settleseconds", None, ""},
    KeySpec{Key::MemoryLimit, "memorylimit", None, ""},
};

constexpr bool inEnumOrder() {
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (size_t(kKeys[i].key) != i) return false;
    return true;
}
static_assert(inEnumOrder(), "the key table lists the keys in the order of enum Key");

}  // namespace

std::span<const KeySpec> profileKeys() { return kKeys; }

const KeySpec& keySpec(Key key) { return kKeys[size_t(key)]; }

}  // namespace pix
