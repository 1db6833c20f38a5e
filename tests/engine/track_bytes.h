#pragma once
// In-memory camera and light track keys, written the way the track files store them.
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine_test {

inline void putWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(word >> shift));
}

// A fixed pair as stored: whole part, then fraction; the value is whole + fraction / 65535.
inline void putFixed(std::vector<uint8_t>& out, int32_t whole, int32_t fraction) {
    putWord(out, uint32_t(whole));
    putWord(out, uint32_t(fraction));
}

// The nearest fixed pair to value, both parts carrying its sign.
inline void putFixed(std::vector<uint8_t>& out, double value) {
    const double whole = std::trunc(value);
    putFixed(out, int32_t(whole), int32_t(std::lround((value - whole) * 65535.0)));
}

inline void putFloat(std::vector<uint8_t>& out, float value) {
    putWord(out, std::bit_cast<uint32_t>(value));
}

struct TargetKey {
    double eye[3];
    double target[3];
    double rollDegrees;
};

inline void putKey(std::vector<uint8_t>& out, const TargetKey& key) {
    for (double v : key.eye) putFixed(out, v);
    for (double v : key.target) putFixed(out, v);
    putFixed(out, key.rollDegrees);
    putFixed(out, 12345, 678);  // the unread eighth pair
}

}  // namespace engine_test
