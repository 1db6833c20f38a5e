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

#include "base/extended.h"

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
    uint64_t below(uint64_t n) { return next() % n; }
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

// --- Operands where rounding and the format's corners are hard to hit at random -------------

// Significands that make rounding hard: random, sparse, cut short as a double's or a float's
// would be, runs of ones, and exact halves at a random cut.
uint64_t hardSignificand(Rng& rng) {
    const uint64_t top = 0x8000000000000000ull;
    const uint64_t r = rng.next();
    switch (rng.below(7)) {
        case 0:
            return top | r;
        case 1:
            return top | (uint64_t{1} << rng.below(63)) | (uint64_t{1} << rng.below(63));
        case 2:
            return top | (r & ~uint64_t{0x7FF});
        case 3:
            return top | (r & ~((uint64_t{1} << 40) - 1));
        case 4:
            return top | ((uint64_t{1} << rng.below(64)) - 1);
        case 5:
            return ~uint64_t{0} << rng.below(64);
        default: {
            const int cut = 1 + static_cast<int>(rng.below(63));
            const uint64_t below = (uint64_t{1} << cut) - 1;
            return top | (r & ~below) | (uint64_t{1} << (cut - 1)) | (rng.below(4) == 0 ? 1 : 0);
        }
    }
}

// Encodings where results turn, signalling NaNs and denormals among them, which no long
// double literal spells.
constexpr Ext80 kSpecials[] = {
    {0, 0x0000},
    {0, 0x8000},  // zeros
    {0x8000000000000000ull, 0x7FFF},
    {0x8000000000000000ull, 0xFFFF},  // infinities
    {0xC000000000000000ull, 0x7FFF},
    {0xC000000000000001ull, 0xFFFF},  // quiet NaNs
    {0xA000000000000000ull, 0x7FFF},  // signalling NaN
    {0xFFFFFFFFFFFFFFFFull, 0x7FFE},
    {0xFFFFFFFFFFFFFFFFull, 0xFFFE},  // largest
    {0x8000000000000000ull, 0x0001},
    {0x8000000000000000ull, 0x8001},  // smallest normal
    {0x0000000000000001ull, 0x0000},
    {0x7FFFFFFFFFFFFFFFull, 0x8000},  // denormals
    {0x8000000000000000ull, 0x3FFF},
    {0x8000000000000000ull, 0xBFFF},  // +-1
    {0x8000000000000000ull, 0x403E},
    {0xFFFFFFFFFFFFFFFFull, 0x403E},  // 2^63, 2^64 - 1
    {0x8000000000000000ull, 0x401E},
    {0x8000000000000000ull, 0xC01E},  // +-2^31
    {0xC000000000000000ull, 0x3FFE},
    {0xC000000000000000ull, 0xBFFE},  // +-0.75
};

// One in 16 a special encoding; exponents mostly near 1.0 (or near `nearExponent`, the other
// operand's, so that the two overlap), then anywhere, at the ends of the range, or denormal.
Ext80 hardOperand(Rng& rng, int nearExponent = -1) {
    if (rng.below(16) == 0) return kSpecials[rng.below(std::size(kSpecials))];
    const bool sign = rng.below(2);
    uint64_t significand = hardSignificand(rng);
    int32_t exponent;
    if (nearExponent > 0 && rng.below(2)) {
        // Exponent 0 with the integer bit set is no x87 number.
        exponent = std::max(1, nearExponent + static_cast<int32_t>(rng.below(141)) - 70);
    } else {
        switch (rng.below(5)) {
            case 0:
            case 1:
                exponent = 16383 + static_cast<int32_t>(rng.below(141)) - 70;
                break;
            case 2:
                exponent = 1 + static_cast<int32_t>(rng.below(32766));
                break;
            case 3:
                exponent = rng.below(2) ? 1 + static_cast<int32_t>(rng.below(80))
                                        : 32766 - static_cast<int32_t>(rng.below(80));
                break;
            default:
                exponent = 0;
                significand >>= 1 + rng.below(63);
        }
    }
    return {significand, static_cast<uint16_t>((sign ? 0x8000 : 0) | std::min(exponent, 32766))};
}

