/*
 * Decodes little-endian values from stored track bytes by assembling the bytes explicitly, so
 * results do not depend on host byte order.
 */
#include "model/track.h"

#include <bit>

namespace model {

uint32_t readU32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

double readFixedPair(const uint8_t* bytes) {
    const auto whole = static_cast<int32_t>(readU32(bytes));
    const auto fraction = static_cast<int32_t>(readU32(bytes + 4));
    // Example: whole 2 and fraction 32767 give 2 + 32767/65535, about 2.499992.
    return static_cast<double>(whole) + static_cast<double>(fraction) / 65535.0;
}

float readFloat(const uint8_t* bytes) {
    return std::bit_cast<float>(readU32(bytes));
}

}  // namespace model
