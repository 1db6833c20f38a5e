#pragma once
// Binary file writing for the generator: a little-endian byte builder (for chunked formats,
// with back-patching of sizes) and whole-file writers, plain or gzip-compressed. Files are
// written beside their target and renamed into place when complete. The gzip header carries
// no name and no time stamp, so equal contents give equal files.
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

struct ByteWriter {
    std::vector<uint8_t> bytes;
};

void putU8(ByteWriter& w, uint8_t v);
void putU16(ByteWriter& w, uint16_t v);  // little-endian
void putU32(ByteWriter& w, uint32_t v);  // little-endian
void putI32(ByteWriter& w, int32_t v);
void putF32(ByteWriter& w, float v);  // IEEE 754 single, little-endian
void putBytes(ByteWriter& w, const void* data, size_t size);
// A zero-terminated string.
void putCString(ByteWriter& w, const std::string& text);
// Overwrites 4 bytes at `offset` (e.g. a chunk length known only after its contents).
void patchU32(ByteWriter& w, size_t offset, uint32_t v);

// Prints "<path>: <reason>" to stderr and returns false on failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool writeGzipFile(const std::string& path, const std::vector<uint8_t>& bytes);

// "dir/name" (dir may end in '/' or be empty).
std::string joinPath(const std::string& dir, const std::string& name);

}  // namespace gen
