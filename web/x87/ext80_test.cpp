// ext80_test: Ext80 against the real x87 unit, operation by operation, bit for bit.
//
//   ext80_test [--cases N] [--write FILE]   x86-64 only: N random operands per operation (and
//                                           every pair of edge cases) through both; FILE keeps
//                                           the cases with the x87 results
//   ext80_test --check FILE                 any platform: Ext80 must give FILE's results
//   ext80_test --bench                      nanoseconds per operation, Ext80 and long double
//                                           (sin and cos from ext80_trig.h too)
#include "testing.h"

#include <cfloat>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using x87::Ext80;
using x87test::Rng;

namespace {

// Each Op value is the op byte of a case, the index into kOpNames and into Tally's arrays;
// kOpCount bounds them all, and --check refuses a file holding any op at or above it, so the order
// here is part of the case file's meaning.
enum Op : uint8_t {
    kAdd, kSub, kMul, kDiv, kSqrt, kTrunc, kCompare, kFromDouble, kFromFloat, kFromInt64,
    kFromUint64, kToDouble, kToFloat, kToInt64, kToInt32, kToUint64, kToUint32, kOpCount
};
const char* const kOpNames[kOpCount] = {
    "add", "sub", "mul", "div", "sqrt", "trunc", "compare", "from double", "from float",
    "from int64", "from uint64", "to double", "to float", "to int64", "to int32", "to uint64",
    "to uint32"};

// One case: the operation, its operands as raw bits, the expected result as raw bits (an
// Ext80's ten bytes, or an integer, double or float in the low bytes).
struct Case {
    // Only bytes, so the record has no padding: 1 + 10 + 10 + 10 = 31, and case files are raw
    // arrays of these written and read with fwrite and fread.
    uint8_t op;
    uint8_t a[10];
    uint8_t b[10];
    uint8_t result[10];
};
// A case file holds records of exactly this size, back to back with no header.
static_assert(sizeof(Case) == 31);

// An Ext80 travels as ten bytes: the significand in bytes 0-7, then the sign and exponent in bytes
// 8-9, each in the host's byte order.
Ext80 ext(const uint8_t* bytes) {
    Ext80 x;
    std::memcpy(&x.significand, bytes, 8);
    std::memcpy(&x.signExponent, bytes + 8, 2);
    return x;
}
void put(uint8_t* bytes, Ext80 x) {
    std::memcpy(bytes, &x.significand, 8);
    std::memcpy(bytes + 8, &x.signExponent, 2);
}
// All ten bytes are cleared first, so the bytes beyond a narrower result (4 for int32 or float, 8
// for int64 or double) are zero on both sides and the ten-byte comparison in check sees only the
// value.
template <typename T>
void putRaw(uint8_t* bytes, T value) {
    std::memset(bytes, 0, 10);
    std::memcpy(bytes, &value, sizeof(T));
}
template <typename T>
T raw(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// What Ext80 computes for a case, in the case's result form.
void computeExt80(const Case& c, uint8_t* out) {
    // Both operands are decoded for every op; unary operations ignore b, and the from-conversions
    // read c.a's bytes as a double, float or integer instead.
    const Ext80 a = ext(c.a), b = ext(c.b);
    switch (c.op) {
        case kAdd: put(out, a + b); break;
        case kSub: put(out, a - b); break;
        case kMul: put(out, a * b); break;
        case kDiv: put(out, a / b); break;
        case kSqrt: put(out, x87::sqrt(a)); break;
        case kTrunc: put(out, x87::trunc(a)); break;
        // The x87 reference writes -1, 0, 1, or 2 when unordered, so x87::compare must give the
        // same numbers to match bit for bit.
        case kCompare: putRaw<int32_t>(out, x87::compare(a, b)); break;
        case kFromDouble: put(out, x87::fromDouble(raw<double>(c.a))); break;
        case kFromFloat: put(out, x87::fromFloat(raw<float>(c.a))); break;
        case kFromInt64: put(out, x87::fromInt64(raw<int64_t>(c.a))); break;
        case kFromUint64: put(out, x87::fromUint64(raw<uint64_t>(c.a))); break;
        case kToDouble: putRaw(out, x87::toDouble(a)); break;
        case kToFloat: putRaw(out, x87::toFloat(a)); break;
        case kToInt64: putRaw(out, x87::toInt64(a)); break;
        case kToInt32: putRaw(out, x87::toInt32(a)); break;
        case kToUint64: putRaw(out, x87::toUint64(a)); break;
        case kToUint32: putRaw(out, x87::toUint32(a)); break;
        default: std::abort();
    }
}

// Only results that hold a floating value can be NaN; compare and the integer conversions fall to
// false, so any difference in them counts as wrong.
bool resultIsNaN(const Case& c, const uint8_t* result) {
    switch (c.op) {
        case kAdd: case kSub: case kMul: case kDiv: case kSqrt: case kTrunc: case kFromDouble:
        case kFromFloat: return x87::isNaN(ext(result));
        case kToDouble: return std::isnan(raw<double>(result));
        case kToFloat: return std::isnan(raw<float>(result));
        default: return false;
    }
}

struct Tally {
    uint64_t cases[kOpCount] = {};
    uint64_t wrong[kOpCount] = {};
    // These are not counted wrong unless SHOW_NANS is set in the environment, in which case they
    // count in both tallies.
    uint64_t nanPayload[kOpCount] = {};  // both NaN, different bits
    int shown = 0;

    // got starts zeroed, so putRaw's partial writes and put's full ten bytes both compare cleanly
    // against a result made the same way.
    void check(const Case& c, const uint8_t* expected) {
        uint8_t got[10] = {};
        computeExt80(c, got);
        ++cases[c.op];
        if (std::memcmp(got, expected, 10) == 0) return;
        if (resultIsNaN(c, got) && resultIsNaN(c, expected)) {
            ++nanPayload[c.op];
            if (std::getenv("SHOW_NANS") == nullptr) return;
        }
        ++wrong[c.op];
        // Only the first 20 mismatches of the whole run are printed, across all operations;
        // integer and narrow float results are shown as if Ext80, their low bytes as the
        // significand and zero as the exponent.
        if (shown++ < 20) {
            const Ext80 a = ext(c.a), b = ext(c.b), e = ext(expected), g = ext(got);
            std::printf("  %s: a %04x:%016" PRIx64 " b %04x:%016" PRIx64 " expected %04x:%016" PRIx64
                        " got %04x:%016" PRIx64 "\n",
                        kOpNames[c.op], a.signExponent, a.significand, b.signExponent, b.significand,
                        e.signExponent, e.significand, g.signExponent, g.significand);
        }
    }

    // Operations with no cases are left out; the run passes only if every reported operation has
    // zero wrong, whatever the NaN payload counts.
    bool report() const {
        bool ok = true;
        uint64_t total = 0;
        for (int op = 0; op < kOpCount; ++op) {
            if (cases[op] == 0) continue;
            total += cases[op];
            std::printf("%-12s %10" PRIu64 " cases  %" PRIu64 " wrong", kOpNames[op], cases[op], wrong[op]);
            if (nanPayload[op]) std::printf("  (%" PRIu64 " NaNs with another payload)", nanPayload[op]);
            std::printf("\n");
            ok = ok && wrong[op] == 0;
        }
        std::printf("%" PRIu64 " cases, %s\n", total, ok ? "all equal" : "SOME DIFFER");
        return ok;
    }
};

#if LDBL_MANT_DIG == 64
// Significands that make rounding hard: random, sparse, from doubles and floats, runs of ones,
// and exact halves at a random cut.
uint64_t randomSignificand(Rng& rng) {
    // Bit 63 is the explicit integer bit an x87 normal number carries; every choice below sets it
    // except the shifted ones in case 5, where it is set anyway since the shift is below 64.
    const uint64_t top = 0x8000000000000000ull;
    const uint64_t r = rng.next();
    switch (rng.below(7)) {
        case 0: return top | r;
        case 1: return top | (uint64_t(1) << rng.below(63)) | (uint64_t(1) << rng.below(63));
        // With the low 11 bits cleared, 53 significant bits remain, as in a double; case 3 leaves
        // 24, as in a float.
        case 2: return top | (r & ~uint64_t(0x7FF));
        case 3: return top | (r & ~((uint64_t(1) << 40) - 1));
        case 4: return top | ((uint64_t(1) << rng.below(64)) - 1);
        case 5: return ~uint64_t(0) << rng.below(64);
        default: {
            const int cut = 1 + static_cast<int>(rng.below(63));
            const uint64_t below = (uint64_t(1) << cut) - 1;
            // Below the cut, only bit cut-1 is set: an exact half. Example, cut 11: the low eleven
            // bits become 0x400, or 0x401 one time in four, just above the half (for cut 1 the
            // extra bit is the half itself).
            return top | (r & ~below) | (uint64_t(1) << (cut - 1)) | (rng.below(4) == 0 ? 1 : 0);
        }
    }
}

// In signExponent, bit 15 is the sign and the low 15 bits the exponent biased by 0x3FFF; 0x403E is
// 63 above the bias, giving 2^63. The 21 values make 441 edge pairs per operation.
constexpr Ext80 kSpecials[] = {
    {0, 0x0000}, {0, 0x8000},                                          // zeros
    {0x8000000000000000ull, 0x7FFF}, {0x8000000000000000ull, 0xFFFF},  // infinities
    {0xC000000000000000ull, 0x7FFF}, {0xC000000000000001ull, 0xFFFF},  // quiet NaNs
    {0xA000000000000000ull, 0x7FFF},                                   // signalling NaN
    {0xFFFFFFFFFFFFFFFFull, 0x7FFE}, {0xFFFFFFFFFFFFFFFFull, 0xFFFE},  // largest
    {0x8000000000000000ull, 0x0001}, {0x8000000000000000ull, 0x8001},  // smallest normal
    {0x0000000000000001ull, 0x0000}, {0x7FFFFFFFFFFFFFFFull, 0x8000},  // denormals
    {0x8000000000000000ull, 0x3FFF}, {0x8000000000000000ull, 0xBFFF},  // +-1
    {0x8000000000000000ull, 0x403E}, {0xFFFFFFFFFFFFFFFFull, 0x403E},  // 2^63, 2^64 - 1
    {0x8000000000000000ull, 0x401E}, {0x8000000000000000ull, 0xC01E},  // +-2^31
    {0xC000000000000000ull, 0x3FFE}, {0xC000000000000000ull, 0xBFFE},  // +-0.75
};
constexpr size_t kSpecialCount = sizeof kSpecials / sizeof kSpecials[0];

Ext80 special(Rng& rng) {
    return kSpecials[rng.below(kSpecialCount)];
}

// An operand: one in 16 a special value; exponents mostly near 1.0, then anywhere, then at
// the ends of the range, some denormal.
Ext80 randomExt(Rng& rng, int nearExponent = -1) {
    // Here one operand in 16 is an edge value; the rest are normal numbers or, in the last case,
    // denormals.
    if (rng.below(16) == 0) return special(rng);
    const bool sign = rng.below(2);
    uint64_t significand = randomSignificand(rng);
    int32_t exponent;
    // nearExponent comes from the first operand's biased exponent, so a zero or denormal first
    // operand (exponent 0) takes the general choice instead; staying within 70 keeps additions
    // cancelling and rounding.
    if (nearExponent > 0 && rng.below(2)) {
        exponent = nearExponent + static_cast<int32_t>(rng.below(141)) - 70;
        if (exponent < 1) exponent = 1;  // exponent 0 with bit 63 set is no x87 number
    } else {
        switch (rng.below(5)) {
            case 0: case 1: exponent = 16383 + static_cast<int32_t>(rng.below(141)) - 70; break;
            case 2: exponent = 1 + static_cast<int32_t>(rng.below(32766)); break;
            case 3: exponent = rng.below(2) ? 1 + static_cast<int32_t>(rng.below(80))
                                            : 32766 - static_cast<int32_t>(rng.below(80)); break;
            // Shifting right by 1 to 63 clears bit 63 but never empties a significand whose top
            // bit was set, so this always gives a nonzero denormal.
            default: exponent = 0; significand >>= 1 + rng.below(63); break;
        }
    }
    // Capping at 32766 keeps random operands finite; 32767 is the infinity and NaN exponent, which
    // only the edge values use.
    if (exponent > 32766) exponent = 32766;
    return {significand, static_cast<uint16_t>((sign ? 0x8000 : 0) | exponent)};
}

// Operands for conversions: an exponent chosen around the interesting range of the target.
Ext80 randomAround(Rng& rng, int32_t low, int32_t high) {
    if (rng.below(16) == 0) return special(rng);
    // low and high are unbiased. Example, randomAround(rng, -3, 66): magnitudes from 2^-3 up to
    // about 2^67, spanning fractions below 1 and both 2^63 and 2^64; callers must keep the biased
    // exponent within 1 to 32766.
    const int32_t exponent = 16383 + low + static_cast<int32_t>(rng.below(uint64_t(high - low + 1)));
    const bool sign = rng.below(2);
    return {randomSignificand(rng), static_cast<uint16_t>((sign ? 0x8000 : 0) | exponent)};
}

const auto ld = x87test::toLongDouble;
const auto fromLd = x87test::fromLongDouble;

// The reference: the x87 unit itself. Kept out of line so every operation runs on the unit.
__attribute__((noinline)) void computeX87(Case& c) {
    const long double a = ld(ext(c.a)), b = ld(ext(c.b));
    uint8_t* out = c.result;
    switch (c.op) {
        case kAdd: put(out, fromLd(a + b)); break;
        case kSub: put(out, fromLd(a - b)); break;
        case kMul: put(out, fromLd(a * b)); break;
        case kDiv: put(out, fromLd(a / b)); break;
        case kSqrt: put(out, fromLd(std::sqrt(a))); break;
        case kTrunc: put(out, fromLd(std::trunc(a))); break;
        // A NaN operand makes all three comparisons false, which gives 2: unordered.
        case kCompare: putRaw<int32_t>(out, a < b ? -1 : a == b ? 0 : a > b ? 1 : 2); break;
        case kFromDouble: put(out, fromLd(static_cast<long double>(raw<double>(c.a)))); break;
        case kFromFloat: put(out, fromLd(static_cast<long double>(raw<float>(c.a)))); break;
        case kFromInt64: put(out, fromLd(static_cast<long double>(raw<int64_t>(c.a)))); break;
        case kFromUint64: put(out, fromLd(static_cast<long double>(raw<uint64_t>(c.a)))); break;
        case kToDouble: putRaw(out, static_cast<double>(a)); break;
        case kToFloat: putRaw(out, static_cast<float>(a)); break;
        case kToInt64: putRaw(out, static_cast<int64_t>(a)); break;
        case kToInt32: putRaw(out, static_cast<int32_t>(a)); break;
        case kToUint64: putRaw(out, static_cast<uint64_t>(a)); break;
        case kToUint32: putRaw(out, static_cast<uint32_t>(a)); break;
        default: std::abort();
    }
}

// The cases for one operation: every pair of edge values, then `count` random ones.
void makeCases(uint8_t op, uint64_t count, Rng& rng, std::vector<Case>& cases) {
    // The edge pairs go to every operation, so conversions also see an Ext80's bytes reinterpreted
    // as a double, float or integer.
    auto emit = [&](Ext80 a, Ext80 b) {
        Case c{};
        c.op = op;
        put(c.a, a);
        put(c.b, b);
        cases.push_back(c);
    };
    for (const Ext80 a : kSpecials)
        for (const Ext80 b : kSpecials) emit(a, b);
    for (uint64_t i = 0; i < count; ++i) {
        Case c{};
        c.op = op;
        switch (op) {
            case kFromDouble: {
                uint64_t bits = rng.next();
                // Clearing the exponent bits keeps sign and mantissa: a subnormal, or zero if the
                // mantissa is zero. Setting them all, below, gives infinity on a zero mantissa and
                // NaN otherwise.
                if (rng.below(4) == 0) bits &= 0x800FFFFFFFFFFFFFull;  // subnormal or zero
                if (rng.below(8) == 0) bits |= 0x7FF0000000000000ull;  // infinity or NaN
                putRaw(c.a, bits);
                break;
            }
            case kFromFloat: {
                uint32_t bits = static_cast<uint32_t>(rng.next());
                if (rng.below(4) == 0) bits &= 0x807FFFFFu;
                if (rng.below(8) == 0) bits |= 0x7F800000u;
                putRaw(c.a, bits);
                break;
            }
            case kFromInt64: case kFromUint64:
                // A shift of 0 to 63 spreads magnitudes over every bit length; only a shift of 0
                // can set the top bit, which makes a negative int64.
                putRaw(c.a, rng.next() >> rng.below(64));
                break;
            // Half the operands fall below 2^-1022 to test double subnormal rounding; the rest
            // cover its normal range with room past 2^1024 for overflow. The float ranges do the
            // same around 2^-126 and 2^128.
            case kToDouble: put(c.a, rng.below(2) ? randomAround(rng, -1100, -1000)
                                                   : randomAround(rng, -1030, 1030)); break;
            case kToFloat: put(c.a, rng.below(2) ? randomAround(rng, -160, -120)
                                                  : randomAround(rng, -130, 130)); break;
            case kToInt64: case kToInt32: case kToUint64: case kToUint32: case kTrunc:
                // Exponents -3 to 66 cover fractions to truncate, the int32 and uint32 limits, and
                // both 2^63 and 2^64 at the 64-bit limits.
                put(c.a, randomAround(rng, -3, 66));
                break;
            default: {
                const Ext80 a = randomExt(rng);
                put(c.a, a);
                put(c.b, randomExt(rng, a.signExponent & 0x7FFF));
            }
        }
        cases.push_back(c);
    }
}
#endif

// Times `step` applied to a running value over `values`, in nanoseconds per step.
template <typename T, typename Step>
void timeSteps(const char* name, const std::vector<T>& values, Step step) {
    // Each step feeds acc back in, so the steps can't run in parallel or be hoisted; writing a
    // byte of acc to a volatile keeps the whole loop observed. With 4096 values that is 2,048,000
    // timed steps.
    constexpr int kRounds = 500;
    T acc = values[0];
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r)
        for (size_t i = 0; i < values.size(); ++i) acc = step(acc, values[i]);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    static volatile uint8_t sink;
    sink = static_cast<uint8_t>(sink + reinterpret_cast<const uint8_t*>(&acc)[0]);
    std::printf("%-22s %7.1f ns\n", name, ns / (double(kRounds) * double(values.size())));
    std::fflush(stdout);
}

// Operands near 1 as the show's formulas see them; a running value so nothing is folded away.
void bench() {
    Rng rng{7};
    std::vector<Ext80> ext(4096);
    std::vector<long double> native(ext.size());
    for (size_t i = 0; i < ext.size(); ++i) {
        // 1 +- 2^-21: a running product of them stays near 1, away from the unit's slow cases.
        ext[i] = x87::fromDouble(1.0 + (static_cast<double>(rng.next() >> 11) * 0x1p-53 - 0.5) * 0x1p-20);
        // The Ext80 values are built from doubles, so converting back is exact and both columns
        // work on the same operands.
        native[i] = static_cast<long double>(x87::toDouble(ext[i]));
    }
    std::printf("long double here: %d significand bits\n", LDBL_MANT_DIG);
    const Ext80 one = x87::fromDouble(1.0);
    timeSteps("Ext80 add", ext, [](Ext80 acc, Ext80 v) { return acc + v; });
    timeSteps("long double add", native, [](long double acc, long double v) { return acc + v; });
    timeSteps("Ext80 mul", ext, [](Ext80 acc, Ext80 v) { return acc * v; });
    timeSteps("long double mul", native, [](long double acc, long double v) { return acc * v; });
    // Dividing by acc + 1 keeps the running value bounded: from about 1 it goes to 0.5, then
    // 0.667, settling near 0.618 where x = 1/(x+1).
    timeSteps("Ext80 div", ext, [one](Ext80 acc, Ext80 v) { return v / (acc + one); });
    timeSteps("long double div", native, [](long double acc, long double v) { return v / (acc + 1); });
    timeSteps("Ext80 sqrt", ext, [](Ext80 acc, Ext80 v) { return x87::sqrt(acc + v); });
    timeSteps("long double sqrt", native, [](long double acc, long double v) { return std::sqrt(acc + v); });
    timeSteps("Ext80 to float", ext, [](Ext80 acc, Ext80 v) {
        return x87::fromFloat(x87::toFloat(acc + v));
    });
    timeSteps("long double to float", native, [](long double acc, long double v) {
        return static_cast<long double>(static_cast<float>(acc + v));
    });
    // Arguments up to a few thousand radians, as the flares' formulas have them.
    const Ext80 scale = x87::fromDouble(1234.5);
    timeSteps("Ext80 sin", ext, [scale](Ext80 acc, Ext80 v) { return x87::sin(acc * scale + v); });
    timeSteps("long double sin", native, [](long double acc, long double v) { return std::sin(acc * 1234.5L + v); });
    timeSteps("Ext80 cos", ext, [scale](Ext80 acc, Ext80 v) { return x87::cos(acc * scale + v); });
    timeSteps("long double cos", native, [](long double acc, long double v) { return std::cos(acc * 1234.5L + v); });
}

}  // namespace

