// GIF input through giflib: the first image of the file with its local
// colour table (else the global one), bilevel when that table is exactly
// black then white, and the transparent index of its graphic control
// extension as the alpha plane.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "image/error.h"
#include "readers/dropped_warning.h"
#include "readers/raster_rows.h"
#include "readers/readers.h"

namespace pix {

namespace {

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool ranOut = false;  // a read asked for bytes past the end
};

int gifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    const size_t k = std::min(size_t(n < 0 ? 0 : n), src->size - src->pos);
    if (k < size_t(n < 0 ? 0 : n)) src->ranOut = true;
    if (k == 0) return 0;  // also keeps an empty file's null data away from memcpy
    std::memcpy(out, src->data + src->pos, k);
    src->pos += k;
    return int(k);
}

// The library's message, unless the data ended early, which the library
// reports as a failed read or as whatever it found missing.
std::string gifMessage(int code, const GifSource& src) {
    if (src.ranOut) return "GIF: the file ends early";
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text ? text : "cannot decode the file");
}

// Owns one giflib decoder; move-only, closed in the destructor.
class GifHandle {
public:
    explicit GifHandle(GifSource& src) : src_(&src) {
        int err = 0;
        gif_ = DGifOpen(&src, gifRead, &err);
        if (!gif_) throw Error(gifMessage(err, src));
    }
    GifHandle(GifHandle&& other) noexcept : gif_(std::exchange(other.gif_, nullptr)), src_(other.src_) {}
    GifHandle& operator=(GifHandle&& other) noexcept {
        std::swap(gif_, other.gif_);
        std::swap(src_, other.src_);
        return *this;
    }
    GifHandle(const GifHandle&) = delete;
    GifHandle& operator=(const GifHandle&) = delete;
    ~GifHandle() {
        int ignored = 0;
        if (gif_) DGifCloseFile(gif_, &ignored);
    }
    GifFileType* get() const { return gif_; }
    [[noreturn]] void fail() const { throw Error(gifMessage(gif_->Error, *src_)); }

private:
    GifFileType* gif_;
    const GifSource* src_;
};

// giflib refuses an LZW minimum code size above 8 right after reading it, as
// a failed read: the byte just read names the cause.
[[noreturn]] void failImageStart(const GifHandle& h, const GifSource& src) {
    if (h.get()->Error == D_GIF_ERR_READ_FAILED && !src.ranOut && src.pos > 0 && src.data[src.pos - 1] > 8)
        throw Error("GIF: LZW minimum code size " + std::to_string(src.data[src.pos - 1]) + " is not supported");
    h.fail();
}

// Rows of an interlaced image arrive in four passes: every 8th row from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1.
int rowOfLine(int line, int h, bool interlaced) {
    if (!interlaced) return line;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int count = start[pass] < h ? (h - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (line < count) return start[pass] + line * step[pass];
        line -= count;
    }
    return h - 1;  // not reached: there are exactly h lines
}

bool isBlackWhite(const ColorMapObject* map) {
    if (!map || map->ColorCount != 2) return false;
    const GifColorType& a = map->Colors[0];
    const GifColorType& b = map->Colors[1];
    return a.Red == 0 && a.Green == 0 && a.Blue == 0 && b.Red == 255 && b.Green == 255 && b.Blue == 255;
}

}  // namespace

// The first image's descriptor, found by walking the blocks before it.
bool probeGif(const uint8_t* data, size_t size, ImageProbe& probe) {
    if (size < 13 || std::memcmp(data, "GIF", 3) != 0) return false;
    auto tableBytes = [](uint8_t flags) { return flags & 0x80 ? size_t(3) << ((flags & 7) + 1) : 0; };
    // A table of exactly black then white makes the image bilevel.
    auto blackWhite = [&](size_t at, uint8_t flags) {
        static const uint8_t bw[6] = {0, 0, 0, 255, 255, 255};
        return tableBytes(flags) == 6 && at + 6 <= size && std::memcmp(data + at, bw, 6) == 0;
    };
    const uint8_t screenFlags = data[10];
    size_t pos = 13 + tableBytes(screenFlags);
    while (pos < size) {
        const uint8_t kind = data[pos];
        if (kind == 0x2C) {
            if (pos + 10 > size) return false;
            probe.width = data[pos + 5] | data[pos + 6] << 8;
            probe.height = data[pos + 7] | data[pos + 8] << 8;
            const uint8_t flags = data[pos + 9];
            probe.bilevel = flags & 0x80 ? blackWhite(pos + 10, flags) : blackWhite(13, screenFlags);
            probe.rowsInOrder = !(flags & 0x40);  // not interlaced
            return probe.width > 0 && probe.height > 0;
        }
        if (kind != 0x21 || pos + 2 > size) return false;
        const uint8_t label = data[pos + 1];
        pos += 2;
        // A graphic control extension with its transparency flag set.
        if (label == 0xF9 && pos + 2 <= size && data[pos] >= 1 && (data[pos + 1] & 1)) probe.alpha = true;
        while (pos < size && data[pos] != 0) pos += size_t(data[pos]) + 1;
        ++pos;
    }
    return false;
}

