// Ext80: the x87 extended-precision format and its arithmetic, computed with integer operations
// only, so that a platform without x87 (WebAssembly, where `long double` is IEEE binary128)
// gets the same bits as x86-64's `long double`.
//
// The format: a 64-bit significand with an explicit integer bit, a 15-bit exponent biased by
// 16383, a sign; memory layout as x87 stores it (ten bytes, little-endian). Arithmetic rounds
// to nearest, ties to even, at 64 bits, as the x87 unit does under Linux's default control
// word (64-bit precision, all exceptions masked): overflow gives infinity, results below the
// normal range are denormalised and rounded once, invalid operations give the x87 default NaN
// (negative, quiet, significand 0xC000000000000000) and a NaN operand is passed on quietened.
// Conversions to integers truncate as GCC's x86-64 code does (fistp with the rounding mode set
// to truncation): out of range or NaN gives the "integer indefinite" value 0x80...0.
//
// Not modelled: pseudo-denormals, unnormals, pseudo-infinities and pseudo-NaNs (no arithmetic
// produces them), the choice between two NaN operands with equal significands, and
// exception flags.
#pragma once

#include <cstdint>
#include <cstring>

namespace base::x87 {

using u128 = unsigned __int128;

struct Ext80 {
    uint64_t significand;   // bit 63: the explicit integer bit
    uint16_t signExponent;  // bit 15: sign; bits 0..14: exponent biased by 16383
};

namespace detail {

constexpr int32_t kBias = 16383;
constexpr uint16_t kExponentMask = 0x7FFF;
constexpr uint64_t kIntegerBit = 0x8000000000000000ull;
constexpr uint64_t kHalf = 0x8000000000000000ull;  // half a unit in the last place, in `lo`
constexpr uint64_t kQuietBit = 0x4000000000000000ull;

inline int clz64(uint64_t v) { return __builtin_clzll(v); }  // v != 0
inline int clz128(u128 v) {
    const auto high = static_cast<uint64_t>(v >> 64);
    return high != 0 ? clz64(high) : 64 + clz64(static_cast<uint64_t>(v));
}

inline Ext80 make(bool sign, uint16_t exponent, uint64_t significand) {
    return {significand, static_cast<uint16_t>((sign ? 0x8000u : 0u) | exponent)};
}
inline Ext80 zero(bool sign) { return make(sign, 0, 0); }
inline Ext80 infinity(bool sign) { return make(sign, kExponentMask, kIntegerBit); }
inline Ext80 defaultNaN() { return make(true, kExponentMask, kIntegerBit | kQuietBit); }

inline bool signOf(Ext80 x) { return (x.signExponent & 0x8000) != 0; }
inline uint16_t exponentOf(Ext80 x) { return x.signExponent & kExponentMask; }
inline bool isNaN(Ext80 x) { return exponentOf(x) == kExponentMask && (x.significand << 1) != 0; }
inline bool isInf(Ext80 x) { return exponentOf(x) == kExponentMask && (x.significand << 1) == 0; }
inline bool isZero(Ext80 x) { return exponentOf(x) == 0 && x.significand == 0; }
inline Ext80 quiet(Ext80 x) { return {x.significand | kIntegerBit | kQuietBit, x.signExponent}; }

// The NaN an operation on a NaN passes on, quietened: of two, a quiet one before a signalling
// one, else the one with the larger significand.
inline Ext80 propagateNaN(Ext80 a, Ext80 b) {
    if (!isNaN(a)) return quiet(b);
    if (!isNaN(b)) return quiet(a);
    const bool quietA = (a.significand & kQuietBit) != 0, quietB = (b.significand & kQuietBit) != 0;
    if (quietA != quietB) return quiet(quietA ? a : b);
    return quiet(b.significand > a.significand ? b : a);
}

// A finite nonzero value as sign * significand * 2^(exponent - 63), significand normalised
// (bit 63 set) even for a denormal, whose exponent then lies below the format's range.
struct Unpacked {
    bool sign;
    int32_t exponent;
    uint64_t significand;
};

inline Unpacked unpack(Ext80 x) {
    const int32_t biased = exponentOf(x);
    if (biased == 0) {  // denormal: the exponent of the smallest normal, shifted
        const int shift = clz64(x.significand);
        return {signOf(x), 1 - kBias - shift, x.significand << shift};
    }
    return {signOf(x), biased - kBias, x.significand};
}

// Rounds sign * (hi + lo / 2^64) * 2^(exponent - 63) to the format, nearest-even. hi has bit
// 63 set; lo holds the bits below hi, any further nonzero bits ORed into its bit 0.
inline Ext80 roundPack(bool sign, int32_t exponent, uint64_t hi, uint64_t lo) {
    int32_t biased = exponent + kBias;
    if (biased <= 0) {
        // Below the normal range: denormalise first, so that rounding happens once.
        const int shift = 1 - biased;
        if (shift >= 128) {
            lo = 1;  // only a sticky bit is left
            hi = 0;
        } else if (shift >= 64) {
            const bool sticky = lo != 0 || (shift > 64 && (hi << (128 - shift)) != 0);
            lo = (shift == 64 ? hi : hi >> (shift - 64)) | (sticky ? 1 : 0);
            hi = 0;
        } else {
            const bool sticky = (lo << (64 - shift)) != 0;
            lo = (lo >> shift) | (hi << (64 - shift)) | (sticky ? 1 : 0);
            hi >>= shift;
        }
        if (lo > kHalf || (lo == kHalf && (hi & 1))) ++hi;
        // Rounding up into bit 63 makes it the smallest normal number.
        return make(sign, (hi & kIntegerBit) ? 1 : 0, hi);
    }
    if (lo > kHalf || (lo == kHalf && (hi & 1))) {
        if (++hi == 0) {
            hi = kIntegerBit;
            ++biased;
        }
    }
    if (biased >= kExponentMask) return infinity(sign);
    return make(sign, static_cast<uint16_t>(biased), hi);
}

// Rounds sign * (value of the 128-bit m) * 2^(exponent - 127), m != 0.
inline Ext80 roundPack128(bool sign, int32_t exponent, u128 m) {
    const int shift = clz128(m);
    m <<= shift;
    return roundPack(sign, exponent - shift, static_cast<uint64_t>(m >> 64), static_cast<uint64_t>(m));
}

inline Ext80 addMagnitudes(Ext80 a, Ext80 b, bool negateB) {
    const bool signB = signOf(b) != negateB;
    if (isNaN(a) || isNaN(b)) return propagateNaN(a, b);
    if (isInf(a)) return (isInf(b) && signOf(a) != signB) ? defaultNaN() : a;
    if (isInf(b)) return infinity(signB);
    if (isZero(a) && isZero(b)) return zero(signOf(a) && signB);
    if (isZero(b)) return a;
    if (isZero(a)) return make(signB, exponentOf(b), b.significand);

    Unpacked x = unpack(a), y = unpack(b);
    y.sign = signB;
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
        const Unpacked t = x;
        x = y;
        y = t;
    }
    // 62 bits below each significand: with the sticky bit, enough for any cancellation.
    const u128 big = static_cast<u128>(x.significand) << 62;
    u128 small = static_cast<u128>(y.significand) << 62;
    const int32_t distance = x.exponent - y.exponent;
    if (distance >= 127) {
        small = 1;
    } else if (distance > 0) {
        const bool sticky = (small << (128 - distance)) != 0;
        small = (small >> distance) | (sticky ? 1 : 0);
    }
    const u128 sum = x.sign == y.sign ? big + small : big - small;
    if (sum == 0) return zero(false);
    // sum * 2^(x.exponent - 63 - 62) = sum * 2^((x.exponent + 2) - 127)
    return roundPack128(x.sign, x.exponent + 2, sum);
}

// The 256-bit product's upper half of two 128-bit numbers.
inline u128 mulHigh(u128 a, u128 b) {
    const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
    const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
    const u128 p00 = static_cast<u128>(a0) * b0, p01 = static_cast<u128>(a0) * b1;
    const u128 p10 = static_cast<u128>(a1) * b0, p11 = static_cast<u128>(a1) * b1;
    const u128 middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    return p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
}

// floor(sqrt(n)) and the remainder n - root^2, digit by digit.
inline uint64_t isqrt128(u128 n, u128& remainder) {
    u128 root = 0;
    u128 bit = static_cast<u128>(1) << 126;
    while (bit > n) bit >>= 2;
    while (bit != 0) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    remainder = n;
    return static_cast<uint64_t>(root);
}

// Rounds a finite nonzero value to an IEEE binary format with `bits` significand bits
// (hidden bit included) and the given bias; returns the format's bit pattern without sign.
inline uint64_t toBinary(const Unpacked& u, int bits, int32_t bias, int32_t maxBiased) {
    int32_t biased = u.exponent + bias;
    int shift = 64 - bits;
    if (biased <= 0) shift += 1 - biased;  // a subnormal keeps fewer bits
    uint64_t kept = 0, rest = 0;           // rest: the dropped bits as a fraction of 2^64
    bool sticky = false;
    if (shift >= 128) {
        sticky = true;
    } else if (shift >= 64) {
        rest = shift == 64 ? u.significand : u.significand >> (shift - 64);
        sticky = shift > 64 && (u.significand << (128 - shift)) != 0;
    } else {
        kept = u.significand >> shift;
        rest = u.significand << (64 - shift);
    }
    if (rest > kHalf || (rest == kHalf && (sticky || (kept & 1)))) ++kept;
    if (biased <= 0) return kept;  // carrying into the exponent field makes the smallest normal
    if (kept >> bits) {            // rounded up to the next power of two
        kept >>= 1;
        ++biased;
    }
    if (biased > maxBiased) return static_cast<uint64_t>(maxBiased + 1) << (bits - 1);
    return (static_cast<uint64_t>(biased) << (bits - 1)) | (kept & ((uint64_t(1) << (bits - 1)) - 1));
}

inline Ext80 fromBinary(uint64_t bits, int mantissaBits, int exponentBits, int32_t bias) {
    const bool sign = (bits >> (mantissaBits + exponentBits)) & 1;
    const int32_t maxExponent = (1 << exponentBits) - 1;
    const int32_t exponent = static_cast<int32_t>(bits >> mantissaBits) & maxExponent;
    const uint64_t fraction = bits & ((uint64_t(1) << mantissaBits) - 1);
    const uint64_t aligned = fraction << (63 - mantissaBits);
    if (exponent == maxExponent) {
        if (fraction == 0) return infinity(sign);
        return make(sign, kExponentMask, kIntegerBit | kQuietBit | aligned);
    }
    if (exponent == 0) {
        if (fraction == 0) return zero(sign);
        const int shift = clz64(aligned);  // subnormal: becomes normal here
        return make(sign, static_cast<uint16_t>(1 - bias + kBias - shift), aligned << shift);
    }
    return make(sign, static_cast<uint16_t>(exponent - bias + kBias), kIntegerBit | aligned);
}

}  // namespace detail

