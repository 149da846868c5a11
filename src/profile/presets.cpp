#include "profile/presets.h"

#include "profile/form_controls.h"
#include "profile/text.h"

namespace pix {

namespace {

// Pictures for web pages: at most 1600 pixels a side, progressive JPEG.
constexpr PresetValue kWebJpeg[] = {
    {Key::ResizeMethod, "downsizebypixel"},
    {Key::Width, "1600"},
    {Key::Height, "1600"},
    {Key::KeepDimensionRatio, "true"},
    {Key::ResampleMethod, "Lanczos3"},
    {Key::ImageFormat, "jpg"},
    {Key::Quality, "82"},
    {Key::ProgressiveJpeg, "true"},
    {Key::Dpi, "72"},
    {Key::Metadata, "strip"},
    {Key::SaveIn, "[Source Directory]/web/"},
};

// A lossless copy for keeping: PNG at its strongest compression (quality 10
// is level 9), the original's date kept.
constexpr PresetValue kPngArchive[] = {
    {Key::ImageFormat, "png"},
    {Key::Quality, "10"},
    {Key::ColorDepth, "AsIs"},
    {Key::RetainOriginalDate, "true"},
    {Key::SaveIn, "[Source Directory]/archive/"},
};

// Black and white pages a fax machine takes: 1728 pixels across at 200 dpi,
// TIFF with Group 4 compression. Upright pages keep the fax's width: the box
// is not turned for them.
constexpr PresetValue kFaxTiff[] = {
    {Key::ResizeMethod, "downsizebypixel"},
    {Key::Width, "1728"},
    {Key::Height, "2339"},
    {Key::KeepDimensionRatio, "true"},
    {Key::TreatWidthHeight, ""},
    {Key::ResampleMethod, "Triangle"},
    {Key::Grayscale, "true"},
    {Key::ColorDepth, "1"},
    {Key::ImageFormat, "tiffg4"},
    {Key::Dpi, "200"},
    {Key::SaveIn, "[Source Directory]/fax/"},
};

constexpr ShippedPreset kShipped[] = {
    {"Web JPEG", kWebJpeg},
    {"PNG Archive Copy", kPngArchive},
    {"Fax TIFF Group 4", kFaxTiff},
};

constexpr Key kSourceKeys[] = {Key::Directory, Key::SearchFor, Key::Recursive, Key::Interval};

// The key a profile line sets, when it is one of the key table.
const KeySpec* lineKey(const std::string& line) {
    const std::string name = trimBlank(line.substr(0, line.find('=')));
    for (const KeySpec& entry : profileKeys())
        if (equalsNoCase(name, entry.name)) return &entry;
    return nullptr;
}

}  // namespace

std::span<const ShippedPreset> shippedPresets() { return kShipped; }

bool isSourceKey(Key key) {
    for (Key k : kSourceKeys)
        if (k == key) return true;
    return false;
}

std::vector<std::string> presetFileLines(const ShippedPreset& preset) {
    FormModel form;
    for (const PresetValue& v : preset.values) form.setText(v.key, v.value);
    return withoutSourceLines(profileLines(form));
}

std::vector<std::string> withoutSourceLines(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        // The folder and mask joined in quotes, which the window writes before the directory line.
        if (!line.empty() && line.front() == '"') continue;
        if (const KeySpec* entry = lineKey(line); entry && isSourceKey(entry->key)) continue;
        kept.push_back(line);
    }
    return kept;
}

void applyPresetLines(FormModel& form, const std::vector<std::string>& lines) {
    const FormModel before = form;
    applyProfileLines(form, withoutSourceLines(lines));
    for (Key key : kSourceKeys) form.setText(key, before.text(key));
}

}  // namespace pix
