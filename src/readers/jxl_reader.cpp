// JPEG XL input through libjxl. The decoder turns the picture upright as the
// code stream's orientation says (its default), so the image is marked as
// already turned and an EXIF orientation beside it is not applied again.
// Samples deeper than 8 bits come out of the decoder as 16-bit and are
// rounded to 8; alpha becomes the alpha plane; gray is spread to BGR. An
// animation gives its first frame. The Exif and xml boxes and the ICC
// profile of a file not in sRGB are kept.
#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "image/error.h"
#include "readers/dropped_warning.h"
#include "readers/exif_box.h"
#include "readers/readers.h"
#include "readers/sample_depth.h"

namespace pix {

namespace {

[[noreturn]] void fail(const char* what) { throw Error(std::string("JPEG XL: ") + what); }

bool isBox(const JxlBoxType type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The colour the pixels come in, as an ICC profile, unless it is plain sRGB
// (or gray with the sRGB curve), which needs none.
std::vector<uint8_t> profileOf(JxlDecoder* dec) {
    JxlColorEncoding enc;
    if (JxlDecoderGetColorAsEncodedProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &enc) == JXL_DEC_SUCCESS &&
        enc.white_point == JXL_WHITE_POINT_D65 && enc.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
        (enc.color_space == JXL_COLOR_SPACE_GRAY || enc.primaries == JXL_PRIMARIES_SRGB))
        return {};
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS) return {};
    std::vector<uint8_t> icc(size);
    if (JxlDecoderGetColorAsICCProfile(dec, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(), size) !=
        JXL_DEC_SUCCESS)
        return {};
    return icc;
}

// A metadata box is read into a growing buffer.
struct BoxReader {
    std::vector<uint8_t>* target = nullptr;
    std::vector<uint8_t> buffer;

    void start(JxlDecoder* dec, std::vector<uint8_t>* into) {
        target = into;
        buffer.assign(1 << 16, 0);
        JxlDecoderSetBoxBuffer(dec, buffer.data(), buffer.size());
    }
    void grow(JxlDecoder* dec) {
        const size_t left = JxlDecoderReleaseBoxBuffer(dec);
        const size_t used = buffer.size() - left;
        buffer.resize(buffer.size() * 2);
        JxlDecoderSetBoxBuffer(dec, buffer.data() + used, buffer.size() - used);
    }
    // The box has ended (another event came): keep what it held.
    void finish(JxlDecoder* dec) {
        if (!target) return;
        const size_t left = JxlDecoderReleaseBoxBuffer(dec);
        buffer.resize(buffer.size() - left);
        *target = std::move(buffer);
        target = nullptr;
    }
};

void toImage(const std::vector<uint8_t>& buf, const JxlBasicInfo& info, const JxlPixelFormat& format, Image& img) {
    const bool deep = format.data_type == JXL_TYPE_UINT16;
    const uint32_t channels = format.num_channels;
    const bool gray = channels <= 2;
    const bool alpha = channels == 2 || channels == 4;
    img.allocate(int32_t(info.xsize), int32_t(info.ysize), Layout::Bgr24);
    if (alpha) img.alpha.assign(size_t(info.xsize) * size_t(info.ysize), 255);
    size_t i = 0;
    for (int32_t y = 0; y < img.height; ++y) {
        uint8_t* d = img.row(y);
        uint8_t* a = alpha ? img.alpha.data() + size_t(y) * size_t(img.width) : nullptr;
        for (int32_t x = 0; x < img.width; ++x) {
            uint8_t s[4];
            for (uint32_t c = 0; c < channels; ++c, ++i)
                s[c] = deep ? sampleTo8Bits(uint32_t(buf[2 * i]) | uint32_t(buf[2 * i + 1]) << 8, 65535) : buf[i];
            if (gray) {
                d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[0];
                if (a) a[x] = s[1];
            } else {
                d[3 * x] = s[2];
                d[3 * x + 1] = s[1];
                d[3 * x + 2] = s[0];
                if (a) a[x] = s[3];
            }
        }
    }
}

// The frames an animation shows, counted from their headers alone (no
// pixels decoded); 0 when the file cannot be read that far.
uint32_t countFrames(const uint8_t* data, size_t size) {
    const JxlDecoderPtr dec = JxlDecoderMake(nullptr);
    if (!dec || JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_FRAME) != JXL_DEC_SUCCESS) return 0;
    JxlDecoderSetInput(dec.get(), data, size);
    uint32_t frames = 0;
    while (JxlDecoderProcessInput(dec.get()) == JXL_DEC_FRAME) {
        JxlFrameHeader header;
        // Frames of no duration are layers of the one that follows.
        if (JxlDecoderGetFrameHeader(dec.get(), &header) == JXL_DEC_SUCCESS && (header.duration > 0 || header.is_last))
            ++frames;
    }
    return frames;
}

}  // namespace

