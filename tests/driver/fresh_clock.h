#pragma once
// The demo clock as at program start, for tests that run it more than once in one process.
#include "driver/clock.h"
#include "driver/timeline.h"

namespace drivertest {

inline void freshClock() {
    driver::demoClock.currentTick = 0;
    driver::demoClock.refreshCount = 0;
    driver::demoClock.lastRefreshCycles = 0;
    driver::demoClock.cyclesPerTick = 0;
    driver::demoClock.tickScale = 70000;
    driver::demoClock.refreshRate = 70000;
    driver::demoClock.syncCount = 0;
    driver::escapeRequested = 0;
}

}  // namespace drivertest
