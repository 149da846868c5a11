// WebP input through libwebp: lossy and lossless still images decoded
// straight to BGR (BGRA split into pixels and alpha plane), the first frame
// of an animation on its canvas, and the ICC, EXIF and XMP chunks.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/error.h"
#include "readers/dropped_warning.h"
#include "readers/readers.h"

namespace pix {

namespace {

struct DemuxFree {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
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

// The first frame as players show it first: on a clear canvas at its
// offset. libwebp's animation decoder does the same, but holds two canvases
// in BGRA to do it; the frame alone is decoded here. On a clear canvas a
// blended frame keeps its pixels, except where it is itself clear.
void readFirstFrame(WebPDemuxer* demux, Image& img) {
    const uint32_t canvasW = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const uint32_t canvasH = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    const uint32_t frames = WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT);
    checkImageSize(canvasW, canvasH);
    WebPIterator it;
    if (!WebPDemuxGetFrame(demux, 1, &it)) throw Error("WebP: the animation holds no frame");
    const std::unique_ptr<WebPIterator, void (*)(WebPIterator*)> release(&it, WebPDemuxReleaseIterator);
    if (it.x_offset < 0 || it.y_offset < 0 || it.width <= 0 || it.height <= 0 ||
        uint64_t(it.x_offset) + uint64_t(it.width) > canvasW || uint64_t(it.y_offset) + uint64_t(it.height) > canvasH)
        throw Error("WebP: the first frame lies outside the canvas");
    std::vector<uint8_t> frame(size_t(it.width) * size_t(it.height) * 4);
    if (!WebPDecodeBGRAInto(it.fragment.bytes, it.fragment.size, frame.data(), frame.size(), it.width * 4))
        throw Error("WebP: cannot decode the first frame of the animation");
    img.allocate(int32_t(canvasW), int32_t(canvasH), Layout::Bgr24);
    img.alpha.assign(size_t(canvasW) * size_t(canvasH), 0);
    const bool blend = it.blend_method == WEBP_MUX_BLEND;
    for (int y = 0; y < it.height; ++y) {
        const uint8_t* s = frame.data() + size_t(y) * size_t(it.width) * 4;
        uint8_t* d = img.row(it.y_offset + y) + size_t(it.x_offset) * 3;
        uint8_t* a = img.alpha.data() + size_t(it.y_offset + y) * canvasW + size_t(it.x_offset);
        for (int x = 0; x < it.width; ++x) {
            if (blend && s[4 * x + 3] == 0) continue;
            std::memcpy(d + 3 * x, s + 4 * x, 3);
            a[x] = s[4 * x + 3];
        }
    }
    if (!img.hasTransparency()) img.alpha.clear();  // a frame covering an opaque canvas
    if (frames > 1)
        img.warnings.push_back(droppedWarning("animation: first frame", frames, "frame", "frames"));
}

}  // namespace

// A still image is decoded into the raster (through a BGRA copy when it has
// alpha), an animation's first frame through a BGRA copy of that frame.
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
        WebPIterator it;
        probe.decoderBytes = uint64_t(probe.width) * uint64_t(probe.height) * 4;  // the frame, at most the canvas
        if (WebPDemuxGetFrame(demux.get(), 1, &it)) {
            probe.decoderBytes = uint64_t(it.width) * uint64_t(it.height) * 4;
            WebPDemuxReleaseIterator(&it);
        }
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
    if (f.has_animation) return readFirstFrame(demux.get(), img);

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
