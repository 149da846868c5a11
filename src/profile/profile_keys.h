#pragma once
// Every key the system reads or writes in a profile, declared once. The
// engine, the scan and the front ends name keys through this table; the
// window's save and load are driven by it.
#include <span>
#include <string>

namespace pix {

enum class Key {
    ResizeMethod,
    Height,
    Width,
    Percentage,
    KeepDimensionRatio,
    TreatWidthHeight,
    ColorDepth,
    ResampleMethod,
    Brightness,
    Contrast,
    Negative,
    Grayscale,
    Recursive,
    TextCaption,
    TextColor,
    TextFont,
    TextSize,
    TextAlignment,
    ImageFormat,
    ProgressiveJpeg,
    Quality,
    Smoothing,
    Prefix,
    Suffix,
    RetainOriginalDate,
    FavorFileSize,
    SaveIn,
    Dpi,
    DeleteOriginal,
    MoveOriginalTo,
    Interval,
    Directory,
    SearchFor,
    NewName,
    Orientation,
    KeepGoing,
    ProcessOnce,
    // Read by the engine only; the window has no control for them.
    MinHeight,
    MinWidth,
    MaxHeight,
    MaxWidth,
    SettleSeconds,
    MemoryLimit,
};

// What the window's save writes for a key.
enum class WindowLine {
    None,      // the window never writes the key
    NonBlank,  // key="text" when the text is not blank
    Always,    // key="text" whatever the text
    Flag,      // the bare key when the box is checked
    Pair,      // key=true or key=false
};

struct KeySpec {
    Key key;
    const char* name;       // as the profile holds it
    WindowLine line;        // what the window writes
    const char* loadValue;  // what the window's load shows when the profile lacks the key
};

// All keys, in the order the window writes its lines.
std::span<const KeySpec> profileKeys();
const KeySpec& keySpec(Key key);
inline const char* keyName(Key key) { return keySpec(key).name; }

}  // namespace pix
