/*
 * Checks a profile's lines before a run, producing warnings and errors tied to line indexes and
 * origins. Checker first builds an EngineProfile from all line texts so values are read as the
 * engine reads them. A per-line pass then reports unknown names, names that only begin with a key,
 * and repeated keys. A per-key pass checks the value of each key's answering line against its list
 * words or the number test. readsNumber decides whether a bad number is an error (the run reads
 * it) or a harmless warning. Findings are finally ordered by line.
 */
#include "profile/profile_check.h"

#include <algorithm>
#include <array>
#include <optional>

#include "image/error.h"
#include "profile/list_values.h"
#include "profile/text.h"

namespace pix {

namespace {

// The keys the engine reads with its number test.
constexpr std::array kNumberKeys = {Key::Height,    Key::Width,     Key::Percentage, Key::Brightness, Key::Contrast,
                                    Key::TextSize,  Key::Quality,   Key::Smoothing,  Key::Dpi,        Key::Interval,
                                    Key::MinHeight, Key::MinWidth,  Key::MaxHeight,  Key::MaxWidth,   Key::SettleSeconds,
                                    Key::MemoryLimit};

constexpr std::array kBoundKeys = {Key::MinHeight, Key::MinWidth, Key::MaxHeight, Key::MaxWidth};

// Compared exactly; the caller passes the method already lower-cased.
bool isFixedFactor(const std::string& method) {
    for (const char* f : {"1/4x", "1/3x", "1/2x", "3/4x", "2x", "3x", "4x"})
        if (method == f) return true;
    return false;
}

// Which of the resize step's number keys its rule reads (the rule chosen as
// the resize step chooses it).
bool resizeReads(const EngineProfile& p, Key key) {
    // Without a resizemethod line, the resize step reads none of these numbers.
    if (!p.isSet(Key::ResizeMethod)) return false;
    const std::string method = lowerAscii(p.valueOf(Key::ResizeMethod, ""));
    if (isFixedFactor(method)) return false;
    const std::string keep = p.valueOf(Key::KeepDimensionRatio, "");
    const bool side = key == Key::Width || key == Key::Height;
    const bool bound = std::find(kBoundKeys.begin(), kBoundKeys.end(), key) != kBoundKeys.end();
    // This test comes first, so keepdimensionratio=false makes even percent methods read width and
    // height. keep is compared exactly with "false" and "true".
    if (keep == "false" || method == "downsizebypixel" || method == "upsizebypixel") return side;
    if (method == "resizebypixel") {
        // All four bounds reading "0" with the proportions kept: fit the
        // sides; otherwise the bounds are read as numbers.
        const bool noBounds = std::all_of(kBoundKeys.begin(), kBoundKeys.end(),
                                          [&](Key k) { return p.valueOf(k, "0") == "0"; });
        // An absent bound defaults to "0". With resizebypixel, keepdimensionratio=true and no
        // bound lines, width and height are read. Any bound other than "0", or keep not "true",
        // means the four bounds are read instead.
        return noBounds && keep == "true" ? side : bound;
    }
    if (method == "downsizebypercent" || method == "upsizebypercent") return key == Key::Percentage;
    // Fixed factors and unknown methods read no numbers.
    return false;
}

// Damerau-Levenshtein distance (adjacent swaps count one), ASCII case folded.
size_t editDistance(const std::string& a0, const std::string& b0) {
    const std::string a = lowerAscii(a0), b = lowerAscii(b0);
    // d[i][j] holds the distance between the first i letters of a and the first j of b. Row 0 and
    // column 0 are counts of insertions or deletions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // An adjacent swap costs one: "qualtiy" against "quality" gives 1, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The key a line answers in the engine's lookup: the first key its text,
// quotes removed, begins with.
std::optional<Key> answeredKey(const std::string& text) {
    const std::string t = removeQuotes(text);
    for (const KeySpec& entry : profileKeys())
        if (startsWithNoCase(t, entry.name)) return entry.key;
    return std::nullopt;
}

// Only the first character is looked at; an indented "#" is not a comment here.
bool isComment(const std::string& text) { return !text.empty() && (text[0] == '#' || text[0] == ';'); }

class Checker {
public:
    Checker(const std::vector<ProfileLine>& lines, const ProfileCheckOptions& options)
        : lines_(lines), options_(options) {
        profile_.setLines(lineTexts(lines));
    }

    // Naming checks run before value checks, so on one line a name warning is emitted before a
    // value finding.
    std::vector<ProfileFinding> run() {
        for (size_t i = 0; i < lines_.size(); ++i) checkLine(i);
        for (const KeySpec& entry : profileKeys())
            if (const std::optional<size_t> at = answeringLine(entry.key)) checkValue(entry.key, *at);
        // The stable sort keeps that emission order among findings of the same line.
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const ProfileFinding& a, const ProfileFinding& b) { return a.line < b.line; });
        return std::move(findings_);
    }

private:
    void warn(size_t line, const std::string& message) { findings_.push_back({false, line, lines_[line].origin, message}); }
    void fail(size_t line, const std::string& message) { findings_.push_back({true, line, lines_[line].origin, message}); }