using detail::isNaN;

inline Ext80 add(Ext80 a, Ext80 b) { return detail::addMagnitudes(a, b, false); }
inline Ext80 sub(Ext80 a, Ext80 b) { return detail::addMagnitudes(a, b, true); }
inline Ext80 neg(Ext80 a) { return {a.significand, static_cast<uint16_t>(a.signExponent ^ 0x8000)}; }

inline Ext80 mul(Ext80 a, Ext80 b) {
    using namespace detail;
    const bool sign = signOf(a) != signOf(b);
    if (isNaN(a) || isNaN(b)) return propagateNaN(a, b);
    if (isInf(a) || isInf(b)) return (isZero(a) || isZero(b)) ? defaultNaN() : infinity(sign);
    if (isZero(a) || isZero(b)) return zero(sign);
    const Unpacked x = unpack(a), y = unpack(b);
    // product * 2^(xe - 63 + ye - 63) = product * 2^((xe + ye + 1) - 127)
    return roundPack128(sign, x.exponent + y.exponent + 1,
                        static_cast<u128>(x.significand) * y.significand);
}

inline Ext80 div(Ext80 a, Ext80 b) {
    using namespace detail;
    const bool sign = signOf(a) != signOf(b);
    if (isNaN(a) || isNaN(b)) return propagateNaN(a, b);
    if (isInf(a)) return isInf(b) ? defaultNaN() : infinity(sign);
    if (isInf(b)) return zero(sign);
    if (isZero(b)) return isZero(a) ? defaultNaN() : infinity(sign);
    if (isZero(a)) return zero(sign);
    const Unpacked x = unpack(a), y = unpack(b);
    // 64 quotient bits past the integer part of x / y (which is 0 or 1), then the remainder.
    const u128 numerator = static_cast<u128>(x.significand) << 64;
    const u128 q1 = numerator / y.significand;
    const uint64_t r1 = static_cast<uint64_t>(numerator % y.significand);
    const u128 next = static_cast<u128>(r1) << 64;
    const uint64_t q2 = static_cast<uint64_t>(next / y.significand);
    const bool sticky = next % y.significand != 0;
    // q1 < 2^65: its top bit, 64 more below it and the sticky bit in 128 bits.
    const int top = static_cast<int>(q1 >> 64);  // 1 when x.significand >= y.significand
    const u128 quotient = top ? ((q1 << 63) | (q2 >> 1) | (q2 & 1) | (sticky ? 1 : 0))
                              : ((q1 << 64) | q2 | (sticky ? 1 : 0));
    // quotient = x / y * 2^(128 - top), so x / y * 2^(xe - ye) = quotient * 2^(E - 127) with:
    return roundPack128(sign, x.exponent - y.exponent - 1 + top, quotient);
}

