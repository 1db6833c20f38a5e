// What the Ext80 test programs share: a repeatable random source, Ext80 wrapped as a number
// type so one formula text serves `long double` and Ext80, and (on x86-64) the bridge to the
// x87 unit's own `long double`.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "base/ext80_trig.h"

namespace x87 = base::x87;

namespace x87test {

// xorshift64*: the same numbers on every platform.
struct Rng {
    uint64_t state;
    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }
    uint64_t below(uint64_t n) { return next() % n; }
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

// Ext80 with the conversions and operators the show's formulas use.
struct Emu {
    x87::Ext80 v;
    Emu(x87::Ext80 x) : v(x) {}
    Emu(int i) : v(x87::fromInt64(i)) {}
    Emu(uint32_t i) : v(x87::fromUint64(i)) {}
    Emu(uint64_t i) : v(x87::fromUint64(i)) {}
    Emu(float f) : v(x87::fromFloat(f)) {}
    Emu(double d) : v(x87::fromDouble(d)) {}
    explicit operator int() const { return x87::toInt32(v); }
    explicit operator uint32_t() const { return x87::toUint32(v); }
    explicit operator uint64_t() const { return x87::toUint64(v); }
    explicit operator float() const { return x87::toFloat(v); }
    explicit operator double() const { return x87::toDouble(v); }
};
inline Emu operator+(Emu a, Emu b) { return a.v + b.v; }
inline Emu operator-(Emu a, Emu b) { return a.v - b.v; }
inline Emu operator*(Emu a, Emu b) { return a.v * b.v; }
inline Emu operator/(Emu a, Emu b) { return a.v / b.v; }
inline Emu operator-(Emu a) { return -a.v; }
inline bool operator<(Emu a, Emu b) { return a.v < b.v; }
inline bool operator>(Emu a, Emu b) { return a.v > b.v; }
inline bool operator>=(Emu a, Emu b) { return a.v >= b.v; }
inline Emu sin(Emu a) { return x87::sin(a.v); }
inline Emu cos(Emu a) { return x87::cos(a.v); }
inline Emu sqrt(Emu a) { return x87::sqrt(a.v); }
inline Emu trunc(Emu a) { return x87::trunc(a.v); }

#if LDBL_MANT_DIG == 64
// The same ten bytes as the x87 unit's `long double`.
inline long double toLongDouble(x87::Ext80 x) {
    long double v = 0;
    std::memcpy(&v, &x.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.signExponent, 2);
    return v;
}
inline x87::Ext80 fromLongDouble(long double v) {
    x87::Ext80 x;
    std::memcpy(&x.significand, &v, 8);
    std::memcpy(&x.signExponent, reinterpret_cast<char*>(&v) + 8, 2);
    return x;
}
#endif

}  // namespace x87test
