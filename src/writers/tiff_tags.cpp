/*
 * Builds the TIFF image file directory. Small helpers pack little-endian values into 12-byte
 * entries: a value of up to four bytes sits inside the entry, and a longer one is written out of
 * line through TiffOutput, which pads to an even offset first. The calls must come in order.
 * tagsBeforeStrips runs after the header and before the strips. addTagsAfterStrips runs after the
 * strips, because it needs their offsets and counts. writeTiffDirectory runs last: it sorts the
 * entries, writes the directory and patches its offset into the header. Every out-of-line helper
 * writes at the sink's current end, so the order of calls fixes the file's layout.
 */
#include "writers/tiff_tags.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "image/colour_transform.h"
#include "image/error.h"
#include "image/metadata_edit.h"

namespace pix {

namespace {

// TIFF field types by their standard codes; BYTE, SHORT and LONG are 1, 2 and 4 bytes, and a
// RATIONAL is two LONGs (8 bytes), so it never fits inside an entry.
enum TiffType : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

// Standard TIFF tag numbers. writeTiffDirectory sorts entries by these values, so the order in
// which entries are pushed does not matter.
enum TiffTag : uint16_t {
    kNewSubfileType = 254, kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258,
    kCompression = 259, kPhotometric = 262, kFillOrder = 266, kDocumentName = 269,
    kImageDescription = 270, kStripOffsets = 273, kSamplesPerPixel = 277, kRowsPerStrip = 278,
    kStripByteCounts = 279, kXResolution = 282, kYResolution = 283, kPlanarConfiguration = 284,
    kPageName = 285, kXPosition = 286, kYPosition = 287, kT4Options = 292, kT6Options = 293,
    kResolutionUnit = 296, kPageNumber = 297, kPredictor = 317, kColorMap = 320,
    kCleanFaxData = 327, kExtraSamples = 338, kXmp = 700, kIptc = 33723, kIccProfile = 34675,
};

// Appends x low byte first, matching the "II" byte order the header declares.
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// Appends the four bytes of x from least to most significant, e.g. 0x01020304 gives 04 03 02 01.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// Copies at most four bytes into the entry's value field; the rest stays zero, so a 2-byte SHORT
// is left-justified with two zero bytes after it, as TIFF expects for inline values.
TiffEntry inEntry(uint16_t tag, uint16_t type, uint32_t count, const uint8_t* bytes, size_t n) {
    TiffEntry e{tag, type, count, {0, 0, 0, 0}};
    std::memcpy(e.value, bytes, std::min<size_t>(n, 4));
    return e;
}
// One LONG stored inline, in little-endian order.
TiffEntry longEntry(uint16_t tag, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return inEntry(tag, kLong, 1, b, 4);
}
// One SHORT stored inline; only the first two value bytes are set.
TiffEntry shortEntry(uint16_t tag, uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return inEntry(tag, kShort, 1, b, 2);
}
// Stores the offset as an inline LONG, then overrides type and count, so the entry describes count
// values of type found at that offset.
TiffEntry offsetEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t offset) {
    TiffEntry e = longEntry(tag, offset);
    e.type = type;
    e.count = count;
    return e;
}
// Writes numerator then denominator out of line (8 bytes) and points the entry at them; e.g. 300
// dpi becomes 300/1.
TiffEntry rationalEntry(TiffOutput& file, uint16_t tag, uint32_t numerator, uint32_t denominator) {
    std::vector<uint8_t> v;
    put32(v, numerator);
    put32(v, denominator);
    return offsetEntry(tag, kRational, 1, file.outOfLine(v));
}

// Texts of at most four characters stand in the entry without their zero.
std::optional<TiffEntry> asciiEntry(TiffOutput& file, uint16_t tag, const std::string& text) {
    // An empty text yields no entry at all, so an unset field writes no tag.
    if (text.empty()) return std::nullopt;
    if (text.size() <= 4)
        return inEntry(tag, kAscii, uint32_t(text.size()), reinterpret_cast<const uint8_t*>(text.data()),
                       text.size());
    // Longer texts get their terminating zero, and the count includes it: "Hello" is stored as 6
    // bytes.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return offsetEntry(tag, kAscii, uint32_t(bytes.size()), file.outOfLine(bytes));
}

// Raw byte blocks follow the same rule as texts, but without a terminator: an empty block gives no
// entry, four bytes or fewer sit inline, and anything longer goes out of line.
std::optional<TiffEntry> blockEntry(TiffOutput& file, uint16_t tag, uint16_t type, const std::vector<uint8_t>& data) {
    if (data.empty()) return std::nullopt;
    if (data.size() <= 4) return inEntry(tag, type, uint32_t(data.size()), data.data(), data.size());
    return offsetEntry(tag, type, uint32_t(data.size()), file.outOfLine(data));
}

// The palette as red, green and blue ramps of 16-bit values; entries the
// quantiser left unfilled stay black.
std::vector<uint8_t> colourMap(const std::vector<RgbColour>& pal, size_t size) {
    // Builds three consecutive ramps (all reds, then all greens, then all blues), each with size
    // entries, as TIFF ColorMap requires.
    std::vector<uint8_t> v;
    for (int channel = 0; channel < 3; ++channel)
        for (size_t i = 0; i < size; ++i) {
            // Indices past the palette's length take a default-constructed colour.
            const RgbColour c = i < pal.size() ? pal[i] : RgbColour{};
            const uint8_t value = channel == 0 ? c.r : channel == 1 ? c.g : c.b;
            // Multiplying by 257 spreads 0..255 over 0..65535: 255 * 257 = 65535 and 128 * 257 =
            // 32896.
            put16(v, uint16_t(value * 257));
        }
    return v;
}

// Maps the pixel kind to the standard PhotometricInterpretation code: 0 WhiteIsZero, 1
// BlackIsZero, 2 RGB, 3 Palette. Bilevel pixels use WhiteIsZero only under CCITT compression.
uint16_t photometricOf(const TiffPlan& plan) {
    switch (plan.kind) {
        case TiffPixels::Bilevel: return isCcitt(plan.compression) ? 0 : 1;
        case TiffPixels::Gray: return 1;
        case TiffPixels::Palette: return 3;
        case TiffPixels::Rgb: return 2;
    }
    // Reached only when plan.kind holds a value outside the listed enumerators; it falls back to
    // RGB.
    return 2;
}

}  // namespace

