/*
 * Translates between the keywords that profiles store and the labels the drop-down lists show,
 * with one constant table per list. itemsOf picks the table for a list, and the four public
 * functions walk it in order. The labels and keywords come out in the same order, so index i of
 * one belongs to index i of the other. Matching is exact and letter-case sensitive, and any text
 * found in no row passes through unchanged in either direction, so showing a value and reading it
 * back keeps it.
 */
#include "app/list_labels.h"

#include <span>

namespace pix {

namespace {

// One row of a list: the keyword a profile holds and the label shown for it.
struct ListItem {
    const char* keyword;
    const char* label;
};

// The empty item stays empty: it is the "nothing chosen" of each list. A label
// is never a value the engine would read in another way (the engine folds the
// letter case of formats, so "PNG" would be one): formats name their extension.
constexpr ListItem kResizeMethods[] = {
    {"", ""},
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

// The only table with no empty first row, so its list starts at "None".
constexpr ListItem kResampleMethods[] = {
    {"None", "None (nearest pixel)"},
    {"Lanczos3", "Lanczos, 3 lobes (sharpest)"},
    {"Bell", "Bell"},
    {"Triangle", "Triangle (bilinear)"},
    {"Hermite", "Hermite"},
    {"BSpline", "B-spline (smoothest)"},
};

// The keywords are bit counts written as text: labelFor(ColorDepth, "8") gives "8 bits, 256
// colours".
constexpr ListItem kColorDepths[] = {
    {"", ""},
    {"AsIs", "As is"},
    {"1", "1 bit, black and white"},
    {"4", "4 bits, 16 colours"},
    {"8", "8 bits, 256 colours"},
    {"24", "24 bits, true colour"},
};

constexpr ListItem kOrientations[] = {
    {"", ""},
    {"rotateleft90", "Rotate left 90\u00b0"},
    {"rotateright90", "Rotate right 90\u00b0"},
    {"rotate180", "Rotate 180\u00b0"},
    {"flipdown", "Flip upside down"},
    {"flipleft", "Mirror left to right"},
};

constexpr ListItem kTextAlignments[] = {
    {"", ""},
    {"topleft", "Top left"},
    {"topcenter", "Top centre"},
    {"topright", "Top right"},
    {"bottomleft", "Bottom left"},
    {"bottomcenter", "Bottom centre"},
    {"bottomright", "Bottom right"},
};

// Every label here holds a space or a parenthesis, which no keyword does, so a label typed back
// never matches a keyword, even with its letter case folded.
constexpr ListItem kImageFormats[] = {
    {"", ""},
    {"jpg", "JPEG (.jpg)"},
    {"bmp", "BMP (.bmp)"},
    {"gif", "GIF (.gif)"},
    {"png", "PNG (.png)"},
    {"tiffg3", "TIFF, Group 3 fax"},
    {"tiffg4", "TIFF, Group 4 fax"},
    {"tiffhuffman", "TIFF, modified Huffman"},
    {"tiffpackbit", "TIFF, PackBits"},
    {"jpg2000", "JPEG 2000 (.jp2)"},
};

// Each enumerator has a case; the empty span after the switch is reached only by a value outside
// the enum, and with it the lists come out empty and both lookups return their text as given.
std::span<const ListItem> itemsOf(LabelledList list) {
    switch (list) {
        case LabelledList::ResizeMethod: return kResizeMethods;
        case LabelledList::ResampleMethod: return kResampleMethods;
        case LabelledList::ColorDepth: return kColorDepths;
        case LabelledList::Orientation: return kOrientations;
        case LabelledList::TextAlignment: return kTextAlignments;
        case LabelledList::ImageFormat: return kImageFormats;
    }
    return {};
}

}  // namespace

QStringList listLabels(LabelledList list) {
    QStringList out;
    for (const ListItem& item : itemsOf(list)) out << QString::fromUtf8(item.label);
    return out;
}

QStringList listKeywords(LabelledList list) {
    QStringList out;
    for (const ListItem& item : itemsOf(list)) out << QString::fromUtf8(item.keyword);
    return out;
}

// Example: labelFor(ImageFormat, "tiffg4") gives "TIFF, Group 4 fax", while "TIFFG4" matches no
// keyword and comes back as "TIFFG4".
QString labelFor(LabelledList list, const QString& keyword) {
    for (const ListItem& item : itemsOf(list))
        if (keyword == QString::fromUtf8(item.keyword)) return QString::fromUtf8(item.label);
    return keyword;
}

// Example: keywordFor(ResizeMethod, "Half size (1/2x)") gives "1/2x"; a typed "50%" is returned as
// "50%".
QString keywordFor(LabelledList list, const QString& text) {
    for (const ListItem& item : itemsOf(list))
        if (text == QString::fromUtf8(item.label)) return QString::fromUtf8(item.keyword);
    return text;
}

}  // namespace pix
