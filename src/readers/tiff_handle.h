#pragma once
// An open libtiff handle over a file held in memory: the read callbacks, the
// library's messages kept for our errors, and the one place that closes it.
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace pix {

struct TiffSource {
    const uint8_t* data;
    size_t size;
    uint64_t pos = 0;
    std::string error = {};  // the library's last error message
};

// Owns one TIFF*; move-only, closed in the destructor.
class TiffHandle {
public:
    // Opens the file in src (which must outlive the handle); throws an Error
    // with the library's message when it is not a TIFF file.
    explicit TiffHandle(TiffSource& src);
    TiffHandle(TiffHandle&& other) noexcept;
    TiffHandle& operator=(TiffHandle&& other) noexcept;
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
    ~TiffHandle();

    TIFF* get() const { return tif_; }

private:
    TIFF* tif_ = nullptr;
};

// Throws "TIFF: " + the library's last message, or the fallback text when
// the library said nothing.
[[noreturn]] void failTiff(const TiffSource& src, const char* fallback);

}  // namespace pix
