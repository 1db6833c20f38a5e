#pragma once
// The demo clock: ticks of nominally 1/70 s counted from display refreshes, scaled so that the
// picture stays locked to the music. Fields shared with the refresh and sync callbacks are
// atomic words; the main thread re-reads them on every test of a wait.
#include <atomic>
#include <cstdint>

namespace driver {

struct DemoClock {
    std::atomic<uint32_t> currentTick{0};
    std::atomic<uint32_t> refreshCount{0};
    std::atomic<uint64_t> lastRefreshCycles{0};
    std::atomic<uint32_t> cyclesPerTick{0};
    std::atomic<uint32_t> tickScale{70000};    // 70000 gives 70 ticks per second
    std::atomic<uint32_t> refreshRate{70000};  // milli-hertz
    std::atomic<uint32_t> syncCount{0};        // never reset
};

extern DemoClock demoClock;

void onRefresh();
void onMusicSync(uint32_t syncInfo, uint32_t position, uint32_t row);
void waitNextRefresh();

// The fractional reading for smooth motion: (currentTick - start, as unsigned 32 bits) plus the
// cycles since the last refresh over cyclesPerTick, in extended precision.
long double preciseTick(uint32_t start = 0);

void calibrateCycles();
void calibrateTickScale();  // the module has just started playing

}  // namespace driver