int main(int argc, char** argv) {
    // --bench and --check need no x87; only generating cases below requires a 64-bit long double.
    if (argc == 2 && std::strcmp(argv[1], "--bench") == 0) {
        bench();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        FILE* file = std::fopen(argv[2], "rb");
        if (!file) {
            std::printf("cannot read %s\n", argv[2]);
            return 1;
        }
        Tally tally;
        Case c;
        // Whole records are read until fread falls short; the op byte is the only check the file
        // gets.
        while (std::fread(&c, sizeof c, 1, file) == 1) {
            if (c.op >= kOpCount) {
                std::printf("%s: not a case file\n", argv[2]);
                return 1;
            }
            tally.check(c, c.result);
        }
        std::fclose(file);
        return tally.report() ? 0 : 1;
    }
#if LDBL_MANT_DIG == 64
    // Each operation gets this many random cases after its 441 edge pairs; options are read in
    // pairs and unknown ones ignored.
    uint64_t count = 2000000;
    const char* writePath = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cases") == 0) count = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--write") == 0) writePath = argv[i + 1];
    }
    // A fixed seed gives the same cases on every run.
    Rng rng{0x9E3779B97F4A7C15ull};
    Tally tally;
    FILE* out = writePath ? std::fopen(writePath, "wb") : nullptr;
    // Cases are made and checked one operation at a time, so only one operation's cases are in
    // memory; computeX87 fills each result before check compares Ext80 to it, and the file
    // receives the cases with those results, in op order.
    for (uint8_t op = 0; op < kOpCount; ++op) {
        std::vector<Case> cases;
        makeCases(op, count, rng, cases);
        for (Case& c : cases) {
            computeX87(c);
            tally.check(c, c.result);
        }
        if (out) std::fwrite(cases.data(), sizeof(Case), cases.size(), out);
    }
    if (out) std::fclose(out);
    return tally.report() ? 0 : 1;
#else
    std::printf("no x87 here: use --check FILE with cases written on x86-64, or --bench\n");
    return 2;
#endif
}
