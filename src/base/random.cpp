#include "base/random.h"

#include <array>

namespace base {
namespace {

// The additive feedback generator of the GNU C library's random() with its default state
// (seed 1): r[i] = r[i-3] + r[i-31] (mod 2^32), output r[i] >> 1, after discarding 310 values.
// It is the generator an unseeded rand() draws from, so its sequence is the familiar one.
struct Generator {
    std::array<uint32_t, 34> ring{};
    int head = 0;
};

Generator makeGenerator() {
    Generator g;
    std::array<int32_t, 34> r{};
    r[0] = 1;
    for (int i = 1; i < 31; ++i) {
        // 16807 * r mod (2^31 - 1) without overflow (Schrage's method), as the library does it.
        const int32_t hi = r[i - 1] / 127773;
        const int32_t lo = r[i - 1] % 127773;
        int32_t word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        r[i] = word;
    }
    for (int i = 31; i < 34; ++i) r[i] = r[i - 31];
    for (int i = 0; i < 34; ++i) g.ring[i] = static_cast<uint32_t>(r[i]);
    g.head = 0;
    return g;
}

Generator state = makeGenerator();

uint32_t step(Generator& g) {
    // ring holds the last 34 values, oldest at head: r[i-34] .. r[i-1].
    const uint32_t value = g.ring[(g.head + 34 - 31) % 34] + g.ring[(g.head + 34 - 3) % 34];
    g.ring[g.head] = value;
    g.head = (g.head + 1) % 34;
    return value;
}

struct Warm {
    Warm() { resetDemoRandom(); }
} warm;

}  // namespace

void resetDemoRandom() {
    state = makeGenerator();
    for (int i = 34; i < 344; ++i) step(state);
}

int32_t demoRandom() {
    return static_cast<int32_t>(step(state) >> 1);
}

}  // namespace base
