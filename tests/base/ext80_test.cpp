// Ext80, the extended-precision arithmetic that stands in for the x87 unit where long double is
// another format (base/extended.h), against the x87 unit itself: this test runs where long
// double is the x87 format, so each operation's bits can be compared with the real ones.
#include "base/ext80_trig.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if LDBL_MANT_DIG == 64

namespace {

namespace x87 = base::x87;
using x87::Ext80;

long double toLongDouble(Ext80 x) {
    long double v = 0;
    std::memcpy(&v, &x.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.signExponent, 2);
    return v;
}
Ext80 fromLongDouble(long double v) {
    Ext80 x;
    std::memcpy(&x.significand, &v, 8);
    std::memcpy(&x.signExponent, reinterpret_cast<char*>(&v) + 8, 2);
    return x;
}
bool sameBits(Ext80 a, Ext80 b) {
    return a.significand == b.significand && a.signExponent == b.signExponent;
}
std::string show(Ext80 x) {
    char text[64];
    std::snprintf(text, sizeof text, "%04x:%016llx (%La)", x.signExponent,
                  static_cast<unsigned long long>(x.significand), toLongDouble(x));
    return text;
}

// xorshift64*: the same operands on every run.
struct Rng {
    uint64_t state;
    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }
};

// Values where rounding, range and special cases turn: zeros, the smallest and largest of
// each kind, denormals, halves that tie, infinities and NaNs.
std::vector<long double> edgeValues() {
    return {0.0L,
            -0.0L,
            1.0L,
            -1.0L,
            0.5L,
            3.0L,
            1.0L / 3.0L,
            LDBL_MIN,
            -LDBL_MIN,
            LDBL_TRUE_MIN,
            LDBL_MAX,
            -LDBL_MAX,
            0x1p63L,
            0x1p64L - 1,
            -0x1p63L,
            0x1p31L,
            1.5L + 0x1p-63L,
            160.0L,
            HUGE_VALL,
            -HUGE_VALL,
            __builtin_nanl("")};
}

// Random operands: random significands with exponents near 1, anywhere, or at the ends.
long double randomValue(Rng& rng) {
    const uint64_t significand = rng.next() | 0x8000000000000000ull;
    const uint64_t pick = rng.next();
    uint16_t exponent;
    switch (pick % 3) {
        case 0:
            exponent = static_cast<uint16_t>(16383 - 40 + (pick >> 8) % 80);
            break;
        case 1:
            exponent = static_cast<uint16_t>(1 + (pick >> 8) % 32765);
            break;
        default:
            exponent = static_cast<uint16_t>((pick >> 8) % 2 ? 1 + (pick >> 9) % 64
                                                             : 32766 - (pick >> 9) % 64);
    }
    Ext80 x{significand, static_cast<uint16_t>(exponent | ((pick >> 20) & 1) << 15)};
    return toLongDouble(x);
}

std::vector<long double> operands() {
    std::vector<long double> values = edgeValues();
    Rng rng{0x5EED5EEDull};
    for (int i = 0; i < 3000; ++i) values.push_back(randomValue(rng));
    return values;
}

struct BinaryCase {
    const char* name;
    Ext80 (*emulated)(Ext80, Ext80);
    long double (*real)(long double, long double);
};
const BinaryCase kBinaryCases[] = {
    {"add", x87::add, [](long double a, long double b) { return a + b; }},
    {"sub", x87::sub, [](long double a, long double b) { return a - b; }},
    {"mul", x87::mul, [](long double a, long double b) { return a * b; }},
    {"div", x87::div, [](long double a, long double b) { return a / b; }},
};

TEST(Ext80, ArithmeticGivesTheBitsOfTheX87Unit) {
    const std::vector<long double> values = operands();
    Rng rng{42};
    for (const BinaryCase& op : kBinaryCases) {
        SCOPED_TRACE(op.name);
        int failures = 0;
        // Every pair of edge values, and random pairs among all.
        const size_t edges = edgeValues().size();
        for (size_t n = 0; n < edges * edges + 200000 && failures < 5; ++n) {
            const long double a =
                n < edges * edges ? values[n / edges] : values[rng.next() % values.size()];
            const long double b =
                n < edges * edges ? values[n % edges] : values[rng.next() % values.size()];
            const Ext80 want = fromLongDouble(op.real(a, b));
            const Ext80 got = op.emulated(fromLongDouble(a), fromLongDouble(b));
            if (sameBits(want, got)) continue;
            ++failures;
            ADD_FAILURE() << show(fromLongDouble(a)) << " " << op.name << " "
                          << show(fromLongDouble(b)) << ": " << show(got) << ", x87 " << show(want);
        }
    }
}