inline Ext80 sqrt(Ext80 a) {
    using namespace detail;
    if (isNaN(a)) return quiet(a);
    if (isZero(a)) return a;
    if (signOf(a)) return defaultNaN();
    if (isInf(a)) return a;
    const Unpacked x = unpack(a);
    // value = s * 2^(e - 63); with k in {63, 64} making e - 63 - k even, n = s * 2^k has a
    // 64-bit root and sqrt(value) = sqrt(n) * 2^((e - 63 - k) / 2).
    const int k = ((x.exponent - 63 - 63) & 1) == 0 ? 63 : 64;
    u128 remainder;
    const uint64_t root = isqrt128(static_cast<u128>(x.significand) << k, remainder);
    // The root is never exactly halfway: (r + 1/2)^2 is no integer. Above half when
    // n > r^2 + r, i.e. remainder > r.
    const uint64_t lo = remainder > root ? kHalf | 1 : (remainder != 0 ? 1 : 0);
    return roundPack(false, 63 + (x.exponent - 63 - k) / 2, root, lo);
}

// std::trunc: the integer part, exactly.
inline Ext80 trunc(Ext80 a) {
    using namespace detail;
    const int32_t biased = exponentOf(a);
    if (biased == kExponentMask) return isNaN(a) ? quiet(a) : a;
    const int32_t exponent = biased - kBias;
    if (exponent >= 63) return a;
    if (exponent < 0) return zero(signOf(a));
    const uint64_t mask = ~uint64_t(0) << (63 - exponent);
    return {a.significand & mask, a.signExponent};
}

