// formulas_test: the show's extended-precision formulas that need only arithmetic (the clock's
// readings and scales, the track times, the key blends) in four forms over random inputs of the
// kinds they see: the x87 unit's `long double` (the reference), Ext80, IEEE binary128 (what
// `long double` is on WebAssembly; GCC's __float128 rounds + - * / and conversions the same
// way) and plain double. Counts the results that differ from the reference. x86-64 only.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testing.h"

#if LDBL_MANT_DIG != 64
#error "formulas_test compares with the x87 unit: build it for x86-64"
#endif

namespace {

using x87test::Emu;
using x87test::Rng;
using std::trunc;
__float128 trunc(__float128 a) {  // exact: the integer part of a value below 2^64
    return a < 0 ? -static_cast<__float128>(static_cast<uint64_t>(-a))
                 : static_cast<__float128>(static_cast<uint64_t>(a));
}

// --- the formulas, as the show writes them, for any of the four number types ---------------

template <typename T>
T syncReading(uint32_t currentTick, uint64_t cyclesSinceRefresh, uint32_t cyclesPerTick) {
    const T whole = static_cast<float>(currentTick);
    if (cyclesPerTick == 0) return whole;
    const T cycles = static_cast<float>(cyclesSinceRefresh);
    return whole + cycles / static_cast<T>(cyclesPerTick);
}

template <typename T>
uint32_t anchoredTickScale(uint32_t tickScale, double anchor, T tNow) {
    if (!(tNow > T(0.0))) return tickScale;
    const T scaled = static_cast<T>(tickScale) * static_cast<T>(anchor) / tNow;
    if (!(scaled < T(18446744073709551616.0))) return tickScale;
    return static_cast<uint32_t>(static_cast<uint64_t>(scaled));
}

template <typename T>
T preciseTick(uint32_t whole, uint32_t d, uint32_t perTick) {
    if (perTick == 0) return static_cast<T>(whole);
    return static_cast<T>(whole) + static_cast<T>(d) / static_cast<T>(perTick);
}

template <typename T>
uint32_t calibratedTickScale(uint32_t lastSeen, uint32_t pollsThisTick, uint32_t tickChanges,
                             uint32_t pollsDone, uint32_t nominal) {
    if (tickChanges == 0) return nominal;
    const T average = static_cast<T>(pollsDone) / static_cast<T>(tickChanges);
    const T fraction = static_cast<T>(pollsThisTick) / average;
    const T t = static_cast<T>(lastSeen) + fraction;
    if (!(t > T(0.0))) return nominal;
    const T quotient = static_cast<T>(15946000.0) / t;
    if (!(quotient < T(18446744073709551616.0))) return nominal;
    return static_cast<uint32_t>(static_cast<uint64_t>(quotient));
}

template <typename T>
T limitTrackTime(T t, uint32_t trackLength, double margin) {
    if (trackLength == 0) return T(0.0);
    if (t >= static_cast<T>(trackLength)) return static_cast<float>(static_cast<double>(trackLength) - margin);
    return t;
}

// A scene's track time: trackTime() then, as the cave does, whole ticks in a stretch.
template <typename T>
float sceneTime(T T0, uint32_t trackLength, uint32_t duration, double margin) {
    const T t = limitTrackTime(T0 * static_cast<T>(trackLength) / static_cast<T>(duration), trackLength, margin);
    const T stepped = (t > T(160.0) && t < T(170.0)) ? trunc(t) : t;
    return static_cast<float>(stepped);
}

// The wandering camera's form: the time through a float before the limit.
template <typename T>
float wanderTime(T T0, uint32_t trackLength, uint32_t duration) {
    const float t = static_cast<float>(T0 * trackLength / duration);
    return static_cast<float>(limitTrackTime(static_cast<T>(t), trackLength, 0.01));
}

template <typename T>
float blend(float t, double a, double b) {
    const size_t i = static_cast<size_t>(t);
    const T f = static_cast<T>(t) - static_cast<T>(i);
    const T la = a;
    return static_cast<float>(la + (static_cast<T>(b) - la) * f);
}

// --- the comparison ------------------------------------------------------------------------

template <typename R>
bool sameBits(R a, R b) {
    return std::memcmp(&a, &b, sizeof(R)) == 0;
}

struct Row {
    const char* name;
    uint64_t cases = 0, ext80 = 0, binary128 = 0, dbl = 0;