TEST(Ext80, SquareRootTruncationAndComparisonsAgree) {
    const std::vector<long double> values = operands();
    for (const long double a : values) {
        const Ext80 x = fromLongDouble(a);
        EXPECT_TRUE(sameBits(x87::sqrt(x), fromLongDouble(std::sqrt(a)))) << "sqrt " << show(x);
        EXPECT_TRUE(sameBits(x87::trunc(x), fromLongDouble(std::trunc(a)))) << "trunc " << show(x);
        for (const long double b : edgeValues()) {
            const Ext80 y = fromLongDouble(b);
            EXPECT_EQ(x87::operator<(x, y), a < b) << show(x) << " < " << show(y);
            EXPECT_EQ(x87::operator>=(x, y), a >= b) << show(x) << " >= " << show(y);
            EXPECT_EQ(x87::operator==(x, y), a == b) << show(x) << " == " << show(y);
        }
    }
}

// The conversions as GCC's x86-64 code does them, out-of-range values included.
TEST(Ext80, ConversionsAgree) {
    const std::vector<long double> values = operands();
    Rng rng{7};
    for (const long double a : values) {
        const Ext80 x = fromLongDouble(a);
        const double d = static_cast<double>(a);
        const float f = static_cast<float>(a);
        const double gotD = x87::toDouble(x);
        const float gotF = x87::toFloat(x);
        EXPECT_EQ(std::memcmp(&d, &gotD, 8), 0) << "to double " << show(x);
        EXPECT_EQ(std::memcmp(&f, &gotF, 4), 0) << "to float " << show(x);
        if (std::isnan(a)) continue;
        EXPECT_EQ(x87::toInt64(x), static_cast<int64_t>(a)) << "to int64 " << show(x);
        EXPECT_EQ(x87::toInt32(x), static_cast<int32_t>(a)) << "to int32 " << show(x);
        if (a >= 0) {
            EXPECT_EQ(x87::toUint64(x), static_cast<uint64_t>(a)) << "to uint64 " << show(x);
            EXPECT_EQ(x87::toUint32(x), static_cast<uint32_t>(a)) << "to uint32 " << show(x);
        }
    }
    for (int i = 0; i < 100000; ++i) {
        const uint64_t bits = rng.next();
        double d;
        float f;
        std::memcpy(&d, &bits, 8);
        std::memcpy(&f, &bits, 4);
        const int64_t n = static_cast<int64_t>(rng.next()) >> (rng.next() % 64);
        EXPECT_TRUE(sameBits(x87::fromDouble(d), fromLongDouble(d))) << "from double " << d;
        EXPECT_TRUE(sameBits(x87::fromFloat(f), fromLongDouble(f))) << "from float " << f;
        EXPECT_TRUE(sameBits(x87::fromInt64(n), fromLongDouble(static_cast<long double>(n))))
            << "from int64 " << n;
        EXPECT_TRUE(sameBits(x87::fromUint64(bits), fromLongDouble(static_cast<long double>(bits))))
            << "from uint64 " << bits;
    }
}

// sin and cos are correctly rounded where glibc's sinl and cosl are sometimes an ulp off, so
// their bits may differ; what the show keeps of them must not. The drifting flares' places
// and disc sizes, over the scene's ticks and well beyond, as the scene computes them.
TEST(Ext80, FlarePlacesFromSinAndCosEqualTheX87Ones) {
    const long double kPi = 3.14159265358979323846;
    const Ext80 pi = fromLongDouble(kPi);
    const auto place = [](Ext80 v) { return x87::toInt32(v); };
    const auto d = [](double v) { return x87::fromDouble(v); };
    int failures = 0;
    for (uint32_t u = 2000; u < 8000 && failures < 5; ++u) {
        const float s = static_cast<float>(4 * u);
        const long double angle = -(static_cast<long double>(s) * kPi);
        const long double beat = angle / 160;
        const Ext80 eAngle = x87::neg(x87::mul(x87::fromFloat(s), pi));
        const Ext80 eBeat = x87::div(eAngle, d(160));
        const int want[4] = {static_cast<int>(std::sin(angle / 150) * 45 + 160),
                             static_cast<int>(std::cos(angle / 140) * 45 + 120),
                             static_cast<int>(std::cos(beat) * 80 + 150),
                             static_cast<int>(25 + 12 * std::cos(beat))};
        const int got[4] = {
            place(x87::add(x87::mul(x87::sin(x87::div(eAngle, d(150))), d(45)), d(160))),
            place(x87::add(x87::mul(x87::cos(x87::div(eAngle, d(140))), d(45)), d(120))),
            place(x87::add(x87::mul(x87::cos(eBeat), d(80)), d(150))),
            place(x87::add(d(25), x87::mul(d(12), x87::cos(eBeat))))};
        for (int k = 0; k < 4; ++k) {
            if (want[k] == got[k]) continue;
            ++failures;
            ADD_FAILURE() << "tick " << u << " value " << k << ": " << got[k] << ", x87 "
                          << want[k];
        }
    }
}

}  // namespace

#endif