// -1, 0, 1 for less, equal, greater; 2 when unordered (a NaN).
inline int compare(Ext80 a, Ext80 b) {
    using namespace detail;
    if (isNaN(a) || isNaN(b)) return 2;
    if (isZero(a) && isZero(b)) return 0;
    const bool sa = signOf(a), sb = signOf(b);
    if (sa != sb) return sa ? -1 : 1;
    // Same sign: magnitudes order as (exponent, significand); a denormal's exponent is 0.
    const uint16_t ea = exponentOf(a), eb = exponentOf(b);
    int magnitude = 0;
    if (ea != eb) magnitude = ea < eb ? -1 : 1;
    else if (a.significand != b.significand) magnitude = a.significand < b.significand ? -1 : 1;
    return sa ? -magnitude : magnitude;
}

// --- conversions ------------------------------------------------------------------------

inline Ext80 fromUint64(uint64_t v) {
    if (v == 0) return detail::zero(false);
    const int shift = detail::clz64(v);
    return detail::make(false, static_cast<uint16_t>(detail::kBias + 63 - shift), v << shift);
}
inline Ext80 fromInt64(int64_t v) {
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return v < 0 ? neg(fromUint64(magnitude)) : fromUint64(magnitude);
}
inline Ext80 fromDouble(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return detail::fromBinary(bits, 52, 11, 1023);
}
inline Ext80 fromFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return detail::fromBinary(bits, 23, 8, 127);
}