uint32_t TiffOutput::outOfLine(const std::vector<uint8_t>& data) {
    // The padding byte comes first, so the returned offset is always even.
    padToEven();
    const uint32_t at = position();
    out_.write(data.data(), data.size());
    return at;
}

uint32_t TiffOutput::position() const {
    // Throws rather than truncating, since every offset in the directory is a 32-bit LONG.
    const uint64_t at = out_.tell();
    if (at > UINT32_MAX) throw Error("TIFF file larger than 4 GiB");
    return uint32_t(at);
}

void writeTiffHeader(TiffOutput& file) {
    // "II" marks little-endian and 42 is the TIFF magic number. The last four bytes are the first
    // directory's offset, left zero here and patched by writeTiffDirectory.
    const uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    file.sink().write(header, sizeof header);
}

std::vector<TiffEntry> tagsBeforeStrips(TiffOutput& file, const EncodingParams& p, const TiffPlan& plan) {
    std::vector<TiffEntry> entries;
    // A description longer than four bytes goes out of line here, before the strips. A shorter one
    // is added at the end of this function as an inline entry, which writes nothing to the file.
    if (auto e = p.tiff.imageDescription.size() > 4 ? asciiEntry(file, kImageDescription, p.tiff.imageDescription)
                                                    : std::nullopt)
        entries.push_back(*e);
    // Negative dpi values are clamped to 0 before the unsigned cast.
    entries.push_back(rationalEntry(file, kXResolution, uint32_t(std::max(0, p.horizontalDpi)), 1));
    entries.push_back(rationalEntry(file, kYResolution, uint32_t(std::max(0, p.verticalDpi)), 1));
    // Three or more samples need an out-of-line array of 8s, because three SHORTs take 6 bytes.
    // With one or two samples, a single inline SHORT carries plan.bits.
    if (plan.samples > 2) {
        std::vector<uint8_t> v;
        for (int i = 0; i < plan.samples; ++i) put16(v, 8);
        entries.push_back(offsetEntry(kBitsPerSample, kShort, uint32_t(plan.samples), file.outOfLine(v)));
    } else {
        entries.push_back(shortEntry(kBitsPerSample, uint16_t(plan.bits)));
    }
    if (auto e = asciiEntry(file, kDocumentName, p.tiff.documentName)) entries.push_back(*e);
    if (p.tiff.imageDescription.size() <= 4)
        if (auto e = asciiEntry(file, kImageDescription, p.tiff.imageDescription)) entries.push_back(*e);
    return entries;
}

