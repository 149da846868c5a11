/*
 * Holds the table of keys whose value must be one word of a list. Each row gives the key, how a
 * value is put into comparable form, the accepted words, and a function that describes what a run
 * does with any other word. listKeySpec finds a row by key, takesWord compares a value with the
 * row's words, and wordsText joins them for messages. The describing functions get the value and
 * the whole profile, so a message can depend on another key, as noResize does with
 * keepdimensionratio.
 */
#include "profile/list_values.h"

#include "profile/text.h"

namespace pix {

namespace {

// The test is containment after trimming and folding: " MyTIFF " becomes "mytiff", which holds
// "tiff", so the LZW text is returned.
std::string keepsFormat(const std::string& value, const EngineProfile&) {
    // Any text holding "tiff" still chooses TIFF, compressed with LZW.
    if (lowerAscii(trimBlank(value)).find("tiff") != std::string::npos) return "the output is a TIFF file with LZW compression";
    return "the output keeps the input's format";
}

std::string noResize(const std::string&, const EngineProfile& p) {
    // Compared exactly, so "FALSE" or " false" do not match. An absent line reads as "", which
    // gives the not-resized text.
    if (p.valueOf(Key::KeepDimensionRatio, "") == "false")
        return "the picture is resized to exactly width x height (keepdimensionratio=false)";
    return "the picture is not resized (but re-encoded)";
}

std::string noFilter(const std::string&, const EngineProfile&) { return "a resize uses no filter (none)"; }

std::string notTurned(const std::string&, const EngineProfile&) { return "the picture is not turned (but re-encoded)"; }

std::string loosePlace(const std::string&, const EngineProfile&) {
    return "the caption goes to the top left, moved by any of the words center, right or bottom in the value";
}

std::string keepsDepth(const std::string&, const EngineProfile&) { return "the output keeps the input's depth"; }

std::string staysUpright(const std::string&, const EngineProfile&) {
    return "pictures are still turned upright as their orientation tag says (only false turns that off)";
}

std::string convertsToSrgb(const std::string&, const EngineProfile&) {
    return "pictures with a colour profile are converted to sRGB";
}

std::string keepsMetadata(const std::string&, const EngineProfile&) {
    return "the input's metadata is carried into the output";
}

std::string staysInstant(const std::string&, const EngineProfile&) {
    return "files that arrive are still converted as they rest (only false turns that off)";
}

// The words are those the engine's steps compare with: the output extension
// and TIFF compression, the resize rules, the filter names, the turns, the
// caption places, the colour depths, and whether arrivals are taken at once.
const std::vector<ListKeySpec> kListKeys = {
    {Key::ImageFormat, WordMatch::TrimFold,
     {"jpg", "jpg2000", "bmp", "gif", "png", "pcx", "tiff", "tiffg3", "tiffg4", "tiffhuffman", "tiffpackbit",
      "tiffuncompressed", "webp", "avif"},
     keepsFormat},
    {Key::ResizeMethod, WordMatch::Fold,
     {"1/4x", "1/3x", "1/2x", "3/4x", "2x", "3x", "4x", "downsizebypixel", "upsizebypixel", "resizebypixel",
      "downsizebypercent", "upsizebypercent"},
     noResize},
    {Key::ResampleMethod, WordMatch::TrimFold, {"none", "triangle", "hermite", "bell", "bspline", "lanczos3"}, noFilter},
    {Key::Orientation, WordMatch::Trim, {"left90", "right90", "rotate180", "flipdown", "flipleft"}, notTurned},
    {Key::TextAlignment, WordMatch::Exact,
     {"topleft", "topcenter", "topright", "bottomleft", "bottomcenter", "bottomright"}, loosePlace},
    // "asis" (any letter case) is the window's word for "unchanged".
    {Key::ColorDepth, WordMatch::TrimFold, {"1", "4", "8", "24", "asis"}, keepsDepth},
    {Key::Instant, WordMatch::TrimFold, {"true", "false"}, staysInstant},
    {Key::AutoRotate, WordMatch::TrimFold, {"true", "false"}, staysUpright},
    {Key::ColorProfile, WordMatch::TrimFold, {"srgb", "keep"}, convertsToSrgb},
    {Key::Metadata, WordMatch::TrimFold, {"keep", "nogps", "strip"}, keepsMetadata},
};

// The table's words are stored already in the form this produces (lower case where letters are
// folded), so takesWord can compare them plainly. Under Trim, " left90 " is taken but "Left90" is
// not.
std::string matchForm(WordMatch match, const std::string& text) {
    switch (match) {
        case WordMatch::TrimFold: return lowerAscii(trimBlank(text));
        case WordMatch::Fold: return lowerAscii(text);
        case WordMatch::Trim: return trimBlank(text);
        case WordMatch::Exact: return text;
    }
    // Reached only for a WordMatch value outside the four listed; the text is then compared as
    // written.
    return text;
}

}  // namespace

std::span<const ListKeySpec> listKeys() { return kListKeys; }

// Linear search over the static table. The returned pointer stays valid for the whole run.
const ListKeySpec* listKeySpec(Key key) {
    for (const ListKeySpec& listKey : kListKeys)
        if (listKey.key == key) return &listKey;
    return nullptr;
}

bool takesWord(const ListKeySpec& listKey, const std::string& value) {
    // For imageformat (TrimFold), " PNG " becomes "png" and matches. For resizemethod (Fold), "
    // 2x" keeps its space and fails.
    const std::string v = matchForm(listKey.match, value);
    for (const char* word : listKey.words)
        if (v == word) return true;
    return false;
}

std::string wordsText(const ListKeySpec& listKey) {
    std::string out;
    // The separator goes in only once out holds a word: {"srgb", "keep"} gives "srgb, keep".
    for (const char* word : listKey.words) out += (out.empty() ? "" : ", ") + std::string(word);
    return out;
}

}  // namespace pix
