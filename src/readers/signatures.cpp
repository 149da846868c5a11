#include "readers/signatures.h"

#include <cstring>
#include <initializer_list>

namespace pix {

namespace {

bool startsWith(const uint8_t* data, size_t size, const void* tag, size_t n) {
    return size >= n && std::memcmp(data, tag, n) == 0;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The brands of an ISO base media file's leading "ftyp" box (major brand
// first, then the compatible ones); false when the file does not start with one.
bool hasBrand(const uint8_t* data, size_t size, std::initializer_list<const char*> brands) {
    if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
    const uint32_t boxSize = be32(data);
    if (boxSize < 16 || boxSize > 4096) return false;
    const size_t end = boxSize < size ? boxSize : size;
    for (size_t pos = 8; pos + 4 <= end; pos += pos == 8 ? 8 : 4)  // the minor version follows the major brand
        for (const char* brand : brands)
            if (std::memcmp(data + pos, brand, 4) == 0) return true;
    return false;
}

}  // namespace

bool looksLikeJpeg(const uint8_t* data, size_t size) { return startsWith(data, size, "\xFF\xD8\xFF", 3); }

bool looksLikeJp2(const uint8_t* data, size_t size) {
    return startsWith(data, size, "\x00\x00\x00\x0CjP  \x0D\x0A\x87\x0A", 12);
}

bool looksLikeJ2k(const uint8_t* data, size_t size) { return startsWith(data, size, "\xFF\x4F\xFF\x51", 4); }

bool looksLikeJpeg2000(const uint8_t* data, size_t size) { return looksLikeJp2(data, size) || looksLikeJ2k(data, size); }

bool looksLikeGif(const uint8_t* data, size_t size) {
    return startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6);
}

bool looksLikeTiff(const uint8_t* data, size_t size) {
    return startsWith(data, size, "II*\0", 4) || startsWith(data, size, "MM\0*", 4) ||
           startsWith(data, size, "II+\0", 4) || startsWith(data, size, "MM\0+", 4);
}

bool looksLikePng(const uint8_t* data, size_t size) { return startsWith(data, size, "\x89PNG\r\n\x1A\n", 8); }

// "BM" alone is too weak a mark: the size of the header that follows must be
// one of the known ones.
bool looksLikeBmp(const uint8_t* data, size_t size) {
    if (!startsWith(data, size, "BM", 2) || size < 18) return false;
    const uint32_t header = uint32_t(data[14]) | uint32_t(data[15]) << 8 | uint32_t(data[16]) << 16 |
                            uint32_t(data[17]) << 24;
    for (uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
        if (header == known) return true;
    return false;
}

// The manufacturer byte, a known version, run-length or no encoding, a
// known depth, the reserved byte 0 and one to four planes.
bool looksLikePcx(const uint8_t* data, size_t size) {
    if (size < 128 || data[0] != 0x0A || data[64] != 0) return false;
    const uint8_t version = data[1], encoding = data[2], bits = data[3], planes = data[65];
    const bool knownVersion = version == 0 || version == 2 || version == 3 || version == 4 || version == 5;
    const bool knownBits = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    return knownVersion && encoding <= 1 && knownBits && planes >= 1 && planes <= 4;
}

bool looksLikeHeif(const uint8_t* data, size_t size) {
    return hasBrand(data, size, {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "miaf"});
}

bool looksLikeAvif(const uint8_t* data, size_t size) { return hasBrand(data, size, {"avif", "avis"}); }

bool looksLikeWebp(const uint8_t* data, size_t size) {
    return size >= 16 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool looksLikeJxl(const uint8_t* data, size_t size) {
    return startsWith(data, size, "\xFF\x0A", 2) ||
           startsWith(data, size, "\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A", 12);
}

}  // namespace pix
