#pragma once
// SHA-256 of a byte block, as 64 lowercase hex digits (for the golden-image table).
#include <cstddef>
#include <cstdint>
#include <string>

namespace rastertest {

std::string sha256Hex(const void* data, size_t size);

}  // namespace rastertest
