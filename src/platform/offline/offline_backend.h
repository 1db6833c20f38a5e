#pragma once
// The offline backend: a run in virtual time, like a capture tool that owns the clock, so that
// the same command gives the same frames and the same sound on any machine.
//
// Virtual time is counted in nanoseconds from 0 and read by the cycle counter. It moves in two
// places only: a present advances it by one video frame (1/fps s, the remainders carried so
// that fps frames make exactly one second), and the wait hook by 1 ms. While it moves from t0
// to t1:
//  - the music is rendered in step with it at 48 kHz: frame g of the sound starts at
//    g / 48000 s, and a step renders the frames that start in [t0, t1);
//  - the refresh callbacks run at every refresh boundary in (t0, t1], boundary k lying at
//    floor(k / rate) on a grid that starts at time 0;
//  - a row of the music is heard at the moment its first frame starts: its sync callbacks run
//    with the virtual clock set to that moment (a boundary at the same moment runs first).
// Callbacks run on the calling thread, in time order, each seeing the cycle counter at its own
// moment.
#include <memory>
#include <string>

#include "platform/backend.h"

namespace platform::offline {

constexpr uint32_t kSampleRate = 48000;
constexpr uint64_t kWaitHookNs = 1'000'000;

}  // namespace platform::offline