inline double toDouble(Ext80 a) {
    using namespace detail;
    const uint64_t sign = static_cast<uint64_t>(signOf(a)) << 63;
    uint64_t bits;
    if (isNaN(a)) bits = sign | 0x7FF8000000000000ull | ((a.significand << 1) >> 12);
    else if (isInf(a)) bits = sign | 0x7FF0000000000000ull;
    else if (isZero(a)) bits = sign;
    else bits = sign | toBinary(unpack(a), 53, 1023, 2046);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}
inline float toFloat(Ext80 a) {
    using namespace detail;
    const uint32_t sign = static_cast<uint32_t>(signOf(a)) << 31;
    uint32_t bits;
    if (isNaN(a)) bits = sign | 0x7FC00000u | static_cast<uint32_t>((a.significand << 1) >> 41);
    else if (isInf(a)) bits = sign | 0x7F800000u;
    else if (isZero(a)) bits = sign;
    else bits = sign | static_cast<uint32_t>(toBinary(unpack(a), 24, 127, 254));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Truncation to int64_t as fistp stores it: NaN or out of range gives 0x8000000000000000.
inline int64_t toInt64(Ext80 a) {
    using namespace detail;
    constexpr int64_t kIndefinite = INT64_MIN;
    if (exponentOf(a) == kExponentMask) return kIndefinite;
    const int32_t exponent = exponentOf(a) - kBias;
    if (exponent < 0) return 0;
    if (exponent > 63) return kIndefinite;
    const uint64_t magnitude = a.significand >> (63 - exponent);
    if (signOf(a)) return magnitude > (uint64_t(1) << 63) ? kIndefinite : static_cast<int64_t>(0 - magnitude);
    return magnitude >= (uint64_t(1) << 63) ? kIndefinite : static_cast<int64_t>(magnitude);
}
// static_cast<int>: fistp to 32 bits, indefinite 0x80000000.
inline int32_t toInt32(Ext80 a) {
    const int64_t wide = toInt64(a);
    return (wide < INT32_MIN || wide > INT32_MAX) ? INT32_MIN : static_cast<int32_t>(wide);
}
// static_cast<uint64_t> as GCC emits it for x86-64: below 2^63 (or NaN) through int64_t,
// otherwise x - 2^63 through int64_t with bit 63 flipped back.
inline uint64_t toUint64(Ext80 a) {
    const Ext80 two63 = detail::make(false, detail::kBias + 63, detail::kIntegerBit);
    if (compare(a, two63) == -1 || isNaN(a)) return static_cast<uint64_t>(toInt64(a));
    return static_cast<uint64_t>(toInt64(sub(a, two63))) ^ (uint64_t(1) << 63);
}
// static_cast<uint32_t>: the low half of the int64_t conversion.
inline uint32_t toUint32(Ext80 a) { return static_cast<uint32_t>(toInt64(a)); }

// --- operators, so formulas read as they do with long double -----------------------------

inline Ext80 operator+(Ext80 a, Ext80 b) { return add(a, b); }
inline Ext80 operator-(Ext80 a, Ext80 b) { return sub(a, b); }
inline Ext80 operator*(Ext80 a, Ext80 b) { return mul(a, b); }
inline Ext80 operator/(Ext80 a, Ext80 b) { return div(a, b); }
inline Ext80 operator-(Ext80 a) { return neg(a); }
inline bool operator<(Ext80 a, Ext80 b) { return compare(a, b) == -1; }
inline bool operator>(Ext80 a, Ext80 b) { return compare(a, b) == 1; }
inline bool operator<=(Ext80 a, Ext80 b) { const int c = compare(a, b); return c == -1 || c == 0; }
inline bool operator>=(Ext80 a, Ext80 b) { const int c = compare(a, b); return c == 1 || c == 0; }
inline bool operator==(Ext80 a, Ext80 b) { return compare(a, b) == 0; }

}  // namespace base::x87
