// sin and cos of an Ext80, from integer operations: the argument is reduced by 256 bits of
// 2/pi and the series summed in 128-bit fixed point, so the result is the exact value rounded
// once to 64 bits unless that value lies within about 2^-120 of a rounding boundary. glibc's
// sinl and cosl (what x86-64's `long double` formulas call) are correct to within an ulp, not
// always correctly rounded: where they must agree, equality is shown by testing every input
// (tests/base/ext80_test.cpp), not promised here.
//
// Arguments of magnitude 2^63 and above would need more bits of 2/pi; they give the default NaN.
#pragma once

#include "base/ext80.h"

namespace base::x87 {

namespace trig_detail {

using x87::u128;

// 2/pi to 256 bits after the point, most significant word first; pi/2 in 128 bits with the
// point after the top bit. Both from Machin's formula in exact integer arithmetic.
constexpr uint64_t kTwoOverPi[4] = {0xA2F9836E4E441529ull, 0xFC2757D1F534DDC0ull,
                                    0xDB6295993C439041ull, 0xFE5163ABDEBBC561ull};
constexpr u128 kHalfPi = (static_cast<u128>(0xC90FDAA22168C234ull) << 64) | 0xC4C6628B80DC1CD1ull;
constexpr u128 kOne = static_cast<u128>(1) << 127;  // 1 in the series' fixed point

// a * b with both and the result scaled by 2^127.
inline u128 mulFixed(u128 a, u128 b) { return detail::mulHigh(a, b) << 1; }

// A reduced argument: r = value * 2^scale, |r| <= pi/4, with the quadrant count k (mod 4).
struct Reduced {
    bool negative;
    u128 value;
    int32_t scale;
    unsigned quadrant;
};

// |x| = m * 2^(e - 63), nonzero, below 2^63.
inline Reduced reduce(uint64_t m, int32_t e) {
    // Below pi/4 (0.C90F... * 2^0): no reduction.
    if (e < -1 || (e == -1 && m < 0xC90FDAA22168C234ull)) {
        return {false, static_cast<u128>(m) << 64, e - 127, 0};
    }
    // q = |x| * 2/pi = (m * T) * 2^(e - 63 - 256) with T the 256-bit fraction of 2/pi. The
    // product's five words, least significant first.
    uint64_t p[5] = {};
    for (int i = 0; i < 4; ++i) {
        const u128 part = static_cast<u128>(m) * kTwoOverPi[3 - i];
        u128 sum = static_cast<u128>(p[i]) + static_cast<uint64_t>(part);
        p[i] = static_cast<uint64_t>(sum);
        p[i + 1] = static_cast<uint64_t>((part >> 64) + (sum >> 64));
    }
    // The point lies `point` bits up (257..320): the integer part above it, 192 fraction bits
    // below it.
    const int point = 256 - (e - 63);
    auto bitsAt = [&p](int low) {  // the 64 bits from bit `low` up (zeros past the top)
        const int word = low >> 6, shift = low & 63;
        const uint64_t lower = word < 5 ? p[word] : 0;
        const uint64_t upper = word + 1 < 5 ? p[word + 1] : 0;
        return shift == 0 ? lower : (lower >> shift) | (upper << (64 - shift));
    };
    unsigned quadrant = static_cast<unsigned>(bitsAt(point)) & 3;
    uint64_t f2 = bitsAt(point - 64), f1 = bitsAt(point - 128), f0 = bitsAt(point - 192);
    // To the nearest quarter turn: a fraction of a half or more counts from the next one.
    bool negative = false;
    if (f2 >> 63) {
        ++quadrant;
        negative = true;
        // 2^192 - f: negate the three words.
        f0 = ~f0;
        f1 = ~f1;
        f2 = ~f2;
        if (++f0 == 0 && ++f1 == 0) ++f2;
    }
    // Normalise the fraction (f2 f1 f0) * 2^-192: shifted up by lz, its top 128 bits give
    // fraction = top * 2^(-128 - lz). It is never 0: pi/2 is irrational.
    const int lz = f2 ? detail::clz64(f2) : f1 ? 64 + detail::clz64(f1) : 128 + detail::clz64(f0 | 1);
    for (int n = lz; n > 0;) {
        const int step = n < 64 ? n : 63;
        f2 = (f2 << step) | (f1 >> (64 - step));
        f1 = (f1 << step) | (f0 >> (64 - step));
        f0 <<= step;
        n -= step;
    }
    const u128 top = (static_cast<u128>(f2) << 64) | f1;
    // r = fraction * pi/2 = top * (pi/2 * 2^127) * 2^(-255 - lz) = mulHigh(...) * 2^(-127 - lz)
    return {negative, detail::mulHigh(top, kHalfPi), -127 - lz, quadrant & 3};
}

// sin(r) / r and cos(r) for z = r^2, in fixed point (2^127 = 1), by Horner's rule from the
// 17th term (below 2^-130 for |r| <= pi/4).
inline u128 sinOverR(u128 z) {
    u128 t = kOne;
    for (uint32_t k = 17; k >= 1; --k) t = kOne - mulFixed(z, t) / ((2 * k) * (2 * k + 1));
    return t;
}
inline u128 cosOf(u128 z) {
    u128 t = kOne;
    for (uint32_t k = 17; k >= 1; --k) t = kOne - mulFixed(z, t) / ((2 * k - 1) * (2 * k));
    return t;
}

// sin (wantCos false) or cos of x.
inline Ext80 sinCos(Ext80 x, bool wantCos) {
    using namespace detail;
    if (isNaN(x)) return quiet(x);
    if (isInf(x)) return defaultNaN();
    if (isZero(x)) return wantCos ? make(false, kBias, kIntegerBit) : x;
    const Unpacked u = unpack(x);
    if (u.exponent >= 63) return defaultNaN();
    const Reduced r = reduce(u.significand, u.exponent);
    // z = r^2 * 2^127 = value^2 * 2^(2 scale + 127) = mulHigh(value, value) * 2^(2 scale + 255);
    // r < 1 makes that a shift to the right.
    const int zShift = -(2 * r.scale + 255);
    const u128 square = mulHigh(r.value, r.value);
    const u128 z = zShift >= 128 ? 0 : zShift >= 0 ? square >> zShift : square << -zShift;
    // Which function of r, and its sign: sin x = sin r, cos r, -sin r, -cos r by quadrant.
    const unsigned quadrant = (r.quadrant + (wantCos ? 1 : 0)) & 3;
    const bool useCos = (quadrant & 1) != 0;
    bool negative = (quadrant & 2) != 0;
    if (!useCos && r.negative) negative = !negative;   // sin(-r) = -sin r
    if (!wantCos && u.sign) negative = !negative;      // sin(-x) = -sin x; cos is even
    if (useCos) return roundPack128(negative, 0, cosOf(z));  // cos r * 2^127
    // sin r = r * (sin r / r) = value * s * 2^(scale - 127) = mulHigh(value, s) * 2^(scale + 1)
    return roundPack128(negative, r.scale + 128, mulHigh(r.value, sinOverR(z)));
}

}  // namespace trig_detail

inline Ext80 sin(Ext80 x) { return trig_detail::sinCos(x, false); }
inline Ext80 cos(Ext80 x) { return trig_detail::sinCos(x, true); }

}  // namespace base::x87
