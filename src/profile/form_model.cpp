#include "profile/form_model.h"

#include <algorithm>

#include "profile/profile_file.h"
#include "profile/profile_keys.h"
#include "profile/text.h"

namespace pix {

namespace {

// Which model field shows each key the window writes. Colour, font and
// orientation have their own conversions (see savedText and showLoaded).
struct FieldBinding {
    Key key;
    std::string FormModel::*text = nullptr;
    bool FormModel::*flag = nullptr;
};

constexpr FieldBinding kBindings[] = {
    {Key::ResizeMethod, &FormModel::resizemethod},
    {Key::Height, &FormModel::height},
    {Key::Width, &FormModel::width},
    {Key::Percentage, &FormModel::percentage},
    {Key::KeepDimensionRatio, nullptr, &FormModel::keepdimensionratio},
    {Key::TreatWidthHeight, nullptr, &FormModel::treatwidthheight},
    {Key::ColorDepth, &FormModel::color_depth},
    {Key::ResampleMethod, &FormModel::resampletype},
    {Key::Brightness, &FormModel::brightness},
    {Key::Contrast, &FormModel::contrast},
    {Key::Negative, nullptr, &FormModel::negative},
    {Key::Grayscale, nullptr, &FormModel::grayscale},
    {Key::Recursive, nullptr, &FormModel::recursive},
    {Key::TextCaption, &FormModel::textcaption},
    {Key::TextColor},
    {Key::TextFont, &FormModel::textfont},
    {Key::TextSize, &FormModel::textsize},
    {Key::TextAlignment, &FormModel::textalignment},
    {Key::ImageFormat, &FormModel::imageformat},
    {Key::ProgressiveJpeg, nullptr, &FormModel::progressivejpeg},
    {Key::Quality, &FormModel::quality},
    {Key::Smoothing, &FormModel::smoothing},
    {Key::Prefix, &FormModel::prefix},
    {Key::Suffix, &FormModel::suffix},
    {Key::RetainOriginalDate, nullptr, &FormModel::retainoriginaldate},
    {Key::FavorFileSize, nullptr, &FormModel::favorfilesize},
    {Key::SaveIn, &FormModel::savein},
    {Key::Dpi, &FormModel::dpi},
    {Key::DeleteOriginal, nullptr, &FormModel::deleteoriginal},
    {Key::MoveOriginalTo, &FormModel::moveoriginalto},
    {Key::Interval, &FormModel::interval},
    {Key::Directory, &FormModel::directory},
    {Key::SearchFor, &FormModel::searchfor},
    {Key::NewName, &FormModel::newname},
    {Key::Orientation, &FormModel::orientation},
    {Key::KeepGoing, nullptr, &FormModel::keepgoing},
    {Key::ProcessOnce, nullptr, &FormModel::processonce},
};

const FieldBinding* bindingFor(Key key) {
    for (const FieldBinding& b : kBindings)
        if (b.key == key) return &b;
    return nullptr;
}

// The text a key's line carries on save.
std::string savedText(const FormModel& f, const FieldBinding& b) {
    switch (b.key) {
        case Key::TextColor: return colourHex6(f.textcolor);
        // The engine's words, so that it acts on what the window shows.
        case Key::Orientation: return orientationToProfile(f.orientation);
        case Key::ResampleMethod: return isNonBlank(f.resampletype) ? f.resampletype : "none";
        default: return f.*b.text;
    }
}

// Shows a loaded value in the key's control.
void showLoaded(FormModel& f, const FieldBinding& b, const std::string& value) {
    switch (b.key) {
        case Key::TextColor: f.textcolor = hexColour(value); break;
        case Key::Orientation: f.orientation = orientationFromProfile(value); break;
        case Key::TextFont:  // a face the list lacks keeps the current selection
            for (const std::string& name : f.fontList)
                if (equalsNoCase(name, value)) {
                    f.textfont = name;
                    break;
                }
            break;
        default: f.*b.text = value;
    }
}

std::string valueLine(const char* key, const std::string& text) { return std::string(key) + "=\"" + text + "\""; }

std::string pairLine(const char* key, bool on) { return std::string(key) + (on ? "=true" : "=false"); }

}  // namespace

std::vector<std::string> profileLines(const FormModel& f) {
    std::vector<std::string> out;
    for (const KeySpec& entry : profileKeys()) {
        const FieldBinding* b = bindingFor(entry.key);
        if (!b) continue;
        // The folder and mask joined, quoted, stand before the directory line.
        if (entry.key == Key::Directory) out.push_back("\"" + f.directory + f.searchfor + "\"");
        switch (entry.line) {
            case WindowLine::None: break;
            case WindowLine::Flag:
                if (f.*b->flag) out.push_back(entry.name);
                break;
            case WindowLine::Pair: out.push_back(pairLine(entry.name, f.*b->flag)); break;
            case WindowLine::Always: out.push_back(valueLine(entry.name, savedText(f, *b))); break;
            case WindowLine::NonBlank: {
                const std::string text = savedText(f, *b);
                if (isNonBlank(text)) out.push_back(valueLine(entry.name, text));
                break;
            }
        }
    }
    return out;
}

void saveProfile(FormModel& form, const std::string& path) {
    form.lines = profileLines(form);
    writeProfileFile(path, form.lines);
}

std::string formValue(const FormModel& form, const std::string& key, const std::string& def) {
    for (const std::string& line : form.lines)
        if (startsWithNoCase(line, key)) return removeQuotes(valuePart(line));
    return def;
}

bool hasFlag(const std::vector<std::string>& lines, const std::string& flag) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return equalsNoCase(l, flag); });
}

int trackPositionFor(const std::string& editText, int current) {
    int32_t v = 0;
    if (!tryNumber(editText, v)) return current;
    return std::clamp<int32_t>(v, -100, 100);
}

std::string orientationToProfile(const std::string& formText) {
    if (formText == "rotateleft90") return "left90";
    if (formText == "rotateright90") return "right90";
    return formText;
}

std::string orientationFromProfile(const std::string& value) {
    if (value == "left90") return "rotateleft90";
    if (value == "right90") return "rotateright90";
    return value;
}

void applyProfileLines(FormModel& f, const std::vector<std::string>& lines) {
    f.lines = lines;
    for (const KeySpec& entry : profileKeys()) {
        const FieldBinding* b = bindingFor(entry.key);
        if (!b) continue;
        switch (entry.line) {
            case WindowLine::None: break;
            case WindowLine::Flag: f.*b->flag = hasFlag(f.lines, entry.name); break;
            case WindowLine::Pair: f.*b->flag = hasFlag(f.lines, pairLine(entry.name, true)); break;
            case WindowLine::Always:
            case WindowLine::NonBlank: showLoaded(f, *b, formValue(f, entry.name, entry.loadValue)); break;
        }
    }
    // The track bars follow their edits' values.
    f.brightnesstrack = trackPositionFor(f.brightness, f.brightnesstrack);
    f.contrasttrack = trackPositionFor(f.contrast, f.contrasttrack);
}

void loadProfile(FormModel& form, const std::string& path) {
    form.lines.clear();
    std::vector<std::string> lines;
    readProfileFile(path, lines);  // throws for an unreadable file: list empty, controls unchanged
    applyProfileLines(form, lines);
}

}  // namespace pix