    // Scans the lines in file order with the same prefix test as answeredKey. The first match is
    // the line the run takes the key from.
    std::optional<size_t> answeringLine(Key key) const {
        for (size_t i = 0; i < lines_.size(); ++i)
            if (startsWithNoCase(removeQuotes(lines_[i].text), keyName(key))) return i;
        return std::nullopt;
    }

    // What the line names: a key, a key with more letters, nothing known.
    void checkLine(size_t i) {
        const std::string& text = lines_[i].text;
        // Empty lines, comments and the window's folder-and-mask line (it
        // begins with a quote) are no settings.
        if (!isNonBlank(text) || isComment(text) || text[0] == '"') return;
        // Byte values up to 32 include space, tab and control characters. The prefix test on the
        // whole line then matches no key.
        if (static_cast<unsigned char>(text[0]) <= 32) {
            warn(i, "the line begins with a space, so no key reads it");
            return;
        }
        // Without '=' the whole line is the name.
        const std::string name = removeQuotes(text.substr(0, text.find('=')));
        const std::optional<Key> key = answeredKey(text);
        if (!key) {
            warn(i, "unknown key '" + name + "', ignored; did you mean '" + nearestKey(name) + "'?");
            return;
        }
        // The name is trimmed, so spaces before '=' do not cause this warning.
        if (!equalsNoCase(trimBlank(name), keyName(*key))) {
            warn(i, "'" + name + "' is no key; a run reads this line as '" + keyName(*key) +
                        "', the key it begins with");
            return;
        }
        // Line i passed the same prefix test for this key, so a line is always found here.
        const size_t first = *answeringLine(*key);
        if (first != i)
            warn(i, "a second line for '" + std::string(keyName(*key)) + "', ignored: the line at " +
                        lines_[first].origin + " sets it");
    }

    void checkValue(Key key, size_t line) {
        const std::string value = profile_.valueOf(key, "");
        // An empty value is not checked against the list. A list warning returns early, so the
        // value is not also given the number test.
        if (const ListKeySpec* list = listKeySpec(key); list && !value.empty() && !takesWord(*list, value)) {
            warn(line, std::string(keyName(key)) + ": '" + value + "' is not a value it takes (" + wordsText(*list) +
                           "); " + list->otherwise(value, profile_));
            return;
        }
        if (std::find(kNumberKeys.begin(), kNumberKeys.end(), key) == kNumberKeys.end()) return;
        // Watch checks the interval's range itself, so it is not reported twice.
        if (key == Key::Interval && options_.readsInterval) return;
        int32_t n = 0;
        // dpi "0" is accepted even though it is not read through tryNumber here.
        if ((key == Key::Dpi && value == "0") || tryNumber(value, n)) return;
        const std::string message = std::string(keyName(key)) + ": " + msgNotInteger(value);
        // A --memory-limit given elsewhere means the profile's memorylimit is not the one used, so
        // a bad value is only warned about.
        if (readsNumber(profile_, key) && !(key == Key::MemoryLimit && options_.memoryLimitGiven))
            fail(line, message);
        else
            warn(line, message + "; harmless: a run of this profile does not read " + keyName(key));
    }

    const std::vector<ProfileLine>& lines_;
    const ProfileCheckOptions options_;
    EngineProfile profile_;
    std::vector<ProfileFinding> findings_;
};

}  // namespace

bool readsNumber(const EngineProfile& p, Key key) {
    switch (key) {
        case Key::Quality:
        case Key::Smoothing:
        case Key::Dpi: return true;  // the encoding settings of every file
        case Key::Brightness:
        case Key::Contrast: return true;  // their steps run for every file, asked or not
        // Read only when the profile sets it.
        case Key::SettleSeconds: return p.isSet(key);
        case Key::MemoryLimit: return true;  // once, before the first file
        // The text size matters only when a caption with non-blank text is drawn.
        case Key::TextSize: return p.isNonBlankValue(Key::TextCaption);
        case Key::Interval: return false;  // watch and the window's timer only
        default: return resizeReads(p, key);
    }
}

const char* nearestKey(const std::string& name) {
    const char* best = profileKeys().front().name;
    // The comparison is strict, so on a tie the key earlier in the table wins.
    size_t bestDistance = size_t(-1);
    for (const KeySpec& entry : profileKeys()) {
        const size_t d = editDistance(name, entry.name);
        if (d < bestDistance) best = entry.name, bestDistance = d;
    }
    return best;
}

std::vector<ProfileFinding> checkProfile(const std::vector<ProfileLine>& lines, const ProfileCheckOptions& options) {
    return Checker(lines, options).run();
}

}  // namespace pix
