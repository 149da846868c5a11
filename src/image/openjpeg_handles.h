#pragma once
// The OpenJPEG objects of one decode or encode, each freed by its own
// library call when the holder goes. Reader and writer both use it.
#include <openjpeg.h>

#include <memory>
#include <string>

namespace pix {

struct OpenJpegCodecFree {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct OpenJpegStreamFree {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct OpenJpegImageFree {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

struct OpenJpegHandles {
    std::unique_ptr<opj_image_t, OpenJpegImageFree> image;
    std::unique_ptr<opj_codec_t, OpenJpegCodecFree> codec;
    std::unique_ptr<opj_stream_t, OpenJpegStreamFree> stream;
};

// A message of the library without the line ends and blanks it trails.
std::string openJpegMessage(const char* msg);

}  // namespace pix
