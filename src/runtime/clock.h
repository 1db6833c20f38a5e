#pragma once
// The demo clock: ticks of nominally 1/70 s counted from display refreshes, scaled so that the
// picture stays locked to the music. Fields shared with the refresh and sync callbacks are
// atomic words; the main thread re-reads them on every test of a wait.
#include <atomic>
#include <cstdint>

#include "base/extended.h"
#include "platform/platform.h"

namespace runtime {

struct DemoClock {
    std::atomic<uint32_t> currentTick{0};
    std::atomic<uint32_t> refreshCount{0};       // refreshes since the last reset
    std::atomic<uint64_t> lastRefreshCycles{0};  // cycle counter at the last refresh
    std::atomic<uint32_t> cyclesPerTick{0};      // 0 until the cycle calibration has run
    std::atomic<uint32_t> tickScale{70000};      // 70000 gives 70 ticks per second
    // Milli-hertz. Never 0: the program flow stores 70000 when the rate cannot be measured.
    std::atomic<uint32_t> refreshRate{70000};
    std::atomic<uint32_t> syncCount{0};  // never reset
};

extern DemoClock demoClock;

// Callbacks installed with the music player: once per display refresh, and once per W command
// the module plays (the arguments are not used).
void onRefresh();
void onMusicSync(uint32_t syncInfo, uint32_t position, uint32_t row);
// The body of onMusicSync with the cycle counter already read.
void onMusicSyncAt(uint64_t now);

void waitNextRefresh();

// The fractional reading for smooth motion: (currentTick - start, as unsigned 32 bits) plus the
// cycles since the last refresh over cyclesPerTick, in extended precision. Before the cycle
// calibration (cyclesPerTick 0) the fraction is 0.
base::Extended preciseTick(uint32_t start = 0);

// Timer callbacks installed, music not yet playing: fixes cyclesPerTick, the cycles of one
// nominal tick (1/70 s).
void calibrateCycles();
// The module has just started playing: scales the clock so that order position 0 spans 227.8
// ticks. Order position 0 ends when the module moves on or starts over (its loop count grows);
// one that lasts longer than the slowest clock allows is not waited for. False when the play
// status could not be read (the caller ends through musicFail).
bool calibrateTickScale(platform::PlayHandle play);

// ---------------------------------------------------------------------------------------------
// The arithmetic of the steps above, for the calibration results and the tests.

// refreshCount x tickScale / refreshRate, rounding down; the product in 64 bits.
uint32_t tickAt(uint32_t refreshCount, uint32_t tickScale, uint32_t refreshRate);

// What the tick-scale calibration counted while order position 0 played.
struct OrderZeroPolls {
    uint32_t lastSeen;       // the last tick reading that differed from the one before
    uint32_t pollsThisTick;  // polls that read lastSeen
    uint32_t tickChanges;
    uint32_t pollsDone;  // polls of all the ticks before lastSeen
};
// The calibrated tickScale, or `nominal` when no tick change was seen: the polls then carry no
// measure of the order's length, and the nominal speed is the only sound choice. Like every
// scale the clock takes, it is held between 1/8 and 8 times the nominal 70000.
uint32_t calibratedTickScale(const OrderZeroPolls& polls, uint32_t nominal);

// The tick-scale calibration's result for order position 0 lasting `ticks` nominal ticks (at
// 70 a second), held to the bounds above; `nominal` when that is no measure.
uint32_t orderZeroTickScale(base::Extended ticks, uint32_t nominal);
// Order position 0 is not waited for beyond this many nominal ticks: any longer one can only
// give the slowest scale.
uint32_t longestOrderZero();

// The music's anchors: the sync events at which the clock is pulled back onto the music, the
// reading (in ticks, as the demo was timed) each one should fall on, and the tick it sets.
struct ClockAnchor {
    uint32_t syncCount;
    double ticks;
    uint32_t tick;
};
// The anchor of the sync event with this count (counted from 1), or nullptr.
const ClockAnchor* anchorAt(uint32_t syncCount);

// The clock reading at a sync event: F(currentTick) + F(cycles) / cyclesPerTick, where F
// rounds to a 32-bit float.
base::Extended syncReading(uint32_t currentTick, uint64_t cyclesSinceRefresh,
                           uint32_t cyclesPerTick);
// trunc(tickScale x anchor / tNow), held between 1/8 and 8 times the nominal 70000; tickScale
// itself when tNow is not positive.
uint32_t anchoredTickScale(uint32_t tickScale, double anchor, base::Extended tNow);

}  // namespace runtime
