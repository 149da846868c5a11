/*
 * Starts from the seed and, for each byte in order, XORs it in and multiplies by the 64-bit FNV
 * prime.
 */
#include "engine/stable_hash.h"

namespace pix {

uint64_t stableHash(const std::string& text, uint64_t seed) {
    uint64_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace pix
