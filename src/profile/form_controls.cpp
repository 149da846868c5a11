/*
 * Holds the configuration window's control table as constexpr data. It has the lists of suggested
 * items for list controls, and kControls, with one row per edited key, grouped frame by frame. A
 * compile-time check rejects a table with a repeated key or with a frame out of order. Other code
 * reaches the rows through formControls and controlFor. List controls translate between the value
 * a profile holds and the name shown for it with itemLabel and itemValue. Both return the text
 * unchanged when nothing matches, so a typed word passes through as typed.
 */
#include "profile/form_controls.h"

#include <array>

namespace pix {

namespace {

using enum ControlKind;
using enum FormGroup;
using enum WindowLine;

// The first item has an empty value and no label, so it is shown as empty and stands for no
// resizing. The other items pair the saved keyword with a longer shown name.
constexpr ListItem kResizeMethods[] = {
    {""},
    {"upsizebypercent", "Upsize by percent"},
    {"downsizebypercent", "Downsize by percent"},
    {"upsizebypixel", "Upsize by pixels"},
    {"downsizebypixel", "Downsize by pixels"},
    {"resizebypixel", "Resize to pixels"},
    {"1/4x", "Quarter size (1/4x)"},
    {"1/3x", "Third size (1/3x)"},
    {"1/2x", "Half size (1/2x)"},
    {"3/4x", "Three quarters (3/4x)"},
    {"2x", "Double size (2x)"},
    {"4x", "Four times (4x)"},
};

// There is no empty first item. The resampling row is an Always line, and a blank text is saved as
// its blankSaved word instead. The values are capitalised, and itemLabel compares them exactly.
constexpr ListItem kResampleMethods[] = {
    {"None", "None (nearest pixel)"},
    {"Lanczos3", "Lanczos, 3 lobes (sharpest)"},
    {"Bell", "Bell"},
    {"Triangle", "Triangle (bilinear)"},
    {"Hermite", "Hermite"},
    {"BSpline", "B-spline (smoothest)"},
};

// The values are the bit counts as text, plus "AsIs", which is the window's initial choice. The
// empty first item is the list's "nothing chosen".
constexpr ListItem kColorDepths[] = {
    {""},
    {"AsIs", "As is"},
    {"1", "1 bit, black and white"},
    {"4", "4 bits, 16 colours"},
    {"8", "8 bits, 256 colours"},
    {"24", "24 bits, true colour"},
};

// No item has a label, so label() shows each mask as its own value, and itemValue maps "*.jpg"
// back to "*.jpg".
constexpr ListItem kMasks[] = {
    {"*.*"}, {"*.jpg"}, {"*.jpeg"}, {"*.bmp"}, {"*.gif"}, {"*.png"}, {"*.tiff"}, {"*.tif"},
};

// The form's words for the two turns differ from the engine's.
constexpr ListItem kOrientations[] = {
    {""},
    {"rotateleft90", "Rotate left 90\u00b0", "left90"},
    {"rotateright90", "Rotate right 90\u00b0", "right90"},
    {"rotate180", "Rotate 180\u00b0"},
    {"flipdown", "Flip upside down"},
    {"flipleft", "Mirror left to right"},
};

// The empty first item leaves the caption place unchosen. The other values are the six alignment
// words, each with a spelled-out name.
constexpr ListItem kTextAlignments[] = {
    {""},
    {"topleft", "Top left"},
    {"topcenter", "Top centre"},
    {"topright", "Top right"},
    {"bottomleft", "Bottom left"},
    {"bottomcenter", "Bottom centre"},
    {"bottomright", "Bottom right"},
};

// The empty first item keeps each picture's own format. Each label names the format and its
// extension, and each value is the word written to the profile.
constexpr ListItem kImageFormats[] = {
    {""},
    {"jpg", "JPEG (.jpg)"},
    {"bmp", "BMP (.bmp)"},
    {"gif", "GIF (.gif)"},
    {"png", "PNG (.png)"},
    {"tiffg3", "TIFF, Group 3 fax"},
    {"tiffg4", "TIFF, Group 4 fax"},
    {"tiffhuffman", "TIFF, modified Huffman"},
    {"tiffpackbit", "TIFF, PackBits"},
    {"jpg2000", "JPEG 2000 (.jp2)"},
    {"webp", "WebP (.webp)"},
    {"avif", "AVIF (.avif)"},
};

// The empty first item writes no line, because the row is a NonBlank line. The profile then lacks
// the key, and the engine uses its own default.
constexpr ListItem kColourProfiles[] = {
    {""},
    {"srgb", "Convert to sRGB"},
    {"keep", "Keep the picture's profile"},
};

// As with the colour profiles, the empty choice saves no metadata line, so the engine's default
// applies.
constexpr ListItem kMetadataPolicies[] = {
    {""},
    {"keep", "Keep all"},
    {"nogps", "Keep all but the GPS position"},
    {"strip", "Remove all"},
};

// Shared by both output-folder rows. The placeholder has no label and is shown exactly as written,
// including its trailing slash.
constexpr ListItem kOutputFolders[] = {{""}, {"[Source Directory]/"}};

// Every folder picker button has the fixed text "Search". Only its object name and its tooltip
// vary.
constexpr Companion folderButton(const char* name, const char* tooltip) {
    return {CompanionKind::FolderButton, name, "Search", tooltip};
}

// A track bar has no text of its own, so its text field is null.
constexpr Companion trackBar(const char* name, const char* tooltip) {
    return {CompanionKind::TrackBar, name, nullptr, tooltip};
}

// Shown in this order, frame by frame. Which lines a save writes, and in
// which order, follows the key table.
constexpr FormControl kControls[] = {
    // Resizing Setting
    {.key = Key::ResizeMethod, .group = Resizing, .label = "Resizing Method", .kind = List, .line = NonBlank,
     .initial = " ", .items = kResizeMethods,
     .tooltip = "How to change the size of each picture; empty keeps its size."},
    {.key = Key::Width, .group = Resizing, .label = "Width", .kind = Number, .line = NonBlank, .initial = "0",
     .missing = "0", .tooltip = "The width in pixels that the resizing method aims at."},
    {.key = Key::Height, .group = Resizing, .label = "Height", .kind = Number, .line = NonBlank, .initial = "0",
     .missing = "0", .tooltip = "The height in pixels that the resizing method aims at."},
    {.key = Key::Percentage, .group = Resizing, .label = "by Percentage (%)", .kind = Number, .line = NonBlank,
     .initial = "0", .missing = "0", .min = 0, .max = 6000,
     .tooltip = "How much to enlarge or shrink, in percent, for the methods \"by percent\"."},
    {.key = Key::KeepDimensionRatio, .group = Resizing, .label = "Keep Dimension Ratio", .kind = Check, .line = Pair,
     .initial = "true", .tooltip = "Keep the picture's proportions: it fits inside the width and height."},
    {.key = Key::FavorFileSize, .group = Resizing, .label = "Favor File Size", .kind = Check, .line = Flag,
     .tooltip = "Keep the input file instead when the converted file would be larger."},
    {.key = Key::TreatWidthHeight, .group = Resizing, .label = "Treat Width as Height if Portrait", .kind = Check,
     .line = Flag, .initial = "true", .tooltip = "For upright pictures, swap the width and the height."},
    {.key = Key::ResampleMethod, .group = Resizing, .label = "Resampling Method", .kind = List, .line = Always,
     .initial = "None", .missing = "None", .items = kResampleMethods,
     .tooltip = "How pixels are blended when resizing; Lanczos is sharpest, None is fastest.",
     .blankSaved = "none", .widgetName = "resampletype"},
    {.key = Key::ColorDepth, .group = Resizing, .label = "Color Depth", .kind = List, .line = Always,
     .initial = "AsIs", .missing = "asis", .items = kColorDepths,
     .tooltip = "How many colours the saved file holds; As is keeps what the picture has.",
     .widgetName = "color_depth"},

    // Image Manipulation
    {.key = Key::Interval, .group = Manipulation, .label = "Interval (Mins)", .kind = Spin, .line = NonBlank,
     .initial = "1", .missing = "60", .min = 1, .max = 86400,
     .tooltip = "How many minutes the timer waits between two runs.",
     .companion = {CompanionKind::TestNowButton, "testNowButton", "Test Now",
                   "Save these settings as the default profile and convert the folder now (F5)."}},
    {.key = Key::SearchFor, .group = Manipulation, .label = "Search For", .kind = List, .line = NonBlank,
     .initial = "*.*", .missing = "*.*", .items = kMasks,
     .tooltip = "Which file names to take from the folder, for example *.jpg; *.* takes every picture."},
    {.key = Key::Recursive, .group = Manipulation, .label = "Recursive", .kind = Check, .line = Flag,
     .tooltip = "Also take the pictures in the folders inside the folder.", .joinsPrevious = true},
    {.key = Key::Directory, .group = Manipulation, .label = "Directory", .kind = Folder, .line = NonBlank,
     .tooltip = "The folder whose pictures are converted. You can also drop a folder on the window.",
     .companion = folderButton("directoryButton", "Choose the folder whose pictures are converted.")},
    {.key = Key::Orientation, .group = Manipulation, .label = "Image Orientation", .kind = List, .line = NonBlank,
     .items = kOrientations, .tooltip = "Turn or mirror every picture."},
    {.key = Key::AutoRotate, .group = Manipulation, .label = "Turn Upright by the Camera's Tag", .kind = Check,
     .line = FalsePair, .initial = "true",
     .tooltip = "Turn each picture upright as the camera recorded it, before any other turn."},
    {.key = Key::Brightness, .group = Manipulation, .label = "Brightness", .kind = TrackedNumber, .line = NonBlank,
     .initial = "0", .missing = "0", .min = -100, .max = 100,
     .tooltip = "Make pictures lighter (up to 100) or darker (down to -100).",
     .companion = trackBar("brightnesstrack", "Drag to make pictures lighter or darker.")},
    {.key = Key::Contrast, .group = Manipulation, .label = "Contrast", .kind = TrackedNumber, .line = NonBlank,
     .initial = "0", .missing = "0", .min = -100, .max = 100,
     .tooltip = "Raise (up to 100) or lower (down to -100) the contrast.",
     .companion = trackBar("contrasttrack", "Drag to raise or lower the contrast.")},
    {.key = Key::Grayscale, .group = Manipulation, .label = "Grayscale", .kind = Check, .line = Flag,
     .tooltip = "Turn pictures into shades of gray."},
    {.key = Key::Negative, .group = Manipulation, .label = "Negative ", .kind = Check, .line = Flag,
     .tooltip = "Invert the colours, like a photographic negative.", .joinsPrevious = true},
    {.key = Key::ProgressiveJpeg, .group = Manipulation, .label = "Progressive JPEG", .kind = Check, .line = Flag,
     .tooltip = "Write JPEG files that show coarse first and sharpen while they load."},

    // Text Captioning Properties
    {.key = Key::TextCaption, .group = Captioning, .label = "Caption", .kind = Text, .line = NonBlank,
     .tooltip = "Text written onto every picture; empty writes none."},
    {.key = Key::TextColor, .group = Captioning, .label = "Font Color", .kind = Colour, .line = Always,
     .initial = "000000", .missing = "000000", .tooltip = "The colour of the caption."},
    {.key = Key::TextFont, .group = Captioning, .label = "Font Type", .kind = Font, .line = Always,
     .missing = "Arial", .tooltip = "The typeface of the caption."},
    {.key = Key::TextSize, .group = Captioning, .label = "Font Size (Pixels)", .kind = Spin, .line = NonBlank,
     .initial = "2", .missing = "12", .min = 2, .max = 0x7FFFFFFF,
     .tooltip = "The height of the caption's letters, in pixels."},
    {.key = Key::TextAlignment, .group = Captioning, .label = "Text Alignment", .kind = List, .line = NonBlank,
     .items = kTextAlignments, .tooltip = "Where on the picture the caption goes."},
    {.key = Key::Prefix, .group = Captioning, .label = "Prefix", .kind = Text, .line = NonBlank,
     .tooltip = "Text put before the name of every converted file."},
    {.key = Key::Suffix, .group = Captioning, .label = "Suffix", .kind = Text, .line = NonBlank,
     .tooltip = "Text put after the name of every converted file, before its extension."},
    {.key = Key::NewName, .group = Captioning, .label = "New Name", .kind = Text, .line = NonBlank,
     .tooltip = "A new name for the converted files instead of the original names."},

    // Saving Options
    {.key = Key::ImageFormat, .group = Saving, .label = "Image Format", .kind = List, .line = NonBlank,
     .items = kImageFormats, .tooltip = "The file format to save in; empty keeps each picture's own format."},
    {.key = Key::Quality, .group = Saving, .label = "Quality", .kind = Number, .line = NonBlank, .initial = "70",
     .missing = "70", .min = 0, .max = 100,
     .tooltip = "JPEG, WebP and AVIF quality, 0 to 100: higher looks better and makes larger files; 100 makes "
                "WebP lossless."},
    {.key = Key::Smoothing, .group = Saving, .label = "Smoothing", .kind = Number, .line = NonBlank, .initial = "0",
     .missing = "0", .min = 0, .max = 100, .tooltip = "JPEG smoothing, 0 to 100: softens blocky noise before saving."},
    {.key = Key::Dpi, .group = Saving, .label = "DPI", .kind = Number, .line = NonBlank, .initial = "72",
     .missing = "72", .min = 0, .max = 10000,
     .tooltip = "The resolution written into the converted files, in dots per inch."},
    {.key = Key::SaveIn, .group = Saving, .label = "Save Processed In", .kind = OutputFolder, .line = NonBlank,
     .items = kOutputFolders,
     .tooltip = "The folder for converted files; [Source Directory] stands for the picture's own folder.",
     .companion = folderButton("saveInButton", "Choose the folder for converted files.")},
    {.key = Key::MoveOriginalTo, .group = Saving, .label = "Save Original In", .kind = OutputFolder,
     .line = NonBlank, .items = kOutputFolders,
     .tooltip = "A folder that keeps a copy of every original file; empty keeps none.",
     .companion = folderButton("moveOriginalToButton", "Choose the folder that keeps copies of the originals.")},
    {.key = Key::ColorProfile, .group = Saving, .label = "Colour Profile", .kind = List, .line = NonBlank,
     .items = kColourProfiles,
     .tooltip = "Convert pictures with a colour profile to sRGB, or keep their profile in the saved file."},
    {.key = Key::Metadata, .group = Saving, .label = "Metadata", .kind = List, .line = NonBlank,
     .items = kMetadataPolicies,
     .tooltip = "Which camera data (EXIF, XMP, comments) the saved files keep."},
    {.key = Key::RetainOriginalDate, .group = Saving, .label = "Retain Original File Date", .kind = Check,
     .line = Flag, .initial = "true", .tooltip = "Give each converted file the date of its original."},
    {.key = Key::DeleteOriginal, .group = Saving, .label = "Delete Original", .kind = Check, .line = Flag,
     .tooltip = "Delete each original once its converted file is safely written."},
    {.key = Key::KeepGoing, .group = Saving, .label = "Go On After a Failed File", .kind = Check, .line = Flag,
     .tooltip = "When a picture cannot be converted, go on with the others instead of stopping the run."},
    {.key = Key::ProcessOnce, .group = Saving, .label = "Process Each File Once", .kind = Check, .line = Flag,
     .tooltip = "Convert each picture once: pictures already converted and unchanged are left alone."},
    {.key = Key::ReplaceOriginals, .group = Saving, .label = "Replace Originals", .kind = Check, .line = Flag,
     .tooltip = "Converted files may be written over their originals; the window asks no more before it does."},
};

// One control per key, and the frames in the order they are built.
constexpr bool wellFormed() {
    // Compares each row with the row before it for frame order, and with every earlier row for a
    // repeated key. This is quadratic, but it runs only at compile time over a small table.
    for (size_t i = 0; i < std::size(kControls); ++i) {
        // The frame enum values must not decrease down the table. For example, a Resizing row
        // placed after a Manipulation row fails, because Resizing < Manipulation, and the frames
        // would no longer be contiguous.
        if (i > 0 && kControls[i].group < kControls[i - 1].group) return false;
        for (size_t j = 0; j < i; ++j)
            if (kControls[j].key == kControls[i].key) return false;
    }
    // Every row has passed both tests.
    return true;
}
// A table that breaks either rule stops the build, so controlFor's first match is also the only
// match.
static_assert(wellFormed(), "one control per key, frame by frame");

// Falls back to the value when the item has no label. For example, the mask {"*.jpg"} is shown as
// "*.jpg".
const char* label(const ListItem& item) { return item.label ? item.label : item.value; }

}  // namespace

// Gives the frame's title, which matches the section comments in kControls.
const char* groupTitle(FormGroup group) {
    switch (group) {
        case Resizing: return "Resizing Setting";
        case Manipulation: return "Image Manipulation";
        case Captioning: return "Text Captioning Properties";
        case Saving: return "Saving Options";
    }
    // Reached only for a FormGroup value outside the four named ones. All four cases return inside
    // the switch.
    return "";
}

// A view over the static array, valid for the whole run of the program, in the order the window
// shows the rows.
std::span<const FormControl> formControls() { return kControls; }

// A linear scan that returns the first row for the key. The static check makes that row the only
// one.
const FormControl* controlFor(Key key) {
    for (const FormControl& c : kControls)
        if (c.key == key) return &c;
    // Keys with no row, such as Key::MinHeight, give null. profileLines uses this to skip keys the
    // window does not edit.
    return nullptr;
}

// Compares the value against each item's value exactly, letter case included. For example,
// "BSpline" shows "B-spline (smoothest)", but "bspline" matches nothing and is returned as
// "bspline".
std::string itemLabel(const FormControl& c, const std::string& value) {
    for (const ListItem& item : c.items)
        if (value == item.value) return label(item);
    // No item matched. A non-list control has no items at all, so its text always comes back
    // unchanged.
    return value;
}

// Matches the shown text against the labels, not the values. For example, "Half size (1/2x)" gives
// "1/2x", while a typed "2x" matches no label and stays "2x".
std::string itemValue(const FormControl& c, const std::string& text) {
    for (const ListItem& item : c.items)
        if (text == label(item)) return item.value;
    // Typed text that is no shown name is kept as the value.
    return text;
}

}  // namespace pix
