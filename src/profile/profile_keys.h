#pragma once
// Every key the system reads or writes in a profile, declared once. The
// engine, the scan and the front ends name keys through this table; the
// window's controls are described in form_controls.h.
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
    Instant,
    // Outputs may replace their inputs: the window asks no more.
    ReplaceOriginals,
    // Upright pictures, their colours and their metadata.
    AutoRotate,
    ColorProfile,
    Metadata,
};

struct KeySpec {
    Key key;
    const char* name;  // as the profile holds it
};

// All keys, in the order the window writes its lines.
std::span<const KeySpec> profileKeys();
const KeySpec& keySpec(Key key);
inline const char* keyName(Key key) { return keySpec(key).name; }

}  // namespace pix
