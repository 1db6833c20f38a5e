#pragma once
// Extended: the number type of the show's extended-precision steps (the clock's readings, the
// track times and key blends, the flares' places). Their results were fixed by the x87 unit's
// 80-bit arithmetic, and a few of them land where another precision rounds differently (a
// cosine that x87 rounds to exactly 1.0, a quotient exactly halfway between two floats). So
// where `long double` is the x87 format it is used as it is; elsewhere (WebAssembly, where it
// is a 128-bit software float) the same arithmetic is done bit for bit by Ext80 (ext80.h).
//
// The formulas call base::sin, base::cos, base::sqrt and base::trunc, which are the C
// library's long double functions where Extended is long double. Ext80Number, the Ext80 form,
// is built everywhere, so that where long double is the x87 format its results can be held
// against the x87 unit's.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "base/ext80_trig.h"

namespace base {

// Ext80 with the conversions of the built-in type: implicit from every arithmetic type,
// explicit to them, each as x86-64 code converts a long double.
struct Ext80Number {
    x87::Ext80 v;

    Ext80Number() : v(x87::fromUint64(0)) {}
    Ext80Number(x87::Ext80 x) : v(x) {}
    Ext80Number(int i) : v(x87::fromInt64(i)) {}
    Ext80Number(long i) : v(x87::fromInt64(i)) {}
    Ext80Number(long long i) : v(x87::fromInt64(i)) {}
    Ext80Number(unsigned i) : v(x87::fromUint64(i)) {}
    Ext80Number(unsigned long i) : v(x87::fromUint64(i)) {}
    Ext80Number(unsigned long long i) : v(x87::fromUint64(i)) {}
    Ext80Number(float f) : v(x87::fromFloat(f)) {}
    Ext80Number(double d) : v(x87::fromDouble(d)) {}

    explicit operator int() const { return x87::toInt32(v); }
    explicit operator long long() const { return x87::toInt64(v); }
    explicit operator unsigned() const { return x87::toUint32(v); }
    // size_t: the 64-bit conversion of x86-64, cut to this platform's width.
    explicit operator unsigned long() const { return static_cast<unsigned long>(x87::toUint64(v)); }
    explicit operator unsigned long long() const { return x87::toUint64(v); }
    explicit operator float() const { return x87::toFloat(v); }
    explicit operator double() const { return x87::toDouble(v); }
};

inline Ext80Number operator+(Ext80Number a, Ext80Number b) {
    return a.v + b.v;
}
inline Ext80Number operator-(Ext80Number a, Ext80Number b) {
    return a.v - b.v;
}
inline Ext80Number operator*(Ext80Number a, Ext80Number b) {
    return a.v * b.v;
}
inline Ext80Number operator/(Ext80Number a, Ext80Number b) {
    return a.v / b.v;
}
inline Ext80Number operator-(Ext80Number a) {
    return -a.v;
}
inline bool operator<(Ext80Number a, Ext80Number b) {
    return a.v < b.v;
}
inline bool operator>(Ext80Number a, Ext80Number b) {
    return a.v > b.v;
}
inline bool operator<=(Ext80Number a, Ext80Number b) {
    return a.v <= b.v;
}
inline bool operator>=(Ext80Number a, Ext80Number b) {
    return a.v >= b.v;
}
inline bool operator==(Ext80Number a, Ext80Number b) {
    return a.v == b.v;
}

inline Ext80Number sin(Ext80Number x) {
    return x87::sin(x.v);
}
inline Ext80Number cos(Ext80Number x) {
    return x87::cos(x.v);
}
inline Ext80Number sqrt(Ext80Number x) {
    return x87::sqrt(x.v);
}
inline Ext80Number trunc(Ext80Number x) {
    return x87::trunc(x.v);
}

#if LDBL_MANT_DIG == 64

using Extended = long double;

inline Extended sin(Extended x) {
    return std::sin(x);
}
inline Extended cos(Extended x) {
    return std::cos(x);
}
inline Extended sqrt(Extended x) {
    return std::sqrt(x);
}
inline Extended trunc(Extended x) {
    return std::trunc(x);
}

#else

using Extended = Ext80Number;

#endif

}  // namespace base
