/*
 * Reads a whole file into a byte vector in 64 KB blocks, giving up once more than maxBytes bytes
 * have arrived; the result says whether the open, the size or a read failed.
 */
#include "assets/read_file.h"

#include <cstdio>

namespace assets {

ReadResult readFile(const char* path, size_t maxBytes, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "rb");
    // bytes keeps whatever the caller passed in when the file cannot be opened; it is cleared only
    // after a successful open.
    if (file == nullptr) return ReadResult::NotFound;
    bytes.clear();
    // Grows by blocks instead of trusting a size query, so pipes and devices are bounded too.
    constexpr size_t kBlock = 64 * 1024;
    ReadResult result = ReadResult::Ok;
    for (;;) {
        const size_t used = bytes.size();
        if (used > maxBytes) {
            result = ReadResult::TooLarge;
            break;
        }
        bytes.resize(used + kBlock);
        const size_t got = std::fread(bytes.data() + used, 1, kBlock, file);
        bytes.resize(used + got);
        if (got < kBlock) {
            if (std::ferror(file) != 0)
                result = ReadResult::Unreadable;
            else if (bytes.size() > maxBytes)
                result = ReadResult::TooLarge;
            break;
        }
    }
    std::fclose(file);
    // Swapping with an empty vector leaves bytes empty and frees its storage on any failure.
    if (result != ReadResult::Ok) std::vector<uint8_t>().swap(bytes);
    return result;
}

}  // namespace assets
