// WebP input through libwebp: lossy and lossless still images decoded
// straight to BGR (BGRA split into pixels and alpha plane), the first frame
// of an animation as its canvas shows it, and the ICC, EXIF and XMP chunks.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/error.h"
#include "readers/readers.h"

namespace pix {

namespace {

struct DemuxFree {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimFree {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxFree>;

std::vector<uint8_t> chunk(WebPDemuxer* demux, const char* fourcc) {
    WebPChunkIterator it;
    std::vector<uint8_t> out;
    if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) out.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
    return out;
}

// EXIF as the JPEG reader keeps it: from the TIFF header on (some writers
// put JPEG's "Exif\0\0" before it).
void collectMetadata(WebPDemuxer* demux, EncodingParams& p) {
    p.iccProfile = chunk(demux, "ICCP");
    p.exif = chunk(demux, "EXIF");
    if (p.exif.size() >= 6 && std::memcmp(p.exif.data(), "Exif\0\0", 6) == 0) p.exif.erase(p.exif.begin(), p.exif.begin() + 6);
    p.xmp = chunk(demux, "XMP ");
}

void splitBgra(const uint8_t* bgra, size_t stride, Image& img) {
    img.alpha.assign(size_t(img.width) * size_t(img.height), 255);
    for (int32_t y = 0; y < img.height; ++y) {
        const uint8_t* s = bgra + size_t(y) * stride;
        uint8_t* d = img.row(y);
        uint8_t* a = img.alpha.data() + size_t(y) * size_t(img.width);
        for (int32_t x = 0; x < img.width; ++x) {
            std::memcpy(d + 3 * x, s + 4 * x, 3);
            a[x] = s[4 * x + 3];
        }
    }
}

// The first frame composed on the canvas, as players show it first.
void readFirstFrame(const WebPData& webp, Image& img) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw Error("WebP: cannot set up the animation decoder");
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, AnimFree> anim(WebPAnimDecoderNew(&webp, &options));
    WebPAnimInfo info;
    if (!anim || !WebPAnimDecoderGetInfo(anim.get(), &info)) throw Error("WebP: cannot read the animation");
    checkImageSize(info.canvas_width, info.canvas_height);
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(anim.get(), &frame, &timestamp) || !frame)
        throw Error("WebP: cannot decode the first frame of the animation");
    img.allocate(int32_t(info.canvas_width), int32_t(info.canvas_height), Layout::Bgr24);
    splitBgra(frame, size_t(info.canvas_width) * 4, img);
    if (!img.hasTransparency()) img.alpha.clear();  // an opaque animation
    if (info.frame_count > 1)
        img.warnings.push_back("animation: first frame of " + std::to_string(info.frame_count) + " taken; " +
                               std::to_string(info.frame_count - 1) +
                               (info.frame_count == 2 ? " frame dropped" : " frames dropped"));
}

}  // namespace

// A still image is decoded into the raster (through a BGRA copy when it has
// alpha); an animation's decoder holds its canvas twice in BGRA.
bool probeWebp(const uint8_t* data, size_t size, ImageProbe& probe) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data, size, &f) != VP8_STATUS_OK) return false;
    probe.alpha = f.has_alpha || f.has_animation;
    if (f.has_animation) {
        const WebPData webp{data, size};
        const Demuxer demux(WebPDemuxPartial(&webp, nullptr));
        if (!demux) return false;
        probe.width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
        probe.height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
        probe.decoderBytes = uint64_t(probe.width) * uint64_t(probe.height) * 8;
    } else {
        probe.width = f.width;
        probe.height = f.height;
        probe.decoderBytes = f.has_alpha ? uint64_t(probe.width) * uint64_t(probe.height) * 4 : 0;
    }
    return probe.width > 0 && probe.height > 0;
}

void readWebp(const uint8_t* data, size_t size, Image& img) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data, size, &f) != VP8_STATUS_OK) throw Error("WebP: not a WebP file, or a damaged one");
    const WebPData webp{data, size};
    const Demuxer demux(WebPDemux(&webp));
    if (!demux) throw Error("WebP: cannot read the file's chunks");
    EncodingParams& p = img.params;
    p.bitsPerSample = 8;
    p.samplesPerPixel = f.has_alpha ? 4 : 3;
    collectMetadata(demux.get(), p);
    img.xdpi = img.ydpi = 0;
    if (f.has_animation) return readFirstFrame(webp, img);

    checkImageSize(f.width, f.height);
    img.allocate(f.width, f.height, Layout::Bgr24);
    if (!f.has_alpha) {
        if (!WebPDecodeBGRInto(data, size, img.pixels.data(), img.pixels.size(), int(img.stride())))
            throw Error("WebP: cannot decode the image");
        return;
    }
    std::vector<uint8_t> bgra(size_t(f.width) * size_t(f.height) * 4);
    if (!WebPDecodeBGRAInto(data, size, bgra.data(), bgra.size(), f.width * 4))
        throw Error("WebP: cannot decode the image");
    splitBgra(bgra.data(), size_t(f.width) * 4, img);
}

}  // namespace pix
