// trig_test: Ext80's sin and cos against glibc's sinl and cosl on the x87 unit, bit for bit:
// every argument the drifting flares' formulas produce for ticks 0..65535, then random and
// hard arguments. x86-64 only.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "testing.h"

#if LDBL_MANT_DIG != 64
#error "trig_test compares with the x87 unit: build it for x86-64"
#endif

using x87::Ext80;

namespace {

using x87test::Rng;
// Both bridges copy the ten bytes between Ext80 and the x87 `long double` unchanged, which the
// LDBL_MANT_DIG check above makes valid here.
const auto fromLd = x87test::fromLongDouble;
const auto ld = x87test::toLongDouble;

// Compares bit patterns, so +0 and -0 count as different and two NaNs never match; check()
// therefore accepts a NaN pair on its own.
bool same(Ext80 a, Ext80 b) { return a.significand == b.significand && a.signExponent == b.signExponent; }

struct Tally {
    const char* name;
    uint64_t cases = 0, wrong = 0;
    int shown = 0;

    // Each argument is tested twice, f = 0 for sin and f = 1 for cos, so cases grows by two per
    // call; glibc's sinl and cosl on the x87 unit give the expected bits.
    void check(long double x) {
        for (int f = 0; f < 2; ++f) {
            const Ext80 expected = fromLd(f ? cosl(x) : sinl(x));
            const Ext80 got = f ? x87::cos(fromLd(x)) : x87::sin(fromLd(x));
            ++cases;
            if (same(expected, got) || (x87::isNaN(expected) && x87::isNaN(got))) continue;
            ++wrong;
            // Only the first three mismatches of a group are printed, as raw
            // signExponent:significand hex so the bits can be compared; later ones are only
            // counted.
            if (shown++ < 3) {
                const Ext80 a = fromLd(x);
                std::printf("  %s(%04x:%016" PRIx64 " = %.21Lg): glibc %04x:%016" PRIx64
                            ", Ext80 %04x:%016" PRIx64 "\n",
                            f ? "cos" : "sin", a.signExponent, a.significand, x, expected.signExponent,
                            expected.significand, got.signExponent, got.significand);
            }
        }
    }
    bool report() const {
        std::printf("%-36s %10" PRIu64 " results  %" PRIu64 " differ\n", name, cases, wrong);
        return wrong == 0;
    }
};

}  // namespace

int main() {
    constexpr long double kPi = 3.14159265358979323846;  // M_PI, a double
    Tally show{"the flares' arguments, ticks 0..65535"};
    // Three loops, one per group of drifting flares, stepping s through a float each time so the
    // angles carry the same float rounding the formulas see.
    for (uint32_t u = 0; u < 65536; ++u) {
        float s = static_cast<float>(2 * u);
        for (int k = 0; k < 10; ++k) {
            const long double angle = 3.14 * static_cast<long double>(s);
            show.check(angle / 350);
            show.check(angle / 440);
            show.check(angle / 560);
            s = static_cast<float>(s + 120.0f);
        }
        s = static_cast<float>(4 * u);
        for (int k = 0; k < 12; ++k) {
            const long double angle = -(static_cast<long double>(s) * kPi);
            show.check(angle / 150);
            show.check(angle / 140);
            show.check(angle / 160);
            s = static_cast<float>(s + 96.0f);
        }
        s = static_cast<float>(u);
        for (int k = 0; k < 7; ++k) {
            const long double angle = -(static_cast<long double>(s) * kPi);
            show.check(angle / 350);
            show.check(angle / 240);
            show.check(angle / 160);
            s = static_cast<float>(s + 96.0f);
        }
    }

    Rng rng{12345};
    Tally uniform{"random in -4096..4096"};
    for (int i = 0; i < 2000000; ++i) {
        // next() / 2^64 lies in [0, 1), so after subtracting 0.5 and scaling by 8192 the argument
        // lies in [-4096, 4096).
        const long double x = (static_cast<long double>(rng.next()) / 18446744073709551616.0L - 0.5L) * 8192;
        uniform.check(x);
    }
    // Multiples of pi/2 (as the x87 unit rounds them) and their neighbours: the cancellations.
    Tally near{"near multiples of pi/2 up to 2^20"};
    const long double halfPi = 1.57079632679489661923132169163975144L;
    for (int k = 1; k < 200000; ++k) {
        // Odd k uses k itself as the multiplier; even k uses k * 37 + 1, which is always odd.
        const long double base = halfPi * (k % 2 ? k : k * 37 + 1);
        Ext80 x = fromLd(base);
        for (int d = -3; d <= 3; ++d) {
            Ext80 y = x;
            // Adding d to the significand moves the value by d units in the last place, d from -3
            // to 3; a negative d wraps as unsigned and so subtracts.
            y.significand += static_cast<uint64_t>(static_cast<int64_t>(d));
            near.check(ld(y));
        }
    }
    Tally small{"small and tiny arguments"};
    for (int i = 0; i < 1000000; ++i) {
        const uint64_t r = rng.next();
        // The top bit is the x87 explicit integer bit; the biased exponent 16383 - 1 - m with m in
        // 0..79 gives magnitudes in [2^-80, 1), with the sign taken from bit 20 of r.
        Ext80 x{r | 0x8000000000000000ull, static_cast<uint16_t>(((r >> 20) & 1 ? 0x8000 : 0) |
                                                                 (16383 - 1 - (rng.next() % 80)))};
        small.check(ld(x));
    }
    Tally wide{"random exponents up to 2^62"};
    for (int i = 0; i < 1000000; ++i) {
        const uint64_t r = rng.next();
        // Biased exponents 16383..16445 give magnitudes in [1, 2^63).
        Ext80 x{r | 0x8000000000000000ull, static_cast<uint16_t>(16383 + (rng.next() % 63))};
        wide.check(ld(x));
    }
    // report() is called before `&& ok`, so every group prints even after an earlier one has
    // failed.
    bool ok = show.report();
    ok = uniform.report() && ok;
    ok = near.report() && ok;
    ok = small.report() && ok;
    ok = wide.report() && ok;
    return ok ? 0 : 1;
}