// How many images follow pos, counted by walking the blocks without
// decoding any (a file that breaks off counts what it got to).
static int countGifImagesFrom(const uint8_t* data, size_t size, size_t pos) {
    auto tableBytes = [](uint8_t flags) { return flags & 0x80 ? size_t(3) << ((flags & 7) + 1) : 0; };
    auto skipSubBlocks = [&](size_t pos) {
        while (pos < size && data[pos] != 0) pos += size_t(data[pos]) + 1;
        return pos + 1;
    };
    int images = 0;
    while (pos < size) {
        const uint8_t kind = data[pos];
        if (kind == 0x2C) {
            if (pos + 10 > size) break;
            ++images;
            pos = skipSubBlocks(pos + 10 + tableBytes(data[pos + 9]) + 1);  // after the LZW code size
        } else if (kind == 0x21) {
            pos = skipSubBlocks(pos + 2);
        } else {
            break;  // the trailer, or data that is not a block
        }
    }
    return images;
}

void readGif(const uint8_t* data, size_t size, Image& img) { readAllRows(readGifRows, data, size, img); }

void readGifRows(const uint8_t* data, size_t size, RasterRows& rows) {
    Image& img = rows.image();
    GifSource src{data, size};
    GifHandle h(src);
    GifFileType* gif = h.get();

    int transparent = NO_TRANSPARENT_COLOR;
    std::vector<std::string> comments;
    while (true) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) h.fail();
        if (type == TERMINATE_RECORD_TYPE) throw Error("GIF: the file holds no image");
        if (type == IMAGE_DESC_RECORD_TYPE) break;
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) h.fail();
        std::string comment;
        bool first = true;
        while (block) {
            // The first block of a graphic control extension states the
            // transparent index of the image that follows.
            if (code == GRAPHICS_EXT_FUNC_CODE && first) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            if (code == COMMENT_EXT_FUNC_CODE) comment.append(reinterpret_cast<char*>(block + 1), block[0]);
            first = false;
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) h.fail();
        }
        if (code == COMMENT_EXT_FUNC_CODE) comments.push_back(std::move(comment));
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) failImageStart(h, src);

    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    EncodingParams& p = img.params;
    p.bitsPerSample = map ? map->BitsPerPixel : 8;
    p.samplesPerPixel = 1;
    p.gif.comments = std::move(comments);
    if (desc.Width <= 0 || desc.Height <= 0)
        throw Error(std::string("GIF: the image has a zero ") + (desc.Width <= 0 ? "width" : "height"));
    rows.checkSize(desc.Width, desc.Height);
    const int w = desc.Width, ht = desc.Height;
    // An LZW code of n bits names a table entry below 2^n, whose string is at
    // most 2^n pixels long: at most 4096 pixels per 12 bits, the best ratio
    // of any width, also when the table is never cleared. A file too short to
    // hold its stated image is refused before that much is allocated.
    if (int64_t(w) * ht > int64_t(src.size - src.pos) * 8 * 4096 / 12 + 4096)
        throw Error("GIF: the file is too short for an image of " + std::to_string(w) + " x " +
                    std::to_string(ht));

    // A file without any colour table reads as a gray ramp.
    uint8_t table[256][3];
    for (int i = 0; i < 256; ++i) {
        table[i][0] = table[i][1] = table[i][2] = uint8_t(map ? 0 : i);
        if (map && i < map->ColorCount) {
            table[i][0] = map->Colors[i].Blue;
            table[i][1] = map->Colors[i].Green;
            table[i][2] = map->Colors[i].Red;
        }
    }
    const bool bilevel = isBlackWhite(map);
    // An interlaced image's lines come in four passes: it is read whole.
    rows.start(w, ht, bilevel ? Layout::Bilevel : Layout::Bgr24, transparent != NO_TRANSPARENT_COLOR, !desc.Interlace);
    img.xdpi = img.ydpi = 300;

    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int i = 0; i < ht; ++i) {
        if (DGifGetLine(gif, line.data(), w) == GIF_ERROR) {
            // A file that breaks off inside the image keeps what was decoded,
            // marked so that the input is never deleted for it.
            if (i > 0) {
                img.dataEndedEarly = true;
                break;
            }
            h.fail();
        }
        const int y = rowOfLine(i, ht, desc.Interlace);
        uint8_t* dst = rows.pixels(y);
        if (bilevel) {
            // Index 1 is white; indexes beyond the table read as black.
            for (int x = 0; x < w; ++x)
                if (line[size_t(x)] == 1) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else {
            for (int x = 0; x < w; ++x) std::memcpy(dst + 3 * x, table[line[size_t(x)]], 3);
        }
        if (uint8_t* a = rows.alpha(y))
            for (int x = 0; x < w; ++x)
                if (line[size_t(x)] == transparent) a[x] = 0;
        rows.done(y);
        rows.consumed(src.pos);
    }
    // giflib has read the first image through its last block: the count
    // goes on from there, without touching its data again.
    const int images = img.dataEndedEarly ? 1 : 1 + countGifImagesFrom(data, size, src.pos);
    if (images > 1)
        img.warnings.push_back(droppedWarning("animation: first frame", images, "frame", "frames"));
}

}  // namespace pix
