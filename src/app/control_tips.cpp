/*
 * Gives the configuration window's controls their tooltips by looking each control up by object
 * name among the window's children. Two tables feed it: one keyed by the profile key a control
 * edits, whose object name comes from keyName, and one for widgets with names of their own, such
 * as track bars and folder buttons. setControlTips walks the key table first and the named table
 * second. A widget matched by both ends with the second text, since setToolTip replaces any
 * earlier tip. A name with no matching child is passed over, so a window may lack some of the
 * listed controls.
 */
#include "app/control_tips.h"

#include <QWidget>

#include "profile/profile_keys.h"

namespace pix {

namespace {

// A tip for the control whose object name is keyName(key); the text goes to setToolTip as it
// stands, without passing through tr().
struct KeyTip {
    Key key;
    const char* tip;
};

// Controls named after the profile key they edit.
constexpr KeyTip kKeyTips[] = {
    {Key::ResizeMethod, "How to change the size of each picture; empty keeps its size."},
    {Key::Width, "The width in pixels that the resizing method aims at."},
    {Key::Height, "The height in pixels that the resizing method aims at."},
    {Key::Percentage, "How much to enlarge or shrink, in percent, for the methods \"by percent\"."},
    {Key::KeepDimensionRatio, "Keep the picture's proportions: it fits inside the width and height."},
    {Key::FavorFileSize, "Keep the input file instead when the converted file would be larger."},
    {Key::TreatWidthHeight, "For upright pictures, swap the width and the height."},
    {Key::Interval, "How many minutes the timer waits between two runs."},
    {Key::SearchFor, "Which file names to take from the folder, for example *.jpg; *.* takes every picture."},
    {Key::Recursive, "Also take the pictures in the folders inside the folder."},
    {Key::Directory, "The folder whose pictures are converted. You can also drop a folder on the window."},
    {Key::Orientation, "Turn or mirror every picture."},
    {Key::Brightness, "Make pictures lighter (up to 100) or darker (down to -100)."},
    {Key::Contrast, "Raise (up to 100) or lower (down to -100) the contrast."},
    {Key::Grayscale, "Turn pictures into shades of gray."},
    {Key::Negative, "Invert the colours, like a photographic negative."},
    {Key::ProgressiveJpeg, "Write JPEG files that show coarse first and sharpen while they load."},
    {Key::TextCaption, "Text written onto every picture; empty writes none."},
    {Key::TextColor, "The colour of the caption."},
    {Key::TextFont, "The typeface of the caption."},
    {Key::TextSize, "The height of the caption's letters, in pixels."},
    {Key::TextAlignment, "Where on the picture the caption goes."},
    {Key::Prefix, "Text put before the name of every converted file."},
    {Key::Suffix, "Text put after the name of every converted file, before its extension."},
    {Key::NewName, "A new name for the converted files instead of the original names."},
    {Key::ImageFormat, "The file format to save in; empty keeps each picture's own format."},
    {Key::Quality, "JPEG quality, 0 to 100: higher looks better and makes larger files."},
    {Key::Smoothing, "JPEG smoothing, 0 to 100: softens blocky noise before saving."},
    {Key::Dpi, "The resolution written into the converted files, in dots per inch."},
    {Key::SaveIn, "The folder for converted files; [Source Directory] stands for the picture's own folder."},
    {Key::MoveOriginalTo, "A folder that keeps a copy of every original file; empty keeps none."},
    {Key::RetainOriginalDate, "Give each converted file the date of its original."},
    {Key::DeleteOriginal, "Delete each original once its converted file is safely written."},
    {Key::KeepGoing, "When a picture cannot be converted, go on with the others instead of stopping the run."},
    {Key::ProcessOnce, "Convert each picture once: pictures already converted and unchanged are left alone."},
};

// For widgets whose object name does not come from a profile key; name must equal the widget's
// objectName exactly, since findChild compares whole names.
struct NamedTip {
    const char* name;
    const char* tip;
};

// Controls with names of their own.
constexpr NamedTip kNamedTips[] = {
    {"resampletype", "How pixels are blended when resizing; Lanczos is sharpest, None is fastest."},
    {"color_depth", "How many colours the saved file holds; As is keeps what the picture has."},
    {"testNowButton", "Save these settings as the default profile and convert the folder now (F5)."},
    {"directoryButton", "Choose the folder whose pictures are converted."},
    {"brightnesstrack", "Drag to make pictures lighter or darker."},
    {"contrasttrack", "Drag to raise or lower the contrast."},
    {"saveInButton", "Choose the folder for converted files."},
    {"moveOriginalToButton", "Choose the folder that keeps copies of the originals."},
};

}  // namespace

// findChild searches every descendant of window, not only its direct children, and returns a
// single match, so when two widgets share an object name only one of them gets the tip.
void setControlTips(QWidget* window) {
    for (const KeyTip& t : kKeyTips)
        if (auto* w = window->findChild<QWidget*>(keyName(t.key))) w->setToolTip(t.tip);
    for (const NamedTip& t : kNamedTips)
        if (auto* w = window->findChild<QWidget*>(t.name)) w->setToolTip(t.tip);
}

}  // namespace pix
