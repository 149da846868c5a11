#pragma once
// The first bytes that mark each input format, for reading a file by its
// content when its extension names another format. Each test looks only at
// the bytes given (a file's start) and is strict enough that a file of
// another format never passes it.
#include <cstddef>
#include <cstdint>

namespace pix {

using SignatureFn = bool (*)(const uint8_t* data, size_t size);

bool looksLikeJpeg(const uint8_t* data, size_t size);
bool looksLikeJp2(const uint8_t* data, size_t size);  // JPEG 2000 file
bool looksLikeJ2k(const uint8_t* data, size_t size);  // JPEG 2000 bare code stream
// Either: one JPEG 2000 reader takes both, whatever the extension says.
bool looksLikeJpeg2000(const uint8_t* data, size_t size);
bool looksLikeGif(const uint8_t* data, size_t size);
bool looksLikeTiff(const uint8_t* data, size_t size);
bool looksLikePng(const uint8_t* data, size_t size);
bool looksLikeBmp(const uint8_t* data, size_t size);
bool looksLikePcx(const uint8_t* data, size_t size);
bool looksLikeHeif(const uint8_t* data, size_t size);  // HEIC and other HEIF brands
bool looksLikeAvif(const uint8_t* data, size_t size);
bool looksLikeWebp(const uint8_t* data, size_t size);
bool looksLikeJxl(const uint8_t* data, size_t size);  // code stream or container

}  // namespace pix
