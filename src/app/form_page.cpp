/*
 * Builds the configuration controls from the control table and moves values between them and a
 * FormModel. The constructor lays out four group boxes, walks formControls() in table order, makes
 * each control's widget and its optional companion (a track bar or a button), gathers controls
 * that join the previous one into a single form row, and records each in bound_. toModel and
 * fromModel walk bound_ and convert by control kind: check boxes as booleans, lists through their
 * translated labels, colours as six-digit hex and fonts by name. Track bars follow their number
 * edits both ways and are set after every edit is filled.
 */
#include "app/form_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <array>

#include "app/colour_list.h"
#include "app/font_list.h"
#include "app/number_edit.h"
#include "app/path_edit.h"
#include "profile/form_model.h"
#include "profile/text.h"

namespace pix {

namespace {

// Converters between the model's std::string and Qt's QString; both sides use UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// The control table's texts in the user's language. The table is Qt-free;
// the build lists its texts for the translation template under this context.
QString tx(const char* text) { return text ? QCoreApplication::translate("pix::FormPage", text) : QString(); }

// A list's name for a value as shown (translated), or the value itself.
QString shownLabel(const FormControl& c, const std::string& value) {
    // The first item whose value matches supplies the shown text: its translated label, or its
    // translated value when it has no label. A value outside the list, such as a typed path, is
    // shown unchanged and untranslated.
    for (const ListItem& item : c.items)
        if (value == item.value) return tx(item.label ? item.label : item.value);
    return qs(value);
}

// The value of a name a list shows, the untranslated name or a typed keyword.
std::string shownValue(const FormControl& c, const QString& text) {
    // The reverse of shownLabel, so a round trip keeps the stored value: an item with value "x"
    // shows tx(its label), and reading that shown text back stores "x". Text matching no item's
    // shown name is left to itemValue.
    for (const ListItem& item : c.items)
        if (text == tx(item.label ? item.label : item.value)) return item.value;
    return itemValue(c, ss(text));
}

// The items are shown labels, not stored values; NoInsert keeps typed text from being added as a
// new item, so the list holds only the table's items.
QComboBox* makeList(const FormControl& c, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);  // any typed text is accepted; the items are suggestions
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const ListItem& item : c.items) box->addItem(shownLabel(c, item.value));
    return box;
}

// The track-bar edit is fixed at 48 pixels, leaving the row's stretch to the bar placed before it.
// Spin falls back to 0 for a missing min and 0x7FFFFFFF (INT_MAX) for a missing max. nullptr is
// reached only for a kind outside the listed cases.
QWidget* makeWidget(const FormControl& c, QWidget* parent) {
    switch (c.kind) {
        case ControlKind::Check: return new QCheckBox(tx(c.label), parent);
        case ControlKind::Number:
        case ControlKind::TrackedNumber: {
            auto* edit = new NumberEdit(c.min, c.max, parent);
            if (c.kind == ControlKind::TrackedNumber) edit->setFixedWidth(48);
            return edit;
        }
        case ControlKind::Spin: return new SpinEdit(c.min.value_or(0), c.max.value_or(0x7FFFFFFF), parent);
        case ControlKind::List: return makeList(c, parent);
        // A list whose line edit is a PathEdit, so it takes both the suggested items and typed
        // paths; the combo box takes ownership of the edit.
        case ControlKind::OutputFolder: {
            QComboBox* box = makeList(c, parent);
            box->setLineEdit(new PathEdit(box));
            return box;
        }
        case ControlKind::Text: return new QLineEdit(parent);
        case ControlKind::Folder: return new PathEdit(parent);
        case ControlKind::Colour: return new ColourList(parent);
        case ControlKind::Font: return new FontList(parent);
    }
    return nullptr;
}

// The track bar spans -100 to 100, starts at 0 and moves by 10 on Page Up or Page Down.
// CompanionKind::None returns before the object name is set, so w is non-null below. The table's
// name becomes the object name so a lookup by name, as setControlTips does, can find the
// companion.
QWidget* makeCompanion(const Companion& c, QWidget* parent) {
    QWidget* w = nullptr;
    switch (c.kind) {
        case CompanionKind::None: return nullptr;
        case CompanionKind::TrackBar: {
            auto* track = new QSlider(Qt::Horizontal, parent);
            track->setRange(-100, 100);
            track->setValue(0);
            track->setPageStep(10);
            w = track;
            break;
        }
        case CompanionKind::FolderButton:
        case CompanionKind::TestNowButton: w = new QPushButton(tx(c.text), parent); break;
    }
    w->setObjectName(c.name);
    w->setToolTip(tx(c.tooltip));
    return w;
}