    template <typename R>
    void add(R reference, R withExt80, R withBinary128, R withDouble) {
        ++cases;
        ext80 += !sameBits(reference, withExt80);
        binary128 += !sameBits(reference, withBinary128);
        dbl += !sameBits(reference, withDouble);
    }
    void print() const {
        std::printf("%-34s %9" PRIu64 " %9" PRIu64 " %11" PRIu64 " %9" PRIu64 "\n", name, cases, ext80,
                    binary128, dbl);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2000000;
    Rng rng{2024};
    using F128 = __float128;
    std::printf("%-34s %9s %9s %11s %9s\n", "results differing from x87", "cases", "Ext80", "binary128",
                "double");

    Row sync{"sync reading -> anchored tick scale"};
    const double anchors[] = {2341.008, 4677.037, 8338.028919};
    for (uint64_t k = 0; k < n; ++k) {
        const double anchor = anchors[k % 3];
        const uint32_t tick = static_cast<uint32_t>(anchor) - 40 + static_cast<uint32_t>(rng.below(80));
        const uint32_t perTick = 1000 + static_cast<uint32_t>(rng.below(100000000));
        const uint64_t cycles = rng.below(2ull * perTick);
        const uint32_t scale = 60000 + static_cast<uint32_t>(rng.below(20000));
        sync.add(anchoredTickScale(scale, anchor, syncReading<long double>(tick, cycles, perTick)),
                 anchoredTickScale(scale, anchor, syncReading<Emu>(tick, cycles, perTick)),
                 anchoredTickScale(scale, anchor, syncReading<F128>(tick, cycles, perTick)),
                 anchoredTickScale(scale, anchor, syncReading<double>(tick, cycles, perTick)));
    }
    sync.print();

    Row calibrated{"calibrated tick scale"};
    for (uint64_t k = 0; k < n; ++k) {
        const uint32_t changes = 1 + static_cast<uint32_t>(rng.below(300));
        const uint32_t done = static_cast<uint32_t>(rng.below(50000000));
        const uint32_t thisTick = static_cast<uint32_t>(rng.below(200000));
        const uint32_t lastSeen = 1 + static_cast<uint32_t>(rng.below(300));
        calibrated.add(calibratedTickScale<long double>(lastSeen, thisTick, changes, done, 70000),
                       calibratedTickScale<Emu>(lastSeen, thisTick, changes, done, 70000),
                       calibratedTickScale<F128>(lastSeen, thisTick, changes, done, 70000),
                       calibratedTickScale<double>(lastSeen, thisTick, changes, done, 70000));
    }
    calibrated.print();

    Row scene{"precise tick -> scene track time"};
    Row wander{"precise tick -> wandering track time"};
    const uint32_t durations[] = {1736, 1169, 1159, 2489, 619, 2330, 1862};
    for (uint64_t k = 0; k < n; ++k) {
        const uint32_t duration = durations[k % 7];
        const uint32_t length = 50 + static_cast<uint32_t>(rng.below(3000));
        const uint32_t whole = static_cast<uint32_t>(rng.below(duration + 50));
        const uint32_t perTick = 1000 + static_cast<uint32_t>(rng.below(100000000));
        const uint32_t d = static_cast<uint32_t>(rng.below(2ull * perTick));
        const double margin = k % 2 ? 0.01 : 0.09;
        scene.add(sceneTime(preciseTick<long double>(whole, d, perTick), length, duration, margin),
                  sceneTime(preciseTick<Emu>(whole, d, perTick), length, duration, margin),
                  sceneTime(preciseTick<F128>(whole, d, perTick), length, duration, margin),
                  sceneTime(preciseTick<double>(whole, d, perTick), length, duration, margin));
        wander.add(wanderTime(preciseTick<long double>(whole, d, perTick), length, duration),
                   wanderTime(preciseTick<Emu>(whole, d, perTick), length, duration),
                   wanderTime(preciseTick<F128>(whole, d, perTick), length, duration),
                   wanderTime(preciseTick<double>(whole, d, perTick), length, duration));
    }
    scene.print();
    wander.print();

    Row fixedKeys{"key blend, 16.16 pairs"};
    Row floatKeys{"key blend, float keys"};
    for (uint64_t k = 0; k < n; ++k) {
        const float t = static_cast<float>(rng.unit() * 3000.0);
        // readFixedPair: whole + fraction / 65535
        const auto pair = [&rng] {
            const int32_t whole = static_cast<int32_t>(rng.below(20001)) - 10000;
            const int32_t fraction = static_cast<int32_t>(rng.below(65536));
            return static_cast<double>(whole) + static_cast<double>(fraction) / 65535.0;
        };
        const double a = pair(), b = rng.below(4) ? a + (pair() / 1000.0) : pair();
        fixedKeys.add(blend<long double>(t, a, b), blend<Emu>(t, a, b), blend<F128>(t, a, b), blend<double>(t, a, b));
        const float fa = static_cast<float>((rng.unit() - 0.5) * std::ldexp(1.0, static_cast<int>(rng.below(20)) - 8));
        const float fb = rng.below(4) ? static_cast<float>(fa * (1.0 + (rng.unit() - 0.5) * 0.01))
                                      : static_cast<float>((rng.unit() - 0.5) * 4.0);
        floatKeys.add(blend<long double>(t, fa, fb), blend<Emu>(t, fa, fb), blend<F128>(t, fa, fb),
                      blend<double>(t, fa, fb));
    }
    fixedKeys.print();
    floatKeys.print();

    // Inputs made to sit on the edges where the forms part: random inputs almost never do.
    // A quotient that is exactly a whole number (15946000 / t = N): truncation keeps N only
    // if every rounding on the way errs upwards or not at all.
    Row wholeScale{"calibrated scale, whole quotients"};
    for (uint32_t N = 60000; N < 80000; ++N) {
        const uint32_t L = 15946000 / N, rest = 15946000 - L * N;
        for (uint32_t g = 1; g < 50; g += 7) {
            const uint64_t done = uint64_t(N) * g, thisTick = uint64_t(rest) * g;
            if (done > 0xFFFFFFFFull || thisTick > 0xFFFFFFFFull || rest == 0) continue;
            const auto d = static_cast<uint32_t>(done), tt = static_cast<uint32_t>(thisTick);
            wholeScale.add(calibratedTickScale<long double>(L, tt, 1, d, 70000),
                           calibratedTickScale<Emu>(L, tt, 1, d, 70000),
                           calibratedTickScale<F128>(L, tt, 1, d, 70000),
                           calibratedTickScale<double>(L, tt, 1, d, 70000));
        }
    }
    wholeScale.print();

    // Track times exactly halfway between two floats: T = whole + d / p made so that
    // T * length / duration is an odd multiple of half a float step (t from 16 up).
    Row halfway{"scene track time, float halfway"};
    for (uint64_t k = 0; k < n / 4; ++k) {
        const uint32_t duration = durations[k % 7];
        const uint32_t length = 50 + static_cast<uint32_t>(rng.below(3000));
        const int e = 4 + static_cast<int>(rng.below(7));  // t in [2^e, 2^(e+1))
        if ((uint64_t(1) << e) >= length) continue;
        const uint64_t step = uint64_t(1) << (24 - e);       // halfway points: odd / 2^(24 - e)
        const uint64_t odd = 2 * (rng.below(uint64_t(1) << 23) + (uint64_t(1) << 23)) + 1;
        // T = odd * duration / (length * step)
        const unsigned __int128 num = static_cast<unsigned __int128>(odd) * duration;
        const uint64_t den = uint64_t(length) * step;
        if (den > 0xFFFFFFFFull) continue;
        const auto whole = static_cast<uint64_t>(num / den);
        if (whole > 0xFFFFFFFFull) continue;
        const auto w = static_cast<uint32_t>(whole), d = static_cast<uint32_t>(num % den),
                   p = static_cast<uint32_t>(den);
        halfway.add(sceneTime(preciseTick<long double>(w, d, p), length, duration, 0.01),
                    sceneTime(preciseTick<Emu>(w, d, p), length, duration, 0.01),
                    sceneTime(preciseTick<F128>(w, d, p), length, duration, 0.01),
                    sceneTime(preciseTick<double>(w, d, p), length, duration, 0.01));
    }
    halfway.print();

    // Key blends whose exact value is a hair off a float halfway point: b * f with
    // f = (1 + 2^-23) / 2^j and b the double nearest to halfway / f.
    Row nearHalf{"key blend, near float halfway"};
    for (uint64_t k = 0; k < n / 4; ++k) {
        const int j = 1 + static_cast<int>(rng.below(20));
        const float f = std::ldexp(1.0f + 0x1p-23f, -j);
        const double half = std::ldexp(static_cast<double>(2 * ((uint64_t(1) << 23) + rng.below(uint64_t(1) << 23)) + 1),
                                       static_cast<int>(rng.below(20)) - 30);
        const double b = static_cast<double>(static_cast<long double>(half) / f);
        nearHalf.add(blend<long double>(f, 0.0, b), blend<Emu>(f, 0.0, b), blend<F128>(f, 0.0, b),
                     blend<double>(f, 0.0, b));
    }
    nearHalf.print();
    return 0;
}
