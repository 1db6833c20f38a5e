#pragma once
// A scripted stand-in for the platform, for the runtime's and the show's unit tests: virtual
// time that moves only when the code under test waits, refreshes at a chosen rate, a queue of
// keys, a frame that counts its presents, and a play status whose order position changes at a
// chosen time.
// Linked instead of the real platform, so the tests see every call the program makes.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace platform {
struct Surface {
    std::vector<uint32_t> pixels;
    int locks = 0;
    int unlocks = 0;
    int presents = 0;
};
}  // namespace platform

namespace scripted {

struct Platform {
    uint64_t now = 0;             // the cycle counter (nanoseconds)
    uint64_t waitStep = 1000000;  // what one wait pass adds
    uint64_t refreshPeriod = 0;   // 0: no refresh timer
    uint64_t nextRefresh = 0;
    void (*onRefresh)() = nullptr;
    int waits = 0;
    std::function<void()> onWait;  // runs after each wait pass, when set
    std::deque<int> keys;
    uint64_t leaveOrderZeroAt = 0;  // the play status reports position 1 from this time on
    uint64_t loopAt = UINT64_MAX;   // and a loop count of 1 from this time on
    bool statusFails = false;
    int statusReads = 0;
};

extern Platform platform;

// Back to a fresh state: time 0, no refreshes, no keys, the demo clock at its start values.
void reset();
// Refreshes every `period` nanoseconds from `period` on, each calling `callback`.
void startRefreshes(uint64_t period, void (*callback)());

}  // namespace scripted
