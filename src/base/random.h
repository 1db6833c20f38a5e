#pragma once
// The runtime library's pseudo-random generator: values 0 .. 2^31 - 1, never seeded, so every
// run (and the offline show) sees the same sequence. One sequence is shared by all scenes.
#include <cstdint>

namespace base {

int32_t demoRandom();
// Back to the sequence's start (tests only; the show never reseeds).
void resetDemoRandom();

}  // namespace base
