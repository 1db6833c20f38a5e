/*
 * Stands in for the platform layer with one shared scripted state. Time moves only inside
 * waitHook, by waitStep, and each refresh due within that step runs at its own boundary. Keys come
 * from a queue, surface calls only count themselves, and the play status reads its position and
 * loop count from the current time. reset restores the defaults and the demo clock.
 */
#include "runtime/scripted_platform.h"

#include "runtime/fresh_clock.h"

namespace scripted {

Platform platform;

void reset() {
    // Replacing the whole struct also clears onWait, queued keys and every counter.
    platform = Platform{};
    runtimetest::freshClock();
}

void startRefreshes(uint64_t period, void (*callback)()) {
    platform.refreshPeriod = period;
    // The first refresh falls one period after the current time: with now at 0 and a period of
    // 400000, refreshes land at 400000, 800000 and so on.
    platform.nextRefresh = platform.now + period;
    platform.onRefresh = callback;
}

}  // namespace scripted

namespace platform {

using scripted::platform;

uint64_t readCycleCounter() {
    return platform.now;
}

void waitHook() {
    ++platform.waits;
    // The target is fixed before refreshes run. For example, with now 0, waitStep 1000000 and
    // period 400000, refreshes fire at 400000 and 800000, now ends at 1000000, and the next
    // refresh waits at 1200000.
    const uint64_t target = platform.now + platform.waitStep;
    // Each refresh sees the counter at its own boundary, as a timer interrupt would.
    while (platform.refreshPeriod != 0 && platform.nextRefresh <= target) {
        platform.now = platform.nextRefresh;
        platform.nextRefresh += platform.refreshPeriod;
        if (platform.onRefresh != nullptr) platform.onRefresh();
    }
    platform.now = target;
    if (platform.onWait) platform.onWait();
}

bool keyWaiting() {
    return !platform.keys.empty();
}

int readKey() {
    // An empty queue reads as key 0.
    if (platform.keys.empty()) return 0;
    const int key = platform.keys.front();
    platform.keys.pop_front();
    return key;
}

uint32_t* lockSurface(Surface* surface) {
    ++surface->locks;
    return surface->pixels.data();
}
void unlockSurface(Surface* surface) {
    ++surface->unlocks;
}
void presentSurface(Surface* surface) {
    ++surface->presents;
}

bool musicPlayStatus(PlayHandle, PlayStatus* status) {
    ++platform.statusReads;
    if (platform.statusFails) return false;
    *status = PlayStatus{};
    status->position = platform.now >= platform.leaveOrderZeroAt ? 1 : 0;
    status->loopCount = platform.now >= platform.loopAt ? 1 : 0;
    return true;
}

}  // namespace platform
