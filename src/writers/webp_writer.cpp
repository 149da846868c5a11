// WebP output through libwebp. quality is cwebp's -q: 1 to 99 encode lossy
// at that quality with cwebp's default method 4; 100 encodes lossless (as
// cwebp -lossless, which keeps every pixel exactly, also under transparent
// alpha). An alpha plane is kept. The ICC profile, EXIF and XMP of the image
// go into their chunks through libwebpmux.
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "image/error.h"
#include "writers/writers.h"

namespace pix {

namespace {

struct PictureFree {
    void operator()(WebPPicture* p) const { WebPPictureFree(p); }
};
struct MemoryFree {
    void operator()(WebPMemoryWriter* w) const { WebPMemoryWriterClear(w); }
};
struct MuxFree {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

WebPConfig configFor(int32_t quality) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) throw Error("WebP: cannot set up the encoder");
    config.method = 4;
    if (quality >= 100) {
        config.lossless = 1;
        config.quality = 75;  // cwebp -lossless: the effort, not a loss
        config.exact = 1;
    } else {
        config.quality = float(std::clamp(quality, 0, 100));
    }
    return config;
}

// Lossy pictures are imported straight to YUV, lossless ones as ARGB, as cwebp does.
void importPixels(const Image& img, bool lossless, WebPPicture& picture) {
    picture.width = img.width;
    picture.height = img.height;
    picture.use_argb = lossless ? 1 : 0;
    int ok = 0;
    if (img.hasAlpha()) {
        std::vector<uint8_t> bgra(size_t(img.width) * size_t(img.height) * 4);
        for (size_t i = 0, n = size_t(img.width) * size_t(img.height); i < n; ++i) {
            std::copy_n(img.pixels.data() + 3 * i, 3, bgra.data() + 4 * i);
            bgra[4 * i + 3] = img.alpha[i];
        }
        ok = WebPPictureImportBGRA(&picture, bgra.data(), img.width * 4);
    } else {
        ok = WebPPictureImportBGR(&picture, img.pixels.data(), int(img.stride()));
    }
    if (!ok) throw Error("WebP: not enough memory to encode the image");
}

void addChunk(WebPMux* mux, const char* fourcc, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    const WebPData data{bytes.data(), bytes.size()};
    if (WebPMuxSetChunk(mux, fourcc, &data, 1) != WEBP_MUX_OK) throw Error("WebP: cannot add the metadata");
}

}  // namespace

void writeWebp(const Image& img, ByteSink& out) {
    if (img.width > WEBP_MAX_DIMENSION || img.height > WEBP_MAX_DIMENSION)
        throw Error("WebP: an image of " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                    " is larger than WebP allows (16383 x 16383)");
    const EncodingParams& p = img.params;
    WebPConfig config = configFor(p.webp.quality);
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) throw Error("WebP: cannot set up the encoder");
    const std::unique_ptr<WebPPicture, PictureFree> pictureOwner(&picture);
    importPixels(img, config.lossless != 0, picture);

    WebPMemoryWriter encoded;
    WebPMemoryWriterInit(&encoded);
    const std::unique_ptr<WebPMemoryWriter, MemoryFree> encodedOwner(&encoded);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &encoded;
    if (!WebPEncode(&config, &picture))
        throw Error("WebP: cannot encode the image (error " + std::to_string(int(picture.error_code)) + ")");

    if (p.iccProfile.empty() && p.exif.empty() && p.xmp.empty()) {
        out.write(encoded.mem, encoded.size);
        return;
    }
    const WebPData bitstream{encoded.mem, encoded.size};
    const std::unique_ptr<WebPMux, MuxFree> mux(WebPMuxCreate(&bitstream, 0));
    if (!mux) throw Error("WebP: cannot add the metadata");
    addChunk(mux.get(), "ICCP", p.iccProfile);
    addChunk(mux.get(), "EXIF", p.exif);
    addChunk(mux.get(), "XMP ", p.xmp);
    WebPData assembled{nullptr, 0};
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) throw Error("WebP: cannot add the metadata");
    const std::unique_ptr<const uint8_t, void (*)(const uint8_t*)> owner(
        assembled.bytes, [](const uint8_t* b) { WebPFree(const_cast<uint8_t*>(b)); });
    out.write(assembled.bytes, assembled.size);
}

}  // namespace pix
