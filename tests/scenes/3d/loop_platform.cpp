/*
 * A fake of the platform calls that a scene loop makes, driven by the shared `platform` object.
 * `waitHook`, and `keyWaiting` when the key queue is empty, move `demoClock` forward and can raise
 * the sync count. `readKey` pops queued keys. The surface calls count locks, unlocks and presents,
 * and record the tick of each present. Call `reset` before running a loop so the clock and sync
 * count are zeroed and the surface is attached, and call `detach` afterwards.
 */
#include "scenes/3d/loop_platform.h"

#include "runtime/clock.h"
#include "runtime/sceneloop.h"

namespace loopplatform {

Platform platform;

namespace {

// Steps one tick at a time so that every multiple of `syncEvery` passed is counted. For example,
// with `syncEvery` 3, advancing 4 ticks from tick 5 passes tick 6 only, so the sync count goes up
// by one.
void advance(uint32_t ticks) {
    for (uint32_t i = 0; i < ticks; ++i) {
        const uint32_t tick = runtime::demoClock.currentTick.load() + 1;
        runtime::demoClock.currentTick.store(tick);
        if (platform.syncEvery != 0 && tick % platform.syncEvery == 0) {
            runtime::demoClock.syncCount.fetch_add(1);
        }
    }
}

}  // namespace

void reset(uint32_t tick) {
    // Replacing the whole object also empties the key queue and clears the counters and the
    // present ticks left by the previous test.
    platform = Platform{};
    runtime::demoClock.currentTick.store(tick);
    runtime::demoClock.syncCount.store(0);
    runtime::demoClock.cyclesPerTick.store(0);
    runtime::escapeRequested = 0;
    runtime::attachFrameSurface(&platform.surface);
}

void detach() {
    runtime::attachFrameSurface(nullptr);
    runtime::escapeRequested = 0;
}

}  // namespace loopplatform

namespace platform {

using loopplatform::platform;

uint64_t readCycleCounter() {
    return 0;
}

void waitHook() {
    ++platform.waits;
    loopplatform::advance(platform.ticksPerWait);
}

// A drain that finds no key counts as one drawn frame, so the clock moves by `ticksPerFrame`. A
// queued key stops the clock until it is read.
bool keyWaiting() {
    if (!platform.keys.empty()) return true;
    ++platform.drains;
    loopplatform::advance(platform.ticksPerFrame);
    return false;
}

// Returns 0 on an empty queue, which is the same value a key coded 0 would give.
int readKey() {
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
    surface->presentTicks.push_back(runtime::demoClock.currentTick.load());
}

bool musicPlayStatus(PlayHandle, PlayStatus* status) {
    *status = PlayStatus{};
    return true;
}

}  // namespace platform
