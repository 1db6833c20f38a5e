#pragma once
// Readers of the camera (.3pz) and light (.3lz) track files, gzip-compressed or plain.
#include <cstdint>
#include <vector>

namespace assets {

constexpr int kCameraKeyBytes = 64;        // CAMERA_TARGET: eight fixed pairs
constexpr int kMatrixKeyBytes = 56;        // CAMERA_MATRIX: fourteen floats
constexpr int kLightRecordBytes = 48;      // six fixed pairs
constexpr int kLightStagingBytes = 480000;  // room for 10,000 light records

// The keys as stored. keyCount and kind receive the header; a missing or short file gives an
// empty track (and keyCount 0), which the scenes detect.
std::vector<uint8_t> loadCameraTrack(const char* path, uint32_t& keyCount, uint8_t& kind);
std::vector<uint8_t> loadLightTrack(const char* path, uint32_t& keyCount, uint8_t& kind);

// A fixed pair: signed 32-bit whole part, signed 32-bit fraction; value whole + fraction/65535.
double readFixedPair(const uint8_t* bytes);

}  // namespace assets
