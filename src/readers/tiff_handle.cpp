/*
 * Lets libtiff read a file that is already in memory: the read and seek callbacks move the
 * TiffSource's pos, writing and mapping do nothing, and the error callback stores the library's
 * message in src.error so that failTiff can throw it. The constructor first switches off the
 * process-wide handlers (once per process), then opens the file with per-handle handlers and a 1
 * GiB cap on any single allocation. TiffHandle owns the resulting TIFF* until its destructor
 * closes it.
 */
#include "readers/tiff_handle.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "image/error.h"

namespace pix {

namespace {

// Copies at most what is left after pos. With size 100, pos 90 and n 32, it returns 10; at or past
// the end, or when n <= 0, it returns 0.
tmsize_t tiffRead(thandle_t h, void* out, tmsize_t n) {
    auto* src = static_cast<TiffSource*>(h);
    if (n <= 0 || src->pos >= src->size) return 0;
    const size_t k = std::min<uint64_t>(uint64_t(n), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, k);
    src->pos += k;
    return tmsize_t(k);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }
// toff_t is unsigned, so a negative relative offset shows up as a huge value and is refused, as is
// any target past half the 64-bit range.
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
    auto* src = static_cast<TiffSource*>(h);
    uint64_t base = whence == SEEK_CUR ? src->pos : whence == SEEK_END ? src->size : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return toff_t(-1);
    // Offsets may point past the end; reads there simply return nothing.
    if (off > UINT64_MAX / 2 || base + off > UINT64_MAX / 2) return toff_t(-1);
    src->pos = base + off;
    return src->pos;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffSource*>(h)->size; }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

// The message is cut at 511 characters. Only the last one is kept, prefixed with its module when
// there is one.
int tiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* src = static_cast<TiffSource*>(user);
    src->error = module && *module ? std::string(module) + ": " + text : std::string(text);
    return 1;  // handled: nothing reaches the process-wide handlers
}
int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Messages from code paths that know no handle (some codecs) would go to the
// process-wide handlers, which print to stderr: those are switched off once.
void silenceGlobalHandlers() {
    // The static is initialised once per process, so the handlers are cleared on the first open
    // only.
    static const bool done = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)done;
}

// Owns the open options for the duration of the open call; move-only.
class OpenOptions {
public:
    // A failed allocation throws, so get() never returns nullptr.
    OpenOptions() : opts_(TIFFOpenOptionsAlloc()) {
        if (!opts_) throw std::bad_alloc();
    }
    OpenOptions(OpenOptions&& other) noexcept : opts_(std::exchange(other.opts_, nullptr)) {}
    // Swapping hands the old options to other, whose destructor frees them.
    OpenOptions& operator=(OpenOptions&& other) noexcept {
        std::swap(opts_, other.opts_);
        return *this;
    }
    OpenOptions(const OpenOptions&) = delete;
    OpenOptions& operator=(const OpenOptions&) = delete;
    ~OpenOptions() {
        if (opts_) TIFFOpenOptionsFree(opts_);
    }
    TIFFOpenOptions* get() const { return opts_; }

private:
    TIFFOpenOptions* opts_;
};

}  // namespace

TiffHandle::TiffHandle(TiffSource& src) {
    silenceGlobalHandlers();
    OpenOptions options;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffError, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffWarning, &src);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(1) << 30);
    // "m": no memory mapping, every read goes through tiffRead.
    tif_ = TIFFClientOpenExt("input", "rm", &src, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                             tiffUnmap, options.get());
    // When this throws, OpenOptions still frees the options. The message is tiffError's when the
    // library gave one.
    if (!tif_) failTiff(src, "not a TIFF file");
}

TiffHandle::TiffHandle(TiffHandle&& other) noexcept : tif_(std::exchange(other.tif_, nullptr)) {}

// Swapping hands the old TIFF* to other, which closes it when destroyed.
TiffHandle& TiffHandle::operator=(TiffHandle&& other) noexcept {
    std::swap(tif_, other.tif_);
    return *this;
}

TiffHandle::~TiffHandle() {
    if (tif_) TIFFClose(tif_);
}

void failTiff(const TiffSource& src, const char* fallback) {
    throw Error("TIFF: " + (src.error.empty() ? std::string(fallback) : src.error));
}

}  // namespace pix