// One form per group box; AllNonFixedFieldsGrow lets fields widen with the frame.
QFormLayout* formIn(QGroupBox* box) {
    auto* f = new QFormLayout(box);
    f->setVerticalSpacing(4);
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return f;
}

// Puts a row's widgets into its frame's form. Several widgets share a line,
// the first stretching; check boxes alone share one without a label or stretch.
void addRow(QFormLayout* form, QWidget* frame, const FormControl& first, const std::vector<QWidget*>& widgets) {
    // A single widget goes into the form directly; several go into a margin-free horizontal box
    // where only the first stretches, unless the row holds check boxes. A track bar followed by
    // its edit gives the bar the spare width, while three check boxes share an unlabelled line at
    // their natural widths. Only the row's first control decides whether it counts as a check row
    // and supplies its label.
    const bool checks = first.kind == ControlKind::Check;
    QWidget* field = widgets.front();
    if (widgets.size() > 1) {
        field = new QWidget(frame);
        auto* h = new QHBoxLayout(field);
        h->setContentsMargins(0, 0, 0, 0);
        for (size_t i = 0; i < widgets.size(); ++i) h->addWidget(widgets[i], i == 0 && !checks ? 1 : 0);
    }
    if (checks)
        form->addRow(field);
    else
        form->addRow(tx(first.label), field);
}

// The frames: Image Processing Properties holds Resizing Setting and Image
// Manipulation side by side; Text Captioning Properties and Saving Options
// stand below it.
std::array<QGroupBox*, 4> buildFrames(QWidget* page) {
    // The returned array is indexed by FormGroup value, so the order of the initializer below must
    // follow the enum's numbering, since the constructor indexes frames and forms by
    // size_t(c.group). Resizing and Manipulation sit inside the processing box, which spans both
    // grid columns of row 0; Captioning and Saving share row 1 with equal stretch.
    auto frame = [](FormGroup g, QWidget* parent) { return new QGroupBox(tx(groupTitle(g)), parent); };
    auto* processing = new QGroupBox(QCoreApplication::translate("pix::FormPage", "Image Processing Properties"), page);
    const std::array<QGroupBox*, 4> frames = {frame(FormGroup::Resizing, processing),
                                              frame(FormGroup::Manipulation, processing),
                                              frame(FormGroup::Captioning, page), frame(FormGroup::Saving, page)};
    auto* sideBySide = new QHBoxLayout(processing);
    sideBySide->addWidget(frames[size_t(FormGroup::Resizing)], 1);
    sideBySide->addWidget(frames[size_t(FormGroup::Manipulation)], 1);
    auto* grid = new QGridLayout(page);
    grid->addWidget(processing, 0, 0, 1, 2);
    grid->addWidget(frames[size_t(FormGroup::Captioning)], 1, 0);
    grid->addWidget(frames[size_t(FormGroup::Saving)], 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return frames;
}

// The track bar and its edit follow each other: the edit shows where the bar
// stands, and the bar moves to the edit's value when the focus leaves it.
void pairTrack(QSlider* track, NumberEdit* edit) {
    // The bar updates the edit on every value change, including setValue calls from fromModel; the
    // edit moves the bar only when the focus leaves it. When that move changes the bar's position,
    // valueChanged writes the bar's number back into the edit, so after leaving the edit it shows
    // the bar's value.
    QObject::connect(track, &QSlider::valueChanged, edit, [track, edit] { edit->setText(QString::number(track->value())); });
    QObject::connect(edit, &NumberEdit::exited, track,
                     [track, edit] { track->setValue(trackPositionFor(ss(edit->text()), track->value())); });
}

}  // namespace