void addTagsAfterStrips(TiffOutput& file, const Image& img, const TiffPlan& plan, const TiffStrips& strips,
                        std::vector<TiffEntry>& entries) {
    const EncodingParams& p = img.params;
    // One strip: offset and byte count fit inline as single LONGs. Several strips: each list is
    // written out of line as stripCount LONGs.
    if (plan.stripCount == 1) {
        entries.push_back(longEntry(kStripOffsets, strips.offsets[0]));
        entries.push_back(longEntry(kStripByteCounts, strips.counts[0]));
    } else {
        std::vector<uint8_t> v;
        for (uint32_t o : strips.offsets) put32(v, o);
        entries.push_back(offsetEntry(kStripOffsets, kLong, uint32_t(plan.stripCount), file.outOfLine(v)));
        // The buffer is reused for the byte counts, after the offsets have been written.
        v.clear();
        for (uint32_t c : strips.counts) put32(v, c);
        entries.push_back(offsetEntry(kStripByteCounts, kLong, uint32_t(plan.stripCount), file.outOfLine(v)));
    }
    if (auto e = asciiEntry(file, kPageName, p.tiff.pageName)) entries.push_back(*e);
    // Positions are stored as fixed-point rationals with denominator 10000; a position of 3
    // becomes 30000/10000. A zero position writes no tag.
    if (p.tiff.xPosition != 0)
        entries.push_back(rationalEntry(file, kXPosition, uint32_t(int64_t(p.tiff.xPosition) * 10000), 10000));
    if (p.tiff.yPosition != 0)
        entries.push_back(rationalEntry(file, kYPosition, uint32_t(int64_t(p.tiff.yPosition) * 10000), 10000));

    // Metadata carried over from the input, as raw blocks; EXIF goes into the
    // XMP packet (its tags as XMP properties), the file having no EXIF directory.
    if (auto e = blockEntry(file, kXmp, kByte, xmpWithExif(p.xmp, p.exif))) entries.push_back(*e);
    // The IPTC records are concatenated into one block, in their stored order.
    std::vector<uint8_t> iptc;
    for (const auto& record : p.iptc) iptc.insert(iptc.end(), record.begin(), record.end());
    if (auto e = blockEntry(file, kIptc, kUndefined, iptc)) entries.push_back(*e);
    // The profile as it came, but not an RGB one on gray or bilevel pixels.
    const bool grayOutput = plan.kind == TiffPixels::Bilevel || plan.kind == TiffPixels::Gray;
    // For gray or bilevel output, the profile is embedded only when profileFits accepts it; colour
    // output embeds any non-empty profile.
    if (!grayOutput || profileFits(p.iccProfile, true))
        if (auto e = blockEntry(file, kIccProfile, kUndefined, p.iccProfile)) entries.push_back(*e);

    if (plan.kind == TiffPixels::Palette) {
        // Entries per ramp: 4-bit palette gives 16, 8-bit gives 256, so the ColorMap count is 48
        // or 768 SHORTs.
        const size_t size = size_t(1) << plan.bits;
        entries.push_back(offsetEntry(kColorMap, kShort, uint32_t(3 * size),
                                      file.outOfLine(colourMap(plan.quantiser->palette(), size))));
    }

    const bool ccitt = isCcitt(plan.compression);
    // The tags from here on are all inline and write no bytes, so their position after the
    // out-of-line values does not affect the layout.
    entries.push_back(longEntry(kNewSubfileType, 0));
    entries.push_back(longEntry(kImageWidth, uint32_t(img.width)));
    entries.push_back(longEntry(kImageLength, uint32_t(img.height)));
    entries.push_back(shortEntry(kCompression, uint16_t(plan.compression)));
    entries.push_back(shortEntry(kPhotometric, photometricOf(plan)));
    entries.push_back(shortEntry(kSamplesPerPixel, uint16_t(plan.samples)));
    entries.push_back(longEntry(kRowsPerStrip, uint32_t(plan.rowsPerStrip)));
    // ResolutionUnit 2 means inch, matching the dpi resolutions above.
    entries.push_back(shortEntry(kResolutionUnit, 2));
    // Under any CCITT compression, the fill order, chunky planar layout (1) and CleanFaxData 0 are
    // written explicitly.
    if (ccitt) {
        entries.push_back(shortEntry(kFillOrder, uint16_t(plan.fillOrder)));
        entries.push_back(shortEntry(kPlanarConfiguration, 1));
        entries.push_back(shortEntry(kCleanFaxData, 0));
    }
    if (plan.compression == TiffCompression::Group3 || plan.compression == TiffCompression::Group4) {
        // Only Group3 and Group4 get both option tags; T4Options bit 0 is set for two-dimensional
        // Group 3 coding.
        entries.push_back(longEntry(kT4Options, plan.ccitt == CcittMode::Group3TwoD ? 1 : 0));
        entries.push_back(longEntry(kT6Options, 0));
    }
    // PageNumber is two SHORTs, page then count, packed inline in four bytes; the tag is written
    // when either field is non-negative.
    if (p.tiff.pageNumber >= 0 || p.tiff.pageCount >= 0) {
        const uint8_t b[4] = {uint8_t(p.tiff.pageNumber), uint8_t(p.tiff.pageNumber >> 8), uint8_t(p.tiff.pageCount),
                              uint8_t(p.tiff.pageCount >> 8)};
        entries.push_back(inEntry(kPageNumber, kShort, 2, b, 4));
    }
    // Predictor 2 is horizontal differencing.
    if (plan.predictor) entries.push_back(shortEntry(kPredictor, 2));
    // Unassociated alpha: the colour samples are not premultiplied.
    if (plan.alpha) entries.push_back(shortEntry(kExtraSamples, 2));
}

void writeTiffDirectory(TiffOutput& file, std::vector<TiffEntry> entries) {
    // TIFF requires ascending tag order. A stable sort keeps equal tags in insertion order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    // The directory must start on a word boundary, like the out-of-line values.
    file.padToEven();
    const uint32_t ifdAt = file.position();
    std::vector<uint8_t> ifd;
    // Layout: a 2-byte entry count, 12 bytes per entry, and a 4-byte next-directory offset.
    put16(ifd, uint16_t(entries.size()));
    for (const TiffEntry& e : entries) {
        put16(ifd, e.tag);
        put16(ifd, e.type);
        put32(ifd, e.count);
        ifd.insert(ifd.end(), e.value, e.value + 4);
    }
    // A next-directory offset of zero marks this as the only directory.
    put32(ifd, 0);
    ByteSink& out = file.sink();
    out.write(ifd);
    const uint64_t end = out.tell();
    // Patches the header placeholder at byte 4 with the directory offset, then returns to the end
    // so later writes append.
    out.seek(4);
    out.put32le(ifdAt);
    out.seek(end);
}

}  // namespace pix
