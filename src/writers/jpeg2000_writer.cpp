// JPEG 2000 output through OpenJPEG: a JP2 file or a bare code stream,
// unsigned components sampled 1 x 1 with the precision of BitsPerSample.
#include <openjpeg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/error.h"
#include "image/openjpeg_handles.h"
#include "writers/jpeg2000_options.h"
#include "writers/writers.h"

namespace pix {

namespace {

// The state that OpenJPEG's callbacks share through their user pointer. The sink's failures and
// the library's failures are kept apart, so the writer can report the sink's own message first.
struct StreamContext {
    ByteSink* sink = nullptr;
    // OpenJPEG's seek positions count from here, which lets the stream begin partway into the
    // sink.
    uint64_t start = 0;     // where the stream begins in the sink
    std::string sinkError;  // the sink's own message when a write failed
    std::string libraryError;
};

// Returns n on success; (OPJ_SIZE_T)-1 tells OpenJPEG the write failed. Only the first sink
// message is kept.
OPJ_SIZE_T onWrite(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* ctx = static_cast<StreamContext*>(user);
    try {
        ctx->sink->write(buffer, n);
        return n;
    } catch (const std::exception& e) {
        if (ctx->sinkError.empty()) ctx->sinkError = e.what();
        return OPJ_SIZE_T(-1);
    }
}

// A skip moves forward from the sink's current position, unlike onSeek, which counts from
// ctx->start.
OPJ_OFF_T onSkip(OPJ_OFF_T n, void* user) {
    auto* ctx = static_cast<StreamContext*>(user);
    try {
        ctx->sink->seek(ctx->sink->tell() + uint64_t(n));
        return n;
    } catch (const std::exception& e) {
        if (ctx->sinkError.empty()) ctx->sinkError = e.what();
        return -1;
    }
}

OPJ_BOOL onSeek(OPJ_OFF_T pos, void* user) {
    auto* ctx = static_cast<StreamContext*>(user);
    try {
        ctx->sink->seek(ctx->start + uint64_t(pos));
        return OPJ_TRUE;
    } catch (const std::exception& e) {
        if (ctx->sinkError.empty()) ctx->sinkError = e.what();
        return OPJ_FALSE;
    }
}

// Only the library's first error is kept, passed through openJpegMessage.
void onError(const char* msg, void* user) {
    auto* ctx = static_cast<StreamContext*>(user);
    if (ctx->libraryError.empty()) ctx->libraryError = openJpegMessage(msg);
}

// Warnings and info messages are dropped.
void onMessage(const char*, void*) {}

// Fills the components: gray level or red, green, blue (and the alpha plane
// when it is not entirely opaque), each value scaled to the precision.
opj_image_t* buildImage(const Image& img, int precision, bool gray) {
    // A gray image has no alpha component, even when the source has transparency.
    const bool alpha = !gray && img.hasTransparency();
    const int count = gray ? 1 : alpha ? 4 : 3;
    opj_image_cmptparm_t parms[4] = {};
    for (int c = 0; c < count; ++c) {
        parms[c].dx = parms[c].dy = 1;
        parms[c].w = OPJ_UINT32(img.width);
        parms[c].h = OPJ_UINT32(img.height);
        parms[c].prec = OPJ_UINT32(precision);
        parms[c].sgnd = 0;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(count), parms, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    // Null here reaches writeJpeg2000, which reports it as out of memory.
    if (!image) return nullptr;
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(img.width);
    image->y1 = OPJ_UINT32(img.height);
    // This marks the fourth component as alpha rather than a fourth colour.
    if (alpha) image->comps[3].alpha = 1;

    // floor(v * (2^B - 1) / 255) for every 8-bit value.
    const int64_t top = (int64_t(1) << precision) - 1;
    OPJ_INT32 scale[256];
    // At precision 4, top is 15: 255 maps to 15 and 128 maps to 1920 / 255 = 7.5, floored to 7.
    for (int v = 0; v < 256; ++v) scale[v] = OPJ_INT32(v * top / 255);
    const size_t w = size_t(img.width);
    for (int32_t y = 0; y < img.height; ++y) {
        const uint8_t* s = img.row(y);
        const size_t at = size_t(y) * w;
        if (gray) {
            OPJ_INT32* g = image->comps[0].data + at;
            // Source rows hold blue, green, red, so grayLevel gets the bytes in reverse order as
            // red, green, blue.
            for (size_t x = 0; x < w; ++x) g[x] = scale[grayLevel(s[3 * x + 2], s[3 * x + 1], s[3 * x])];
            continue;
        }
        OPJ_INT32* r = image->comps[0].data + at;
        OPJ_INT32* g = image->comps[1].data + at;
        OPJ_INT32* b = image->comps[2].data + at;
        for (size_t x = 0; x < w; ++x) {
            r[x] = scale[s[3 * x + 2]];
            g[x] = scale[s[3 * x + 1]];
            b[x] = scale[s[3 * x]];
        }
        if (alpha) {
            OPJ_INT32* a = image->comps[3].data + at;
            const uint8_t* src = img.alpha.data() + at;
            for (size_t x = 0; x < w; ++x) a[x] = scale[src[x]];
        }
    }
    return image;
}

void writeJpeg2000(const Image& img, ByteSink& out, OPJ_CODEC_FORMAT format) {
    const EncodingParams& p = img.params;
    // Precisions JPEG 2000 tools read: 1 to 16 bits.
    const int precision = std::clamp(p.bitsPerSample, 1, 16);
    // A colour setting of 0 selects a single gray component.
    const bool gray = p.jpeg2000.colour == 0;

    StreamContext ctx;
    ctx.sink = &out;
    // This is taken before anything is written, so OpenJPEG's seeks land relative to the stream's
    // own start.
    ctx.start = out.tell();
    OpenJpegHandles o;
    o.image.reset(buildImage(img, precision, gray));
    if (!o.image) throw Error("Error on creating JPEG 2000: out of memory");

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    // The settings go through their text form and are parsed back, setting one quality layer and
    // the progression order.
    applyJpeg2000Options(jpeg2000OptionsText(p), params);
    // Fewer resolution levels than the default for tiny images, which
    // OpenJPEG otherwise refuses.
    const int smaller = std::min(img.width, img.height);
    while (params.numresolution > 1 && (smaller >> (params.numresolution - 1)) < 1) --params.numresolution;

    o.codec.reset(opj_create_compress(format));
    opj_codec_t* codec = o.codec.get();
    if (!codec) throw Error("Error on creating JPEG 2000");
    // The handlers receive ctx, so library errors are collected in libraryError.
    opj_set_error_handler(codec, onError, &ctx);
    opj_set_warning_handler(codec, onMessage, &ctx);
    opj_set_info_handler(codec, onMessage, &ctx);
    bool ok = opj_setup_encoder(codec, &params, o.image.get());
    if (ok) {
        // OPJ_FALSE makes this an output stream.
        o.stream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
        ok = o.stream != nullptr;
    }
    if (ok) {
        opj_stream_t* stream = o.stream.get();
        // No free function is given because ctx lives on this stack frame and outlasts the stream.
        opj_stream_set_user_data(stream, &ctx, nullptr);
        opj_stream_set_write_function(stream, onWrite);
        opj_stream_set_skip_function(stream, onSkip);
        opj_stream_set_seek_function(stream, onSeek);
        // The three steps run in order, and && stops at the first that fails.
        ok = opj_start_compress(codec, o.image.get(), stream) && opj_encode(codec, stream) &&
             opj_end_compress(codec, stream);
    }
    // A sink error is checked even when every step succeeded, and it takes precedence over the
    // library's message.
    if (!ok || !ctx.sinkError.empty()) {
        if (!ctx.sinkError.empty()) throw Error(ctx.sinkError);
        throw Error("Error on creating JPEG 2000" + (ctx.libraryError.empty() ? "" : ": " + ctx.libraryError));
    }
}

}  // namespace

// JP2 wraps the code stream in a JP2 file.
void writeJp2(const Image& img, ByteSink& out) { writeJpeg2000(img, out, OPJ_CODEC_JP2); }

// J2K writes the bare code stream.
void writeJ2k(const Image& img, ByteSink& out) { writeJpeg2000(img, out, OPJ_CODEC_J2K); }

}  // namespace pix