// frames and forms share their indexes, one per FormGroup.
FormPage::FormPage(QWidget* page) {
    const std::array<QGroupBox*, 4> frames = buildFrames(page);
    std::array<QFormLayout*, 4> forms{};
    for (size_t i = 0; i < frames.size(); ++i) forms[i] = formIn(frames[i]);

    const std::span<const FormControl> controls = formControls();
    std::vector<QWidget*> row;
    const FormControl* rowStart = nullptr;
    for (size_t i = 0; i < controls.size(); ++i) {
        const FormControl& c = controls[i];
        QGroupBox* frame = frames[size_t(c.group)];
        // A control that does not join the previous one starts a new row; the row's label and
        // check-row status come from this control.
        if (!c.joinsPrevious) rowStart = &c;
        // The track bar stands before its edit, buttons after their control.
        QWidget* companion = nullptr;
        // The bar is made before the control's own widget so it stands first in the row and takes
        // the row's stretch.
        if (c.companion.kind == CompanionKind::TrackBar) row.push_back(companion = makeCompanion(c.companion, frame));
        QWidget* w = makeWidget(c, frame);
        // widgetName(c) is the object name that findChild lookups use to reach this control.
        w->setObjectName(widgetName(c));
        w->setToolTip(tx(c.tooltip));
        row.push_back(w);
        if (!companion && c.companion.kind != CompanionKind::None)
            row.push_back(companion = makeCompanion(c.companion, frame));
        // The casts rely on the table giving every TrackedNumber control a TrackBar companion.
        if (c.kind == ControlKind::TrackedNumber) pairTrack(static_cast<QSlider*>(companion), static_cast<NumberEdit*>(w));
        // bound_ keeps pointers into the span returned by formControls(), so that table must
        // outlive the page.
        bound_.push_back({&c, w, companion});
        // The row ends at the last control or before one that does not join; the whole row goes
        // into the form of this last control's group.
        if (i + 1 == controls.size() || !controls[i + 1].joinsPrevious) {
            addRow(forms[size_t(c.group)], frame, *rowStart, row);
            row.clear();
        }
    }
    // Starts every control at a default model's values, with the track bars already placed to
    // match their edits.
    fromModel(FormModel());
}

// A linear search returning the first match; a key with no control gives nullptr, and so do
// control() and companion().
const FormPage::Bound* FormPage::find(Key key) const {
    for (const Bound& b : bound_)
        if (b.control->key == key) return &b;
    return nullptr;
}

QWidget* FormPage::control(Key key) const {
    const Bound* b = find(key);
    return b ? b->widget : nullptr;
}

QWidget* FormPage::companion(Key key) const {
    const Bound* b = find(key);
    return b ? b->companion : nullptr;
}

// Writes each bound control's key into m and leaves every other key alone. Number edits are stored
// as raw text, without parsing here; lists store values rather than labels; colours are stored as
// six-digit hex. The font control also replaces m.fontNames with the list's names.
void FormPage::toModel(FormModel& m) const {
    for (const Bound& b : bound_) {
        const FormControl& c = *b.control;
        switch (c.kind) {
            case ControlKind::Check: m.setChecked(c.key, static_cast<QCheckBox*>(b.widget)->isChecked()); break;
            case ControlKind::Number:
            case ControlKind::TrackedNumber:
            case ControlKind::Text:
            case ControlKind::Folder: m.setText(c.key, ss(static_cast<QLineEdit*>(b.widget)->text())); break;
            case ControlKind::Spin: m.setText(c.key, ss(static_cast<SpinEdit*>(b.widget)->shownText())); break;
            case ControlKind::List:
            case ControlKind::OutputFolder:
                m.setText(c.key, shownValue(c, static_cast<QComboBox*>(b.widget)->currentText()));
                break;
            case ControlKind::Colour: m.setText(c.key, colourHex6(static_cast<ColourList*>(b.widget)->colour())); break;
            case ControlKind::Font: {
                auto* fonts = static_cast<FontList*>(b.widget);
                m.fontNames = fonts->names();
                m.setText(c.key, ss(fonts->selectedName()));
                break;
            }
        }
    }
}

// The first pass fills every widget from the model; the second places each track bar from its
// key's text. When the computed position differs from the bar's current one, valueChanged rewrites
// the edit with the bar's number; when it matches, no signal fires and the edit keeps the model's
// text.
void FormPage::fromModel(const FormModel& m) {
    for (const Bound& b : bound_) {
        const FormControl& c = *b.control;
        const QString text = qs(m.text(c.key));
        switch (c.kind) {
            case ControlKind::Check: static_cast<QCheckBox*>(b.widget)->setChecked(m.checked(c.key)); break;
            case ControlKind::Number:
            case ControlKind::TrackedNumber:
            case ControlKind::Text:
            case ControlKind::Folder: static_cast<QLineEdit*>(b.widget)->setText(text); break;
            case ControlKind::Spin: static_cast<SpinEdit*>(b.widget)->setShownText(text); break;
            case ControlKind::List:
            case ControlKind::OutputFolder:
                // setEditText rather than choosing an index, so a value outside the items, such as
                // a path, is still shown.
                static_cast<QComboBox*>(b.widget)->setEditText(shownLabel(c, m.text(c.key)));
                break;
            case ControlKind::Colour: static_cast<ColourList*>(b.widget)->setColour(hexColour(m.text(c.key))); break;
            case ControlKind::Font: static_cast<FontList*>(b.widget)->selectName(text); break;
        }
    }
    for (const Bound& b : bound_)
        if (b.control->kind == ControlKind::TrackedNumber) {
            auto* track = static_cast<QSlider*>(b.companion);
            track->setValue(trackPositionFor(m.text(b.control->key), track->value()));
        }
}

}  // namespace pix
