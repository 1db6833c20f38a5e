#pragma once
// The program's numbers: its fixed-point formats, and the depth that the transform, the clipper
// and the rasterizers share. Every conversion is a constexpr inline function, so an inner loop
// that names one compiles to the shift or mask it stands for.
#include <cstdint>

namespace base {

// --- 16.16 ------------------------------------------------------------------------------------
// Signed 32-bit words with 16 fraction bits, 1.0 = 0x10000: screen positions, light channels,
// the depth value and every step the rasterizers take along an edge or a row.
constexpr int kFix16Shift = 16;
constexpr int32_t kFix16One = int32_t{1} << kFix16Shift;
// The fraction bits; as a value, the largest fraction, one step below 1.0.
constexpr int32_t kFix16FractionMask = kFix16One - 1;
// Floats strictly between -kFix16Limit and kFix16Limit convert; anything else (NaN too) becomes
// kFix16OutOfRange, the largest whole value the format holds: as a depth value, the nearest.
constexpr float kFix16Limit = 32768.0f;
constexpr int32_t kFix16OutOfRange = 0x7FFF0000;

// Float to 16.16: trunc(v x 65536) inside the limits, otherwise kFix16OutOfRange. Scaling by
// 65536 is exact in float, so the truncation sees the true value.
constexpr int32_t fix16FromFloat(float v) {
    if (v > -kFix16Limit && v < kFix16Limit) {
        return static_cast<int32_t>(v * static_cast<float>(kFix16One));
    }
    return kFix16OutOfRange;
}

// The first whole number at or after a 16.16 value: the first pixel row or column a position
// reaches. The shift is arithmetic, so a position above or left of the view stays negative and
// is clipped, never wrapped to a column far to the right.
constexpr int32_t fix16Ceil(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + uint32_t{kFix16FractionMask}) >>
           kFix16Shift;
}

// 16.16 arithmetic wraps like the 32-bit registers it was designed for: stepping a value past
// the representable range is a wrap, never undefined behaviour.
constexpr int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrapMul(int32_t a, uint32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * n);
}

// --- 8.16 texel coordinates -------------------------------------------------------------------
// A texture is a 256 x 256 plane of bytes, rows of 256. A coordinate across it is 8.16 inside an
// unsigned 32-bit word: 16 fraction bits, the column (or row) in bits 16-23. The bits above only
// ever hold carries, which the mask drops: that is the wrap at 256.
constexpr int kTexelShift = 16;
constexpr uint32_t kTexelMask = 0xFF;
constexpr int kTextureRowShift = 8;  // rows of 256 texels

constexpr uint32_t texelOf(uint32_t coordinate) {
    return (coordinate >> kTexelShift) & kTexelMask;
}
// The plane index of the texel at column u, row v: the row's shift to its place folded into the
// coordinate's own.
constexpr uint32_t texelIndex(uint32_t u, uint32_t v) {
    return ((v >> (kTexelShift - kTextureRowShift)) & (kTexelMask << kTextureRowShift)) |
           texelOf(u);
}

// --- 8.8 --------------------------------------------------------------------------------------
// Unsigned, 8 fraction bits: the steps a flare takes across its picture.
constexpr int kFix8Shift = 8;
constexpr uint32_t kFix8One = uint32_t{1} << kFix8Shift;
constexpr uint32_t kFix8FractionMask = kFix8One - 1;

constexpr uint32_t fix8FromInt(uint32_t n) {
    return n << kFix8Shift;
}
constexpr uint32_t fix8Whole(uint32_t v) {
    return v >> kFix8Shift;
}
constexpr uint32_t fix8Fraction(uint32_t v) {
    return v & kFix8FractionMask;
}

// --- Depth ------------------------------------------------------------------------------------
// The view volume along the camera's axis: a point nearer than the near plane or beyond the far
// plane is cut away (camera z, world units).
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 2048.0f;

// A point's depth is kDepthScale / z: larger is nearer, kDepthScale itself at the near plane.
// The set-ups interpolate it across a triangle as a float; the cells keep it as 16.16, the
// depth value, which runs from 0x7FFF0000 at the near plane down to 32767 x 32 at the far one,
// so 0 (an empty cell) lies behind everything.
constexpr float kDepthScale = 32767.0f;

constexpr float depthAt(float z) {
    return kDepthScale / z;
}
constexpr uint32_t depthValue(float z) {
    return static_cast<uint32_t>(fix16FromFloat(depthAt(z)));
}

}  // namespace base
