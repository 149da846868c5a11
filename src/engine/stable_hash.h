#pragma once
// A 64-bit FNV-1a hash, the same on every machine and in every run: for
// names of state files, record headers and sharding.
#include <cstdint>
#include <string>

namespace pix {

uint64_t stableHash(const std::string& text, uint64_t seed = 0xcbf29ce484222325ull);

}  // namespace pix
