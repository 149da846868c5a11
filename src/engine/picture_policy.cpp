/*
 * Reads the autorotate, colorprofile and metadata keys and carries them out on an image's
 * EncodingParams. The orientation tag set by orientationTagStep is what uprightStep later applies
 * and then resets to 1. rowColourTransform decides, for both colourStep and the row-by-row road,
 * whether the pixels are converted and whether the profile is kept.
 */
#include "engine/picture_policy.h"

#include "image/colour_transform.h"
#include "image/error.h"
#include "image/metadata_edit.h"
#include "imageops/orientation.h"
#include "profile/text.h"
#include "readers/input_file.h"
#include "writers/writers.h"

namespace pix {

bool turnsUpright(const EngineProfile& p) { return p.word(Key::AutoRotate) != "false"; }

bool keepsColourProfile(const EngineProfile& p) { return p.word(Key::ColorProfile) == "keep"; }

MetadataPolicy metadataPolicy(const EngineProfile& p) {
    const std::string w = p.word(Key::Metadata);
    if (w == "strip") return MetadataPolicy::Strip;
    if (w == "nogps") return MetadataPolicy::NoGps;
    return MetadataPolicy::Keep;
}

void orientationTagStep(const EngineProfile& profile, Image& img) {
    EncodingParams& p = img.params;
    // With 1, no turn is asked of uprightStep, so a picture the decoder already turned is not
    // turned again.
    if (!turnsUpright(profile) || p.orientationApplied) {
        p.orientation = 1;
        return;
    }
    // A tag other than 1 that the reader set wins over the EXIF block.
    if (p.orientation == 1) p.orientation = exifOrientation(p.exif);
}

std::shared_ptr<ColourTransform> rowColourTransform(const EngineProfile& profile, bool outputHoldsProfile,
                                                    EncodingParams& params) {
    std::vector<uint8_t>& icc = params.iccProfile;
    if (icc.empty()) return nullptr;
    const ProfileSpace space = profileSpace(icc);
    if (space == ProfileSpace::Rgb && keepsColourProfile(profile) && outputHoldsProfile) return nullptr;
    std::shared_ptr<ColourTransform> t;
    // Any other space yields a null transform, yet the profile is still cleared.
    if (space == ProfileSpace::Rgb || space == ProfileSpace::Gray)
        t = ColourTransform::toSrgb(icc, space == ProfileSpace::Rgb ? RowFormat::Bgr24 : RowFormat::GrayInBgr24);
    // Converted, or a profile that cannot describe the output: none is written.
    icc.clear();
    return t;
}

void colourStep(const EngineProfile& profile, bool outputHoldsProfile, Image& img) {
    const auto t = rowColourTransform(profile, outputHoldsProfile, img.params);
    // Only a Bgr24 image is converted, in place, width pixels per row.
    if (t && img.layout == Layout::Bgr24)
        for (int32_t y = 0; y < img.height; ++y) t->convertRow(img.row(y), size_t(img.width));
}

void uprightStep(Image& img) {
    turnUpright(img, img.params.orientation);
    img.params.orientation = 1;
}

std::optional<std::vector<uint8_t>> copyBytesUnderPolicy(const EngineProfile& profile, const std::string& path) {
    const MetadataPolicy policy = metadataPolicy(profile);
    if (policy == MetadataPolicy::Keep) return std::nullopt;
    InputFile file;
    if (!file.open(path)) throw Error("Cannot open file " + path);
    FileMetadataEdit edit;
    edit.removeAll = policy == MetadataPolicy::Strip;
    // GPS goes under both NoGps and Strip; Strip also removes the rest.
    edit.edit.removeGps = true;
    return editFileMetadata(file.data(), file.size(), edit);
}

}  // namespace pix