// An operand for a conversion: its exponent (unbiased) in [low, high], where the target's
// range or rounding turns.
Ext80 hardAround(Rng& rng, int32_t low, int32_t high) {
    if (rng.below(16) == 0) return kSpecials[rng.below(std::size(kSpecials))];
    const int32_t exponent = 16383 + low + static_cast<int32_t>(rng.below(high - low + 1));
    return {hardSignificand(rng),
            static_cast<uint16_t>((rng.below(2) ? 0x8000 : 0) | static_cast<uint16_t>(exponent))};
}

// A result as the ten bytes (or fewer) of its type.
struct Bits {
    uint8_t bytes[10] = {};
    bool operator==(const Bits&) const = default;
};
template <typename T>
Bits bitsOf(T value) {
    static_assert(sizeof(T) <= 8);
    Bits bits;
    std::memcpy(bits.bytes, &value, sizeof(T));
    return bits;
}
Bits bitsOf(Ext80 x) {
    Bits bits;
    std::memcpy(bits.bytes, &x.significand, 8);
    std::memcpy(bits.bytes + 8, &x.signExponent, 2);
    return bits;
}
template <typename T>
T rawAs(Ext80 x) {
    T value;
    std::memcpy(&value, &x.significand, sizeof(T));
    return value;
}

// An operation: how its operands are drawn (a "from" conversion takes the raw bits of its
// source type in the significand) and its result on the x87 unit and by Ext80.
struct HardOperation {
    const char* name;
    Ext80 (*first)(Rng&);
    bool binary;
    Bits (*x87)(Ext80 a, Ext80 b);
    Bits (*ext80)(Ext80 a, Ext80 b);
};

Ext80 anyOperand(Rng& rng) {
    return hardOperand(rng);
}
Ext80 randomBits(Rng& rng) {
    // Some double and float subnormals and zeros, some infinities and NaNs.
    uint64_t bits = rng.next();
    if (rng.below(4) == 0) bits &= 0x800FFFFF807FFFFFull;
    if (rng.below(8) == 0) bits |= 0x7FF0000000000000ull | 0x7F800000ull;
    return {bits, 0};
}
// Around the integers' range, where truncation and the conversions' overflow turn.
Ext80 integerRange(Rng& rng) {
    return hardAround(rng, -3, 66);
}
Ext80 shiftedInteger(Rng& rng) {
    return {rng.next() >> rng.below(64), 0};
}

