#pragma once
// The three keys that decide how a picture stands, which colours it is
// written in and which metadata goes with it, and the steps that follow them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/colour_transform.h"
#include "image/image.h"
#include "profile/engine_profile.h"

namespace pix {

enum class MetadataPolicy { Keep, NoGps, Strip };

// autorotate: anything but false (trimmed, any letter case) turns pictures upright.
bool turnsUpright(const EngineProfile& profile);
// colorprofile: keep (trimmed, any letter case) keeps the input's profile;
// anything else converts to sRGB.
bool keepsColourProfile(const EngineProfile& profile);
// metadata: nogps or strip (trimmed, any letter case); anything else keeps.
MetadataPolicy metadataPolicy(const EngineProfile& profile);

// Right after the load: the orientation tag the picture still needs, from
// the reader (TIFF) or else the EXIF block; 1 with autorotate false or when
// the decoder already turned the picture.
void orientationTagStep(const EngineProfile& profile, Image& img);

// Right after the load: converts the pixels from the embedded profile to
// sRGB and drops the profile. An RGB profile is kept instead, with its pixels
// as they are, when the profile says keep and the output can hold it. Gray
// and CMYK profiles are always converted: the output is RGB or the reader
// already converted (CMYK JPEG).
void colourStep(const EngineProfile& profile, bool outputHoldsProfile, Image& img);

// The conversion colourStep makes, for a road that converts row by row as
// the rows are decoded (24-bit rows, in place): null when the pixels stay.
// The profile is dropped from the params either way it is not kept.
std::shared_ptr<ColourTransform> rowColourTransform(const EngineProfile& profile, bool outputHoldsProfile,
                                                    EncodingParams& params);

// After the resize: turns the picture upright as params.orientation says.
void uprightStep(Image& img);

// Before the write: the EXIF, XMP, comments and JPEG markers the writers put
// into the output, as the metadata policy says; with autorotate the
// orientation they state is 1.
void metadataStep(const EngineProfile& profile, EncodingParams& params);

// The bytes for the unchanged-copy road: nullopt when the input's bytes go
// as they are; otherwise the input with its metadata edited as the policy
// says (the coded pixels untouched). Throws an Error when the metadata must
// change and cannot be edited in this file: the caller then encodes.
std::optional<std::vector<uint8_t>> copyBytesUnderPolicy(const EngineProfile& profile, const std::string& path);

}  // namespace pix
