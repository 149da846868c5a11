// AVIF output through libheif's AV1 encoder (libaom in Debian). quality is
// the encoder's lossy quality, which libheif turns into the constant-quality
// level ((100 - q) * 63 + 50) / 100 of 0..63, as avifenc's -q does (Debian
// 12's avifenc 0.11 has no -q: there it is -a end-usage=q -a cq-level=that
// level). Quality 100 is the finest quantizer, not lossless. Colour is
// subsampled 4:2:0 below quality 90 and kept whole (4:4:4) from there up.
// The encoder runs at speed 7 of 0 (slowest) to 9: on a 3-megapixel photo
// at quality 70 its file was 5 % larger than at the default speed 6, in 60 %
// of the time. An alpha plane is kept; the ICC profile, EXIF and XMP of the
// image are embedded.
#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <string>

#include "image/error.h"
#include "writers/writers.h"

namespace pix {

namespace {

constexpr int kSpeed = 7;

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct EncoderFree {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct OptionsFree {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

void check(const heif_error& e) {
    if (e.code != heif_error_Ok) throw Error(std::string("AVIF: ") + (e.message ? e.message : "cannot encode the image"));
}

heif_error writeToSink(heif_context*, const void* data, size_t size, void* userdata) {
    try {
        static_cast<ByteSink*>(userdata)->write(data, size);
    } catch (const std::exception&) {
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "cannot write the file"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The picture as interleaved RGB or RGBA.
std::unique_ptr<heif_image, ImageFree> pictureOf(const Image& img) {
    const bool alpha = img.hasAlpha();
    heif_image* raw = nullptr;
    check(heif_image_create(img.width, img.height, heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw));
    std::unique_ptr<heif_image, ImageFree> picture(raw);
    check(heif_image_add_plane(raw, heif_channel_interleaved, img.width, img.height, 8));
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int32_t y = 0; y < img.height; ++y) {
        const uint8_t* s = img.row(y);
        const uint8_t* a = alpha ? img.alpha.data() + size_t(y) * size_t(img.width) : nullptr;
        uint8_t* d = plane + size_t(y) * size_t(stride);
        for (int32_t x = 0; x < img.width; ++x, d += channels) {
            d[0] = s[3 * x + 2];
            d[1] = s[3 * x + 1];
            d[2] = s[3 * x];
            if (a) d[3] = a[x];
        }
    }
    const EncodingParams& p = img.params;
    if (!p.iccProfile.empty())
        check(heif_image_set_raw_color_profile(raw, "prof", p.iccProfile.data(), p.iccProfile.size()));
    return picture;
}

}  // namespace

void writeAvif(const Image& img, ByteSink& out) {
    const EncodingParams& p = img.params;
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) throw Error("AVIF: not enough memory to encode the image");
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), heif_compression_AV1, &rawEncoder));
    const std::unique_ptr<heif_encoder, EncoderFree> encoder(rawEncoder);
    const int quality = std::clamp(p.avif.quality, 0, 100);
    check(heif_encoder_set_lossy_quality(rawEncoder, quality));
    check(heif_encoder_set_parameter_integer(rawEncoder, "speed", kSpeed));
    check(heif_encoder_set_parameter_string(rawEncoder, "chroma", quality >= 90 ? "444" : "420"));

    const auto picture = pictureOf(img);
    const std::unique_ptr<heif_encoding_options, OptionsFree> options(heif_encoding_options_alloc());
    options->save_alpha_channel = 1;
    heif_image_handle* rawHandle = nullptr;
    check(heif_context_encode_image(context.get(), picture.get(), rawEncoder, options.get(), &rawHandle));
    const std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (!p.exif.empty())
        check(heif_context_add_exif_metadata(context.get(), rawHandle, p.exif.data(), int(p.exif.size())));
    if (!p.xmp.empty())
        check(heif_context_add_XMP_metadata(context.get(), rawHandle, p.xmp.data(), int(p.xmp.size())));
    heif_writer writer{1, writeToSink};
    check(heif_context_write(context.get(), &writer, &out));
}

}  // namespace pix