const HardOperation kHardOperations[] = {
    {"add", anyOperand, true,
     [](Ext80 a, Ext80 b) { return bitsOf(fromLongDouble(toLongDouble(a) + toLongDouble(b))); },
     [](Ext80 a, Ext80 b) { return bitsOf(x87::add(a, b)); }},
    {"sub", anyOperand, true,
     [](Ext80 a, Ext80 b) { return bitsOf(fromLongDouble(toLongDouble(a) - toLongDouble(b))); },
     [](Ext80 a, Ext80 b) { return bitsOf(x87::sub(a, b)); }},
    {"mul", anyOperand, true,
     [](Ext80 a, Ext80 b) { return bitsOf(fromLongDouble(toLongDouble(a) * toLongDouble(b))); },
     [](Ext80 a, Ext80 b) { return bitsOf(x87::mul(a, b)); }},
    {"div", anyOperand, true,
     [](Ext80 a, Ext80 b) { return bitsOf(fromLongDouble(toLongDouble(a) / toLongDouble(b))); },
     [](Ext80 a, Ext80 b) { return bitsOf(x87::div(a, b)); }},
    {"compare", anyOperand, true,
     [](Ext80 a, Ext80 b) {
         const long double x = toLongDouble(a), y = toLongDouble(b);
         return bitsOf(x < y ? -1 : x == y ? 0 : x > y ? 1 : 2);
     },
     [](Ext80 a, Ext80 b) { return bitsOf(x87::compare(a, b)); }},
    {"sqrt", anyOperand, false,
     [](Ext80 a, Ext80) { return bitsOf(fromLongDouble(std::sqrt(toLongDouble(a)))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::sqrt(a)); }},
    {"trunc", integerRange, false,
     [](Ext80 a, Ext80) { return bitsOf(fromLongDouble(std::trunc(toLongDouble(a)))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::trunc(a)); }},
    {"from double", randomBits, false,
     [](Ext80 a, Ext80) { return bitsOf(fromLongDouble(rawAs<double>(a))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::fromDouble(rawAs<double>(a))); }},
    {"from float", randomBits, false,
     [](Ext80 a, Ext80) { return bitsOf(fromLongDouble(rawAs<float>(a))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::fromFloat(rawAs<float>(a))); }},
    {"from int64", shiftedInteger, false,
     [](Ext80 a, Ext80) {
         return bitsOf(fromLongDouble(static_cast<long double>(rawAs<int64_t>(a))));
     },
     [](Ext80 a, Ext80) { return bitsOf(x87::fromInt64(rawAs<int64_t>(a))); }},
    {"from uint64", shiftedInteger, false,
     [](Ext80 a, Ext80) {
         return bitsOf(fromLongDouble(static_cast<long double>(rawAs<uint64_t>(a))));
     },
     [](Ext80 a, Ext80) { return bitsOf(x87::fromUint64(rawAs<uint64_t>(a))); }},
    {"to double",
     [](Rng& rng) {
         return rng.below(2) ? hardAround(rng, -1100, -1000) : hardAround(rng, -1030, 1030);
     },
     false, [](Ext80 a, Ext80) { return bitsOf(static_cast<double>(toLongDouble(a))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::toDouble(a)); }},
    {"to float",
     [](Rng& rng) {
         return rng.below(2) ? hardAround(rng, -160, -120) : hardAround(rng, -130, 130);
     },
     false, [](Ext80 a, Ext80) { return bitsOf(static_cast<float>(toLongDouble(a))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::toFloat(a)); }},
    {"to int64", integerRange, false,
     [](Ext80 a, Ext80) { return bitsOf(static_cast<int64_t>(toLongDouble(a))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::toInt64(a)); }},
    {"to int32", integerRange, false,
     [](Ext80 a, Ext80) { return bitsOf(static_cast<int32_t>(toLongDouble(a))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::toInt32(a)); }},
    {"to uint64", integerRange, false,
     [](Ext80 a, Ext80) { return bitsOf(static_cast<uint64_t>(toLongDouble(a))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::toUint64(a)); }},
    {"to uint32", integerRange, false,
     [](Ext80 a, Ext80) { return bitsOf(static_cast<uint32_t>(toLongDouble(a))); },
     [](Ext80 a, Ext80) { return bitsOf(x87::toUint32(a)); }},
};

// Every operation on every pair of special encodings and on operands drawn where rounding is
// hardest: ties at every bit position, sparse significands, denormal results, NaN payloads.
TEST(Ext80, HardOperandsGiveTheBitsOfTheX87Unit) {
    Rng rng{0x9E3779B97F4A7C15ull};
    for (const HardOperation& op : kHardOperations) {
        SCOPED_TRACE(op.name);
        std::vector<std::pair<Ext80, Ext80>> cases;
        if (op.first == anyOperand) {
            for (const Ext80 a : kSpecials)
                for (const Ext80 b : kSpecials) cases.emplace_back(a, b);
        }
        for (int i = 0; i < 20000; ++i) {
            const Ext80 a = op.first(rng);
            cases.emplace_back(a, op.binary ? hardOperand(rng, a.signExponent & 0x7FFF) : Ext80{});
        }
        int failures = 0;
        for (const auto& [a, b] : cases) {
            if (op.x87(a, b) == op.ext80(a, b) || ++failures > 5) continue;
            ADD_FAILURE() << show(a) << (op.binary ? " and " + show(b) : std::string());
        }
        EXPECT_EQ(failures, 0);
    }
}

// --- Ext80Number, the number type of the browser's build ------------------------------------

