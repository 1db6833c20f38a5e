#pragma once
// The picture hash of the program's --trace lines: FNV-1a over the colours of the pixels (their
// unused top byte left out), to match a trace against frames written or drawn.
#include <cstdint>
#include <vector>

namespace fixtures {

inline uint64_t pictureHash(const std::vector<uint32_t>& pixels) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t pixel : pixels) {
        hash ^= pixel & 0x00FFFFFFu;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace fixtures
