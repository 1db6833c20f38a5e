#pragma once
// The demo clock as at program start, for tests that run it more than once in one process.
#include "runtime/clock.h"
#include "runtime/sceneloop.h"

namespace runtimetest {

inline void freshClock() {
    runtime::demoClock.currentTick = 0;
    runtime::demoClock.refreshCount = 0;
    runtime::demoClock.lastRefreshCycles = 0;
    runtime::demoClock.cyclesPerTick = 0;
    runtime::demoClock.tickScale = 70000;
    runtime::demoClock.refreshRate = 70000;
    runtime::demoClock.syncCount = 0;
    runtime::escapeRequested = 0;
}

}  // namespace runtimetest