// Its conversions in and out, as x86-64 code converts a long double: each constructor and
// each explicit conversion is the x87 one, including out of range.
TEST(Ext80Number, ConvertsAsTheBuiltInLongDouble) {
    using base::Ext80Number;
    const auto same = [](Ext80Number got, long double want) {
        return sameBits(got.v, fromLongDouble(want));
    };
    Rng rng{11};
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = rng.next() >> rng.below(64);
        const int32_t i32 = static_cast<int32_t>(bits);
        const int64_t i64 =
            rng.below(2) ? static_cast<int64_t>(bits) : -static_cast<int64_t>(bits >> 1);
        const double d =
            static_cast<double>(i64) * std::ldexp(1.0, static_cast<int>(rng.below(80)) - 70);
        const float f = static_cast<float>(d);
        EXPECT_TRUE(same(i32, i32)) << i32;
        EXPECT_TRUE(same(static_cast<long>(i64), static_cast<long double>(i64))) << i64;
        EXPECT_TRUE(same(static_cast<long long>(i64), static_cast<long double>(i64))) << i64;
        EXPECT_TRUE(same(static_cast<unsigned>(bits), static_cast<unsigned>(bits))) << bits;
        EXPECT_TRUE(same(static_cast<unsigned long>(bits), static_cast<long double>(bits)));
        EXPECT_TRUE(same(static_cast<unsigned long long>(bits), static_cast<long double>(bits)));
        EXPECT_TRUE(same(f, f)) << f;
        EXPECT_TRUE(same(d, d)) << d;
    }
    for (const long double a : operands()) {
        const Ext80Number x = fromLongDouble(a);
        const double d = static_cast<double>(a);
        const float f = static_cast<float>(a);
        const double gotD = static_cast<double>(x);
        const float gotF = static_cast<float>(x);
        EXPECT_EQ(std::memcmp(&gotD, &d, 8), 0) << show(x.v);
        EXPECT_EQ(std::memcmp(&gotF, &f, 4), 0) << show(x.v);
        if (std::isnan(a)) continue;
        EXPECT_EQ(static_cast<int>(x), static_cast<int>(a)) << show(x.v);
        EXPECT_EQ(static_cast<long long>(x), static_cast<long long>(a)) << show(x.v);
        if (a < 0) continue;
        EXPECT_EQ(static_cast<unsigned>(x), static_cast<unsigned>(a)) << show(x.v);
        EXPECT_EQ(static_cast<unsigned long>(x), static_cast<unsigned long>(a)) << show(x.v);
        EXPECT_EQ(static_cast<unsigned long long>(x), static_cast<unsigned long long>(a))
            << show(x.v);
    }
}

// The drifting flares' and dimmed discs' places and the discs' sizes, as the scene computes
// them, for either number type. sin and cos are correctly rounded in Ext80 and not always in
// the C library, so equal places are not a consequence of equal operations.
template <typename T>
std::vector<int> driftPlaces(uint32_t u) {
    const T kPi = 3.14159265358979323846;
    const auto place = [](T v) { return static_cast<int>(v); };
    std::vector<int> places;
    float s = static_cast<float>(2 * u);
    for (int k = 0; k < 10; ++k) {
        const T angle = 3.14 * static_cast<T>(s);
        const T beat = angle / 560;
        places.insert(
            places.end(),
            {place(base::sin(angle / 350) * 45 + 160), place(base::cos(angle / 440) * 45 + 120),
             place(base::cos(beat) * 80 + 150), place(base::cos(beat) * 50 + 120)});
        s = static_cast<float>(s + 120.0f);
    }
    s = static_cast<float>(4 * u);
    for (int k = 0; k < 12; ++k) {
        const T angle = -(static_cast<T>(s) * kPi);
        const T beat = angle / 160;
        places.insert(
            places.end(),
            {place(base::sin(angle / 150) * 45 + 160), place(base::cos(angle / 140) * 45 + 120),
             place(base::cos(beat) * 80 + 150), place(base::cos(beat) * 50 + 120)});
        s = static_cast<float>(s + 96.0f);
    }
    s = static_cast<float>(u);
    for (int k = 0; k < 7; ++k) {
        const T angle = -(static_cast<T>(s) * kPi);
        const T beat = angle / 160;
        places.insert(places.end(), {place(base::sin(angle / 350) * 100 + 160),
                                     place(base::cos(angle / 240) * 100 + 120)});
        for (int size = 0; size <= 50; ++size)
            places.push_back(place(size + (size >> 1) * base::cos(beat)));
        s = static_cast<float>(s + 96.0f);
    }
    return places;
}

// The scene runs from tick 2980 to 3669; binary128 parts from x87 inside that stretch.
TEST(Ext80Number, EveryDriftPlaceEqualsTheX87One) {
    int failures = 0;
    for (uint32_t u = 2900; u < 3800 && failures < 5; ++u) {
        if (driftPlaces<base::Ext80Number>(u) == driftPlaces<long double>(u)) continue;
        ++failures;
        ADD_FAILURE() << "tick " << u;
    }
}

}  // namespace

#endif
