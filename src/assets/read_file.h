#pragma once
// Whole-file reads for the loaders that work on a copy of the file in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace assets {

enum class ReadResult { Ok, NotFound, TooLarge, Unreadable };

// Reads the whole file into bytes. A file longer than maxBytes is not read (TooLarge), so that
// no file can make a loader allocate without bound.
ReadResult readFile(const char* path, size_t maxBytes, std::vector<uint8_t>& bytes);

}  // namespace assets