bool probeJxl(const uint8_t* data, size_t size, ImageProbe& probe) {
    const JxlDecoderPtr dec = JxlDecoderMake(nullptr);
    if (!dec || JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS) return false;
    JxlDecoderSetInput(dec.get(), data, size);
    if (JxlDecoderProcessInput(dec.get()) != JXL_DEC_BASIC_INFO) return false;
    JxlBasicInfo info;
    if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS) return false;
    probe.width = info.xsize;
    probe.height = info.ysize;
    probe.alpha = info.alpha_bits > 0;
    // The decoder's own planes in float, and the output buffer beside them.
    probe.decoderBytes = uint64_t(probe.width) * uint64_t(probe.height) * (4 * 4 + 8);
    return probe.width > 0 && probe.height > 0;
}

void readJxl(const uint8_t* data, size_t size, Image& img) {
    const JxlDecoderPtr dec = JxlDecoderMake(nullptr);
    if (!dec) fail("not enough memory to decode the file");
    JxlDecoder* d = dec.get();
    if (JxlDecoderSubscribeEvents(d, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX) !=
        JXL_DEC_SUCCESS)
        fail("cannot set up the decoder");
    JxlDecoderSetDecompressBoxes(d, JXL_TRUE);
    // The input is not closed: at its end the decoder then asks for more
    // instead of printing an error of its own.
    JxlDecoderSetInput(d, data, size);

    EncodingParams& p = img.params;
    JxlBasicInfo info{};
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    std::vector<uint8_t> pixels, exifBox;
    BoxReader box;
    bool haveImage = false;
    img.xdpi = img.ydpi = 0;
    while (true) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(d);
        if (status != JXL_DEC_BOX_NEED_MORE_OUTPUT) box.finish(d);
        if (status == JXL_DEC_ERROR) fail("the file is damaged");
        if (status == JXL_DEC_NEED_MORE_INPUT) {
            if (haveImage) break;  // the image is whole; only boxes after it are cut off
            fail("the file ends early");
        }
        if (status == JXL_DEC_SUCCESS) break;
        if (status == JXL_DEC_BASIC_INFO) {
            if (JxlDecoderGetBasicInfo(d, &info) != JXL_DEC_SUCCESS) fail("cannot read the image header");
            checkImageSize(info.xsize, info.ysize);
            const bool alpha = info.alpha_bits > 0;
            format.num_channels = info.num_color_channels + (alpha ? 1 : 0);
            format.data_type = info.bits_per_sample > 8 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
            format.endianness = JXL_LITTLE_ENDIAN;
            p.bitsPerSample = int32_t(info.bits_per_sample);
            p.samplesPerPixel = int32_t(format.num_channels);
            p.orientationApplied = true;
        } else if (status == JXL_DEC_COLOR_ENCODING) {
            p.iccProfile = profileOf(d);
        } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
            size_t bytes = 0;
            if (JxlDecoderImageOutBufferSize(d, &format, &bytes) != JXL_DEC_SUCCESS) fail("cannot size the image");
            const size_t sample = format.data_type == JXL_TYPE_UINT16 ? 2 : 1;
            if (bytes != size_t(info.xsize) * info.ysize * format.num_channels * sample) fail("unexpected image layout");
            pixels.resize(bytes);
            if (JxlDecoderSetImageOutBuffer(d, &format, pixels.data(), pixels.size()) != JXL_DEC_SUCCESS)
                fail("cannot take the image");
        } else if (status == JXL_DEC_FULL_IMAGE) {
            haveImage = true;
            // Later frames are not decoded: the first is the picture.
            if (info.have_animation) {
                const uint32_t frames = countFrames(data, size);
                if (frames > 1)
                    img.warnings.push_back(droppedWarning("animation: first frame", frames, "frame", "frames"));
                else if (frames == 0)
                    img.warnings.push_back("animation: first frame taken; later frames dropped");
                break;
            }
        } else if (status == JXL_DEC_BOX) {
            JxlBoxType type;
            if (JxlDecoderGetBoxType(d, type, JXL_TRUE) != JXL_DEC_SUCCESS) continue;
            if (isBox(type, "Exif")) box.start(d, &exifBox);
            else if (isBox(type, "xml ")) box.start(d, &p.xmp);
        } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
            box.grow(d);
        }
    }
    if (!haveImage) fail("the file holds no image");
    p.exif = exifFromBox(exifBox).value_or(std::vector<uint8_t>());
    toImage(pixels, info, format, img);
}

}  // namespace pix
