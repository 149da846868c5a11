// HEIF input through libheif: HEIC, AVIF and the other HEIF brands. The
// primary image is taken, with the file's own transforms (rotation, mirror,
// crop) applied by the library; samples deeper than 8 bits are rounded to 8,
// alpha becomes the alpha plane, and EXIF, XMP and an ICC profile are kept.
#include <libheif/heif.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "image/error.h"
#include "readers/dropped_warning.h"
#include "readers/exif_box.h"
#include "readers/readers.h"
#include "readers/sample_depth.h"

namespace pix {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using HeifImage = std::unique_ptr<heif_image, ImageFree>;

void check(const heif_error& e) {
    if (e.code != heif_error_Ok) throw Error(std::string("HEIF: ") + (e.message ? e.message : "cannot decode the file"));
}

// The file's boxes read (no pixels decoded) and its primary image's handle.
struct Opened {
    Context context;
    Handle primary;
};

Opened open(const uint8_t* data, size_t size) {
    Opened o;
    o.context.reset(heif_context_alloc());
    if (!o.context) throw Error("HEIF: not enough memory to read the file");
    check(heif_context_read_from_memory_without_copy(o.context.get(), data, size, nullptr));
    heif_image_handle* h = nullptr;
    check(heif_context_get_primary_image_handle(o.context.get(), &h));
    o.primary.reset(h);
    return o;
}

// A metadata block of the given type; EXIF without the offset that HEIF
// puts before its TIFF header, so that it reads as the JPEG reader keeps it.
std::vector<uint8_t> metadataBlock(heif_image_handle* h, const char* type, const char* contentType) {
    const int n = heif_image_handle_get_number_of_metadata_blocks(h, type);
    if (n <= 0) return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(n));
    heif_image_handle_get_list_of_metadata_block_IDs(h, type, ids.data(), n);
    for (heif_item_id id : ids) {
        if (contentType && std::string(heif_image_handle_get_metadata_content_type(h, id)) != contentType) continue;
        std::vector<uint8_t> block(heif_image_handle_get_metadata_size(h, id));
        if (block.empty() || heif_image_handle_get_metadata(h, id, block.data()).code != heif_error_Ok) continue;
        if (std::string(type) != "Exif") return block;
        if (std::optional<std::vector<uint8_t>> exif = exifFromBox(block)) return *exif;
    }
    return {};
}

void collectMetadata(heif_image_handle* h, EncodingParams& p) {
    p.exif = metadataBlock(h, "Exif", nullptr);
    p.xmp = metadataBlock(h, "mime", "application/rdf+xml");
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(h);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        p.iccProfile.resize(heif_image_handle_get_raw_color_profile_size(h));
        if (p.iccProfile.empty() || heif_image_handle_get_raw_color_profile(h, p.iccProfile.data()).code != heif_error_Ok)
            p.iccProfile.clear();
    }
}

}  // namespace

// Decoding holds the coded planes (up to 4:4:4 with alpha, two bytes a
// sample beyond 8 bits) and the interleaved RGB(A) they are converted to.
bool probeHeif(const uint8_t* data, size_t size, ImageProbe& probe) {
    try {
        const Opened o = open(data, size);
        heif_image_handle* h = o.primary.get();
        probe.width = heif_image_handle_get_width(h);
        probe.height = heif_image_handle_get_height(h);
        probe.alpha = heif_image_handle_has_alpha_channel(h) != 0;
        const uint64_t sampleBytes = heif_image_handle_get_luma_bits_per_pixel(h) > 8 ? 2 : 1;
        probe.decoderBytes = uint64_t(probe.width) * uint64_t(probe.height) * sampleBytes * 8;
        return probe.width > 0 && probe.height > 0;
    } catch (const Error&) {
        return false;
    }
}

void readHeif(const uint8_t* data, size_t size, Image& img) {
    const Opened o = open(data, size);
    heif_image_handle* h = o.primary.get();
    const int w = heif_image_handle_get_width(h), ht = heif_image_handle_get_height(h);
    checkImageSize(w, ht);
    const bool alpha = heif_image_handle_has_alpha_channel(h) != 0;
    const int bits = heif_image_handle_get_luma_bits_per_pixel(h);
    EncodingParams& p = img.params;
    p.bitsPerSample = bits > 0 ? bits : 8;
    // Gray where the library can tell (libheif 1.15 states chroma bits for a
    // monochrome AV1 file too, which then counts as colour).
    p.samplesPerPixel = (heif_image_handle_get_chroma_bits_per_pixel(h) > 0 ? 3 : 1) + (alpha ? 1 : 0);
    p.orientationApplied = true;
    collectMetadata(h, p);

    const bool deep = bits > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_BE : heif_chroma_interleaved_RRGGBB_BE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* decoded = nullptr;
    check(heif_decode_image(h, &decoded, heif_colorspace_RGB, chroma, options.get()));
    const HeifImage picture(decoded);
    // The transforms may crop: the decoded size is the one that counts.
    const int dw = heif_image_get_width(picture.get(), heif_channel_interleaved);
    const int dh = heif_image_get_height(picture.get(), heif_channel_interleaved);
    checkImageSize(dw, dh);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(picture.get(), heif_channel_interleaved, &stride);
    if (!plane) throw Error("HEIF: the decoder gave no pixels");
    const int range = deep ? heif_image_get_bits_per_pixel_range(picture.get(), heif_channel_interleaved) : 8;
    const uint32_t max = (uint32_t(1) << (range > 0 && range <= 16 ? range : 8)) - 1;

    img.allocate(dw, dh, Layout::Bgr24);
    img.xdpi = img.ydpi = 0;
    if (alpha) img.alpha.assign(size_t(dw) * size_t(dh), 255);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < dh; ++y) {
        const uint8_t* src = plane + size_t(y) * size_t(stride);
        uint8_t* dst = img.row(y);
        uint8_t* a = alpha ? img.alpha.data() + size_t(y) * size_t(dw) : nullptr;
        for (int x = 0; x < dw; ++x) {
            uint8_t s[4];
            for (int c = 0; c < channels; ++c) {
                const size_t i = size_t(x) * size_t(channels) + size_t(c);
                s[c] = deep ? sampleTo8Bits(uint32_t(src[2 * i]) << 8 | src[2 * i + 1], max) : src[i];
            }
            dst[3 * x] = s[2];
            dst[3 * x + 1] = s[1];
            dst[3 * x + 2] = s[0];
            if (a) a[x] = s[3];
        }
    }
    const int images = heif_context_get_number_of_top_level_images(o.context.get());
    if (images > 1)
        img.warnings.push_back(droppedWarning("primary image", images, "other image", "other images"));
}

}  // namespace pix
