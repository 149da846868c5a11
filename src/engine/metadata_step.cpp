// metadataStep: what the writers carry into the output, by the metadata policy.
#include <algorithm>
#include <cstring>

#include "engine/picture_policy.h"
#include "image/metadata_edit.h"

namespace pix {

namespace {

constexpr int kApp1 = 0xE1, kApp2 = 0xE2;
constexpr char kExifHeader[] = "Exif\0";  // six bytes with the end mark
constexpr char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";  // 29 bytes with the end mark
constexpr char kIccHeader[] = "ICC_PROFILE";                   // 12 bytes with the end mark
// The payload a marker segment holds at most.
constexpr size_t kSegmentMax = 65533;

bool begins(const JpegMarker& m, int code, const char* tag, size_t n) {
    return m.code == code && m.data.size() >= n && std::memcmp(m.data.data(), tag, n) == 0;
}
bool isExif(const JpegMarker& m) { return begins(m, kApp1, kExifHeader, 6); }
bool isXmp(const JpegMarker& m) { return begins(m, kApp1, kXmpHeader, 29); }
bool isIcc(const JpegMarker& m) { return begins(m, kApp2, kIccHeader, 12); }

JpegMarker segment(int code, const char* header, size_t headerBytes, const std::vector<uint8_t>& body) {
    JpegMarker m{code, std::vector<uint8_t>(header, header + headerBytes)};
    m.data.insert(m.data.end(), body.begin(), body.end());
    return m;
}

// The profile in APP2 segments of at most 65519 bytes each, numbered from 1.
std::vector<JpegMarker> iccSegments(const std::vector<uint8_t>& icc) {
    constexpr size_t kChunk = kSegmentMax - 14;
    const size_t count = (icc.size() + kChunk - 1) / kChunk;
    std::vector<JpegMarker> out;
    if (count > 255) return out;
    for (size_t i = 0; i < count; ++i) {
        JpegMarker m{kApp2, std::vector<uint8_t>(kIccHeader, kIccHeader + 12)};
        m.data.push_back(uint8_t(i + 1));
        m.data.push_back(uint8_t(count));
        const auto from = icc.begin() + std::ptrdiff_t(i * kChunk);
        m.data.insert(m.data.end(), from, from + std::ptrdiff_t(std::min(kChunk, icc.size() - i * kChunk)));
        out.push_back(std::move(m));
    }
    return out;
}

// Brings the JPEG markers in line with the blocks: an edited block replaces
// its segment in place, an emptied one drops it, and a block no segment
// holds (an input of another format) is added in front. Markers that match
// their blocks stay byte for byte.
void syncJpegMarkers(EncodingParams& p) {
    std::vector<JpegMarker>& markers = p.jpeg.markers;
    bool hasExif = false, hasXmp = false, hasIcc = false;
    std::vector<JpegMarker> kept;
    for (JpegMarker& m : markers) {
        if (isExif(m)) {
            if (p.exif.empty() || hasExif) continue;
            if (!std::equal(m.data.begin() + 6, m.data.end(), p.exif.begin(), p.exif.end()))
                m = segment(kApp1, kExifHeader, 6, p.exif);
            hasExif = true;
        } else if (isXmp(m)) {
            if (p.xmp.empty() || hasXmp) continue;
            if (!std::equal(m.data.begin() + 29, m.data.end(), p.xmp.begin(), p.xmp.end()))
                m = segment(kApp1, kXmpHeader, 29, p.xmp);
            hasXmp = true;
        } else if (isIcc(m)) {
            if (p.iccProfile.empty()) continue;
            hasIcc = true;
        }
        kept.push_back(std::move(m));
    }
    std::vector<JpegMarker> front;
    if (!hasExif && !p.exif.empty() && p.exif.size() + 6 <= kSegmentMax)
        front.push_back(segment(kApp1, kExifHeader, 6, p.exif));
    if (!hasXmp && !p.xmp.empty() && p.xmp.size() + 29 <= kSegmentMax)
        front.push_back(segment(kApp1, kXmpHeader, 29, p.xmp));
    if (!hasIcc && !p.iccProfile.empty())
        for (JpegMarker& m : iccSegments(p.iccProfile)) front.push_back(std::move(m));
    front.insert(front.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    markers = std::move(front);
}

}  // namespace

void metadataStep(const EngineProfile& profile, EncodingParams& p) {
    const MetadataPolicy policy = metadataPolicy(profile);
    if (policy == MetadataPolicy::Strip) {
        // Only the colour profile stays: it describes the pixels, it says
        // nothing about the picture's maker, place or time.
        p.clearDescriptiveMetadata();
        std::erase_if(p.jpeg.markers, [](const JpegMarker& m) { return !isIcc(m); });
    }
    MetadataEdit edit;
    edit.removeGps = policy == MetadataPolicy::NoGps;
    // The picture stands upright: turned here, or by its decoder whatever autorotate says.
    edit.resetOrientation = turnsUpright(profile) || p.orientationApplied;
    p.exif = editExif(p.exif, edit);
    p.xmp = editXmp(p.xmp, edit);
    syncJpegMarkers(p);
}

}  // namespace pix
