#pragma once
// The drop-down lists show readable names ("Downsize by pixels", "TIFF, Group
// 4 fax") while profiles keep their keywords ("downsizebypixel", "tiffg4").
// One table per list maps each keyword to its label. The lists stay editable:
// a text that is no label passes to the profile as typed, and a profile value
// that is no keyword is shown as it is, so no value is ever changed by being
// shown.
#include <QString>
#include <QStringList>

namespace pix {

enum class LabelledList { ResizeMethod, ResampleMethod, ColorDepth, Orientation, TextAlignment, ImageFormat };

// The list's items, as shown, in the form's order.
QStringList listLabels(LabelledList list);
// The keywords in the same order.
QStringList listKeywords(LabelledList list);
// The label of a keyword (matched exactly), or the text itself.
QString labelFor(LabelledList list, const QString& keyword);
// The keyword of a label (matched exactly), or the text itself.
QString keywordFor(LabelledList list, const QString& text);

}  // namespace pix
