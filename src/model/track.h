#pragma once
// Camera and light tracks as stored: the keys stay in memory byte for byte as the file holds
// them, and are read where a frame evaluates them.
#include <cstdint>
#include <vector>

namespace model {

using Track = std::vector<uint8_t>;  // the keys or records as stored in the file

constexpr int kCameraKeyBytes = 64;    // CAMERA_TARGET: eight fixed pairs
constexpr int kMatrixKeyBytes = 56;    // CAMERA_MATRIX: fourteen floats
constexpr int kLightRecordBytes = 48;  // six fixed pairs

// A fixed pair: signed 32-bit whole part, signed 32-bit fraction; value whole + fraction/65535.
double readFixedPair(const uint8_t* bytes);
// A stored float: IEEE single, little-endian.
float readFloat(const uint8_t* bytes);
// A stored unsigned 32-bit count, little-endian.
uint32_t readU32(const uint8_t* bytes);

}  // namespace model
