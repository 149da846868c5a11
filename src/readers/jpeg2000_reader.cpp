// JPEG 2000 input through OpenJPEG: JP2 files and bare code streams. One
// component of precision 1 is bilevel; one or two components (gray, gray with
// opacity) are gray; three or more are colour. Samples of any precision are
// scaled to 8 bits.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "image/error.h"
#include "image/openjpeg_handles.h"
#include "readers/readers.h"
#include "readers/signatures.h"

namespace pix {

namespace {

struct J2kSource {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    std::string error = {};
};

OPJ_SIZE_T j2kRead(void* out, OPJ_SIZE_T n, void* user) {
    auto* src = static_cast<J2kSource*>(user);
    if (src->pos >= src->size) return OPJ_SIZE_T(-1);
    const size_t k = std::min(size_t(n), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, k);
    src->pos += k;
    return k;
}
OPJ_OFF_T j2kSkip(OPJ_OFF_T n, void* user) {
    auto* src = static_cast<J2kSource*>(user);
    if (n < 0) {
        const size_t back = std::min(size_t(-n), src->pos);
        src->pos -= back;
        return -OPJ_OFF_T(back);
    }
    const size_t k = std::min(size_t(n), src->size - src->pos);
    src->pos += k;
    return OPJ_OFF_T(k);
}
OPJ_BOOL j2kSeek(OPJ_OFF_T n, void* user) {
    auto* src = static_cast<J2kSource*>(user);
    if (n < 0 || uint64_t(n) > src->size) return OPJ_FALSE;
    src->pos = size_t(n);
    return OPJ_TRUE;
}

void j2kError(const char* msg, void* user) { static_cast<J2kSource*>(user)->error = openJpegMessage(msg); }
void j2kQuiet(const char*, void*) {}

[[noreturn]] void fail(const J2kSource& src, const char* fallback) {
    throw Error("JPEG 2000: " + (src.error.empty() ? std::string(fallback) : src.error));
}

// The content decides between a JP2 file and a bare code stream; the
// extension's kind is the guess for data that is neither.
OPJ_CODEC_FORMAT formatOf(const uint8_t* data, size_t size, OPJ_CODEC_FORMAT guess) {
    if (looksLikeJp2(data, size)) return OPJ_CODEC_JP2;
    if (looksLikeJ2k(data, size)) return OPJ_CODEC_J2K;
    return guess;
}

// One component's samples scaled to 0..255, nearest sample for subsampled
// components.
struct Channel {
    const opj_image_comp_t* c;
    int64_t offset, max;
    uint32_t w0, h0;
    Channel(const opj_image_comp_t* comp, uint32_t fullW, uint32_t fullH)
        : c(comp), offset(comp->sgnd ? int64_t(1) << (comp->prec - 1) : 0),
          max((int64_t(1) << comp->prec) - 1), w0(fullW), h0(fullH) {}
    int64_t raw(uint32_t x, uint32_t y) const {
        const uint32_t cx = c->w == w0 ? x : std::min<uint32_t>(uint32_t(uint64_t(x) * c->w / w0), c->w - 1);
        const uint32_t cy = c->h == h0 ? y : std::min<uint32_t>(uint32_t(uint64_t(y) * c->h / h0), c->h - 1);
        return std::clamp<int64_t>(int64_t(c->data[size_t(cy) * c->w + cx]) + offset, 0, max);
    }
    int at(uint32_t x, uint32_t y) const { return int((raw(x, y) * 255 + max / 2) / max); }
};

uint8_t clamp8(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

void fill(const opj_image_t* image, Image& img) {
    const opj_image_comp_t* comps = image->comps;
    const uint32_t w = comps[0].w, h = comps[0].h;
    if (comps[0].prec == 1 && image->numcomps == 1) {
        img.allocate(int32_t(w), int32_t(h), Layout::Bilevel);
        const Channel k(&comps[0], w, h);
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* dst = img.row(int32_t(y));
            for (uint32_t x = 0; x < w; ++x)
                if (k.raw(x, y)) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
        return;
    }
    img.allocate(int32_t(w), int32_t(h), Layout::Bgr24);
    if (image->numcomps < 3) {
        const Channel k(&comps[0], w, h);
        for (uint32_t y = 0; y < h; ++y) {
            uint8_t* dst = img.row(int32_t(y));
            for (uint32_t x = 0; x < w; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = uint8_t(k.at(x, y));
        }
        return;
    }
    const Channel a(&comps[0], w, h), b(&comps[1], w, h), c(&comps[2], w, h);
    const bool sycc = image->color_space == OPJ_CLRSPC_SYCC;
    const bool cmyk = image->color_space == OPJ_CLRSPC_CMYK && image->numcomps >= 4;
    const Channel k(&comps[cmyk ? 3 : 0], w, h);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* dst = img.row(int32_t(y));
        for (uint32_t x = 0; x < w; ++x, dst += 3) {
            const int v0 = a.at(x, y), v1 = b.at(x, y), v2 = c.at(x, y);
            if (sycc) {
                // Luma and centred chroma, as the JP2 colour space states.
                const double cb = v1 - 128.0, cr = v2 - 128.0;
                dst[2] = clamp8(v0 + 1.402 * cr);
                dst[1] = clamp8(v0 - 0.344136 * cb - 0.714136 * cr);
                dst[0] = clamp8(v0 + 1.772 * cb);
            } else if (cmyk) {
                const int white = 255 - k.at(x, y);
                dst[2] = uint8_t((255 - v0) * white / 255);
                dst[1] = uint8_t((255 - v1) * white / 255);
                dst[0] = uint8_t((255 - v2) * white / 255);
            } else {
                dst[0] = uint8_t(v2);
                dst[1] = uint8_t(v1);
                dst[2] = uint8_t(v0);
            }
        }
    }
}

// Precisions the 8-bit scaling handles, for the components we use.
void checkPrecision(const opj_image_t* image) {
    const uint32_t used = std::min<uint32_t>(image->numcomps, 4);
    for (uint32_t i = 0; i < used; ++i)
        if (image->comps[i].prec < 1 || image->comps[i].prec > 31)
            throw Error("JPEG 2000: unsupported sample precision " + std::to_string(image->comps[i].prec));
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The code stream within the file: the whole of a bare stream, the content
// of the code stream box of a JP2 file (cut when the box runs past the end
// of the file); {0, 0} when there is none.
struct Span {
    size_t begin = 0, end = 0;
    bool cut = false;
};

Span codestreamOf(const uint8_t* data, size_t size) {
    if (size < 12 || data[4] != 'j' || data[5] != 'P') return {0, size};
    for (size_t pos = 0; pos + 8 <= size;) {
        uint64_t length = be32(data + pos);
        size_t header = 8;
        if (length == 1) {
            if (pos + 16 > size) return {};
            length = uint64_t(be32(data + pos + 8)) << 32 | be32(data + pos + 12);
            header = 16;
        }
        if (length == 0) length = size - pos;  // the last box runs to the end of the file
        const bool jp2c = std::memcmp(data + pos + 4, "jp2c", 4) == 0;
        if (jp2c && length >= header) return {pos + header, size_t(std::min<uint64_t>(pos + length, size)), length > size - pos};
        if (length < header || length > size - pos) return {};
        pos += size_t(length);
    }
    return {};
}

// True when the code stream runs to its end marker. A file cut short (still
// being copied, or broken) lacks it.
bool codestreamComplete(const uint8_t* data, size_t size) {
    const Span cs = codestreamOf(data, size);
    return !cs.cut && cs.end >= cs.begin + 2 && data[cs.end - 2] == 0xFF && data[cs.end - 1] == 0xD9;
}

// The bytes of the code stream after its main header: the tile parts.
size_t tileDataBytes(const uint8_t* data, size_t size) {
    const Span cs = codestreamOf(data, size);
    size_t pos = cs.begin + 2;  // after SOC
    while (pos + 4 <= cs.end && data[pos] == 0xFF) {
        if (data[pos + 1] == 0x90) return cs.end - pos;  // SOT: the first tile part
        pos += 2 + (size_t(data[pos + 2]) << 8 | data[pos + 3]);
    }
    return 0;
}

// The image and tile grid of the SIZ segment that follows SOC, read without
// the library: it allocates a structure for every tile as it reads the main
// header, so a tiny file of many tiles costs hundreds of megabytes there.
struct SizSegment {
    uint64_t width = 0, height = 0, tiles = 0;
    uint32_t components = 0;
};

bool readSiz(const uint8_t* data, size_t size, SizSegment& siz) {
    const Span cs = codestreamOf(data, size);
    if (cs.end < cs.begin + 43) return false;
    const uint8_t* p = data + cs.begin;
    if (p[0] != 0xFF || p[1] != 0x4F || p[2] != 0xFF || p[3] != 0x51) return false;
    const uint64_t x1 = be32(p + 8), y1 = be32(p + 12), x0 = be32(p + 16), y0 = be32(p + 20);
    const uint64_t tw = be32(p + 24), th = be32(p + 28), tx0 = be32(p + 32), ty0 = be32(p + 36);
    if (x1 <= x0 || y1 <= y0 || tw == 0 || th == 0 || tx0 > x0 || ty0 > y0) return false;
    siz.width = x1 - x0;
    siz.height = y1 - y0;
    siz.tiles = ((x1 - tx0 + tw - 1) / tw) * ((y1 - ty0 + th - 1) / th);
    siz.components = uint32_t(p[40]) << 8 | p[41];
    return true;
}

// Every tile has at least one tile part: a code stream shorter than their
// headers together is refused before the library reads the main header.
void checkTileCount(const uint8_t* data, size_t size) {
    constexpr uint64_t kTilePartHeader = 14;  // SOT segment and SOD marker
    SizSegment siz;
    if (!readSiz(data, size, siz)) return;  // the library reports what is wrong
    const Span cs = codestreamOf(data, size);
    if (uint64_t(cs.end - cs.begin) < siz.tiles * kTilePartHeader)
        throw Error("JPEG 2000: the file is too short for an image of " + std::to_string(siz.width) + " x " +
                    std::to_string(siz.height) + " in " + std::to_string(siz.tiles) + " tiles");
}

// Checks, before anything is decoded, that the file can hold what its header
// declares: the reader uses at most four components, and every tile needs a
// tile-part header and at least one byte per packet (one packet per layer,
// resolution and component) in the data after the main header.
void checkDeclaredData(opj_codec_t* codec, const opj_image_t* image, size_t dataLeft, int64_t w, int64_t h) {
    if (image->numcomps > 4)
        throw Error("JPEG 2000: " + std::to_string(image->numcomps) + " components are not supported");
    constexpr uint64_t kTilePartHeader = 14;  // SOT segment and SOD marker
    uint64_t tiles = 1, perTile = kTilePartHeader;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec)) {
        tiles = std::max<uint64_t>(1, uint64_t(info->tw) * uint64_t(info->th));
        const opj_tile_info_v2_t& t = info->m_default_tile_info;
        for (uint32_t c = 0; t.tccp_info && c < info->nbcomps; ++c)
            perTile += uint64_t(std::max<uint32_t>(1, t.numlayers)) * t.tccp_info[c].numresolutions;
        opj_destroy_cstr_info(&info);
    }
    if (uint64_t(dataLeft) < tiles * perTile)
        throw Error("JPEG 2000: the file is too short for an image of " + std::to_string(w) + " x " +
                    std::to_string(h));
}

// Sets up a decoder of the file in dec and reads the main header into
// dec.image; src is the decoder's own reading position and last message.
void openDecoder(J2kSource& src, OPJ_CODEC_FORMAT guess, OpenJpegHandles& dec) {
    dec.codec.reset(opj_create_decompress(formatOf(src.data, src.size, guess)));
    dec.stream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    opj_codec_t* codec = dec.codec.get();
    opj_stream_t* stream = dec.stream.get();
    if (!codec || !stream) throw std::bad_alloc();
    opj_stream_set_user_data(stream, &src, nullptr);
    opj_stream_set_user_data_length(stream, src.size);
    opj_stream_set_read_function(stream, j2kRead);
    opj_stream_set_skip_function(stream, j2kSkip);
    opj_stream_set_seek_function(stream, j2kSeek);
    opj_set_error_handler(codec, j2kError, &src);
    opj_set_warning_handler(codec, j2kQuiet, nullptr);
    opj_set_info_handler(codec, j2kQuiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec, &params)) fail(src, "cannot set up the decoder");
    opj_image_t* header = nullptr;
    const bool headerRead = opj_read_header(stream, codec, &header);
    dec.image.reset(header);
    if (!headerRead || !dec.image) fail(src, "cannot read the header");
}

// The library allocates a whole tile before it finds that the packets do
// not fit the declared image, so a small file may take a gigabyte only to
// fail. For a large image, a small corner is decoded first: it reads every
// packet header but allocates little, and refuses such files up front.
void tryCornerFirst(const uint8_t* data, size_t size, OPJ_CODEC_FORMAT guess, const opj_image_t* image) {
    constexpr uint64_t kTrialAbove = uint64_t(16) << 20;  // bytes the full decode holds
    if (uint64_t(image->numcomps) * (image->x1 - image->x0) * (image->y1 - image->y0) * 4 <= kTrialAbove) return;
    J2kSource src{data, size};
    OpenJpegHandles trial;
    openDecoder(src, guess, trial);
    const opj_image_t* t = trial.image.get();
    if (!opj_set_decode_area(trial.codec.get(), trial.image.get(), OPJ_INT32(t->x0), OPJ_INT32(t->y0),
                             OPJ_INT32(std::min(t->x1, t->x0 + 64)), OPJ_INT32(std::min(t->y1, t->y0 + 64))) ||
        !opj_decode(trial.codec.get(), trial.stream.get(), trial.image.get()))
        throw Error("JPEG 2000: the data does not fit an image of " + std::to_string(image->x1 - image->x0) +
                    " x " + std::to_string(image->y1 - image->y0) + (src.error.empty() ? "" : " (" + src.error + ")"));
}

void readJpeg2000(const uint8_t* data, size_t size, Image& img, OPJ_CODEC_FORMAT guess) {
    checkTileCount(data, size);
    J2kSource src{data, size};
    OpenJpegHandles dec;
    openDecoder(src, guess, dec);
    opj_codec_t* codec = dec.codec.get();
    opj_stream_t* stream = dec.stream.get();

    const opj_image_t* image = dec.image.get();
    if (image->numcomps == 0 || !image->comps) fail(src, "the image has no components");
    const uint32_t prec = image->comps[0].prec;
    EncodingParams& p = img.params;
    p.bitsPerSample = int32_t(prec);
    p.samplesPerPixel = image->numcomps >= 3 ? 3 : 1;
    const int64_t w = int64_t(image->x1) - image->x0, h = int64_t(image->y1) - image->y0;
    checkImageSize(w, h);
    // The library holds every component as 32-bit samples.
    if (int64_t(image->numcomps) * w * h > kMaxPixels)
        throw Error("JPEG 2000: image of " + std::to_string(w) + " x " + std::to_string(h) + " with " +
                    std::to_string(image->numcomps) + " components is too large");
    checkPrecision(image);
    checkDeclaredData(codec, image, tileDataBytes(data, size), w, h);
    tryCornerFirst(data, size, guess, image);

    if (!opj_decode(codec, stream, dec.image.get())) fail(src, "cannot decode the image data");
    // A stream that ends early has decoded what it held; the end is not needed.
    opj_end_decompress(codec, stream);

    const opj_image_comp_t* comps = dec.image->comps;
    const uint32_t needed = dec.image->numcomps >= 3 ? std::min<uint32_t>(dec.image->numcomps, 4) : 1;
    for (uint32_t i = 0; i < needed; ++i)
        if (!comps[i].data || comps[i].w == 0 || comps[i].h == 0) fail(src, "no image data decoded");
    checkPrecision(dec.image.get());  // a palette applied by the decoder brings its own
    checkImageSize(comps[0].w, comps[0].h);
    fill(dec.image.get(), img);
    img.xdpi = img.ydpi = 300;
    img.dataEndedEarly = !codestreamComplete(data, size);
}

}  // namespace

// The SIZ segment: the library decodes every component into 32-bit samples.
bool probeJpeg2000(const uint8_t* data, size_t size, ImageProbe& probe) {
    SizSegment siz;
    if (!readSiz(data, size, siz)) return false;
    probe.width = int64_t(siz.width);
    probe.height = int64_t(siz.height);
    probe.bilevel = siz.components == 1 && size > 0 && (data[codestreamOf(data, size).begin + 42] & 0x7F) == 0;
    probe.alpha = false;
    probe.decoderBytes = siz.width * siz.height * siz.components * 4;
    return true;
}

void readJp2(const uint8_t* data, size_t size, Image& img) { readJpeg2000(data, size, img, OPJ_CODEC_JP2); }

void readJ2k(const uint8_t* data, size_t size, Image& img) { readJpeg2000(data, size, img, OPJ_CODEC_J2K); }

}  // namespace pix
