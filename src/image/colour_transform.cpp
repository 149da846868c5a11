/*
 * Converts pixels described by an embedded ICC profile to sRGB with LittleCMS, one row at a time.
 * A profile is opened from memory into a ProfileHandle, which closes it whichever way the function
 * leaves. toSrgb looks the requested RowFormat up in kFormats to get both the LittleCMS pixel
 * format and the colour space the profile must describe, then hands the created transform to a
 * ColourTransform, whose destructor deletes it.
 */
#include "image/colour_transform.h"

#include <lcms2.h>

namespace pix {

namespace {

// A profile handle closed on every path.
struct ProfileHandle {
    cmsHPROFILE h;
    explicit ProfileHandle(cmsHPROFILE h) : h(h) {}
    ~ProfileHandle() {
        if (h) cmsCloseProfile(h);
    }
    ProfileHandle(const ProfileHandle&) = delete;
    ProfileHandle& operator=(const ProfileHandle&) = delete;
};

cmsHPROFILE openProfile(const std::vector<uint8_t>& icc) {
    // Anything shorter than 132 bytes, an empty vector included, is refused before LittleCMS sees
    // it, so the caller gets null or ProfileSpace::None.
    if (icc.size() < 132) return nullptr;
    // The default context: LittleCMS opens profiles and builds transforms on
    // several threads at once (files of a run) without plug-ins to share.
    return cmsOpenProfileFromMemTHR(nullptr, icc.data(), cmsUInt32Number(icc.size()));
}

ProfileSpace spaceOf(cmsHPROFILE h) {
    switch (cmsGetColorSpace(h)) {
        case cmsSigRgbData: return ProfileSpace::Rgb;
        case cmsSigGrayData: return ProfileSpace::Gray;
        case cmsSigCmykData: return ProfileSpace::Cmyk;
        default: return ProfileSpace::Other;
    }
}

struct FormatRow {
    RowFormat format;
    ProfileSpace space;
    cmsUInt32Number lcmsFormat;
};

// A gray picture held as BGR: one channel read, the two after it skipped.
constexpr cmsUInt32Number kGrayInBgr = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);

constexpr FormatRow kFormats[] = {
    {RowFormat::Bgr24, ProfileSpace::Rgb, TYPE_BGR_8},
    {RowFormat::GrayInBgr24, ProfileSpace::Gray, kGrayInBgr},
    {RowFormat::Cmyk32, ProfileSpace::Cmyk, TYPE_CMYK_8},
    {RowFormat::InvertedCmyk32, ProfileSpace::Cmyk, TYPE_CMYK_8_REV},
};

}  // namespace

ProfileSpace profileSpace(const std::vector<uint8_t>& icc) {
    ProfileHandle p(openProfile(icc));
    return p.h ? spaceOf(p.h) : ProfileSpace::None;
}

std::unique_ptr<ColourTransform> ColourTransform::toSrgb(const std::vector<uint8_t>& icc, RowFormat format) {
    ProfileHandle in(openProfile(icc));
    if (!in.h) return nullptr;
    const FormatRow* row = nullptr;
    for (const FormatRow& r : kFormats)
        if (r.format == format) row = &r;
    // A profile whose space differs from the row's yields null, e.g. an RGB profile asked to
    // convert Cmyk32 rows.
    if (!row || spaceOf(in.h) != row->space) return nullptr;
    ProfileHandle srgb(cmsCreate_sRGBProfileTHR(nullptr));
    if (!srgb.h) return nullptr;
    // Flags 0 means no black point compensation; the output is always 24-bit BGR whatever the
    // input format.
    cmsHTRANSFORM t = cmsCreateTransformTHR(nullptr, in.h, row->lcmsFormat, srgb.h, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
    if (!t) return nullptr;
    // The profiles close when the handles go out of scope; only the transform is kept.
    return std::unique_ptr<ColourTransform>(new ColourTransform(t));
}

ColourTransform::~ColourTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(handle_)); }

void ColourTransform::convertRow(uint8_t* row, size_t width) const {
    // In place works only when input and output pixels are the same size: Bgr24 and GrayInBgr24
    // both take 3 bytes, while CMYK takes 4 and needs the two-buffer overload.
    cmsDoTransform(static_cast<cmsHTRANSFORM>(handle_), row, row, cmsUInt32Number(width));
}

void ColourTransform::convertRow(const uint8_t* in, uint8_t* out, size_t width) const {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(handle_), in, out, cmsUInt32Number(width));
}

}  // namespace pix
