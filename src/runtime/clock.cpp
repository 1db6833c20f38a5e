// The demo clock and its two calibrations.
#include "runtime/clock.h"

#include <cmath>

namespace runtime {

DemoClock demoClock;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr ClockAnchor kAnchors[] = {
    {1, 2341.008, 2341},
    {2, 4677.037, 4677},
    {9, 8338.028919, 8338},
};

// 70000 x 227.8: order position 0 of the module spans 227.8 ticks.
constexpr double kOrderZeroScale = 15946000.0;

// The speed of the clock is held within eight times the nominal one either way. Our module's
// calibration and anchors stay within a few percent of nominal; a module from elsewhere can
// measure anything (a first order position of one row, or of minutes; a W command right after
// the start or long after its anchor tick), and a scale of 0, or one wrapped through 32 bits,
// would stop the clock. At these bounds the show lasts between about half a minute and half an
// hour, and at the fastest a refresh of a 30 Hz display still spans fewer than 20 ticks.
constexpr uint32_t kNominalScale = 70000;
constexpr uint32_t kSlowestScale = kNominalScale / 8;
constexpr uint32_t kFastestScale = kNominalScale * 8;

// A measured scale (in extended precision) held to the bounds above.
uint32_t boundedScale(base::Extended scale) {
    if (!(scale >= kSlowestScale)) return kSlowestScale;
    if (scale > kFastestScale) return kFastestScale;
    return static_cast<uint32_t>(scale);
}

// A first order position longer than this many ticks can only give the slowest scale: the
// calibration need not wait for its end.
constexpr uint32_t kLongestOrderZero = static_cast<uint32_t>(kOrderZeroScale / kSlowestScale) + 1;

}  // namespace

const ClockAnchor* anchorAt(uint32_t syncCount) {
    for (const ClockAnchor& anchor : kAnchors)
        if (anchor.syncCount == syncCount) return &anchor;
    return nullptr;
}

uint32_t orderZeroTickScale(base::Extended ticks, uint32_t nominal) {
    if (!(ticks > 0.0)) return nominal;
    return boundedScale(static_cast<base::Extended>(kOrderZeroScale) / ticks);
}

uint32_t longestOrderZero() {
    return kLongestOrderZero;
}

uint32_t tickAt(uint32_t refreshCount, uint32_t tickScale, uint32_t refreshRate) {
    // In 64 bits: a 32-bit product wraps after 61356 refreshes at the nominal scale, which a
    // display above about 270 Hz reaches before the show ends, and the clock would fall back.
    return static_cast<uint32_t>(uint64_t{refreshCount} * tickScale / refreshRate);
}

void onRefresh() {
    // One atomic add: the main thread resets the count while refreshes run, and a reset that
    // fell between a load and a store here would be lost.
    const uint32_t count = demoClock.refreshCount.fetch_add(1, std::memory_order_acq_rel) + 1;
    demoClock.lastRefreshCycles.store(platform::readCycleCounter(), std::memory_order_release);
    demoClock.currentTick.store(
        tickAt(count, demoClock.tickScale.load(kRelaxed), demoClock.refreshRate.load(kRelaxed)),
        std::memory_order_release);
}

base::Extended syncReading(uint32_t currentTick, uint64_t cyclesSinceRefresh,
                           uint32_t cyclesPerTick) {
    const base::Extended whole = static_cast<float>(currentTick);
    // Before the cycle calibration there is no fraction to add.
    if (cyclesPerTick == 0) return whole;
    const base::Extended cycles = static_cast<float>(cyclesSinceRefresh);
    return whole + cycles / static_cast<base::Extended>(cyclesPerTick);
}

uint32_t anchoredTickScale(uint32_t tickScale, double anchor, base::Extended tNow) {
    if (!(tNow > 0.0)) return tickScale;
    return boundedScale(static_cast<base::Extended>(tickScale) *
                        static_cast<base::Extended>(anchor) / tNow);
}

void onMusicSyncAt(uint64_t now) {
    const uint32_t count = demoClock.syncCount.load(kRelaxed) + 1;
    demoClock.syncCount.store(count, std::memory_order_release);

    const uint64_t last = demoClock.lastRefreshCycles.load(std::memory_order_acquire);
    // A refresh on the timer thread may store its cycle reading after `now` was taken; that
    // refresh has only just happened, so no cycles have passed since it.
    const uint64_t cycles = now >= last ? now - last : 0;
    const base::Extended tNow = syncReading(demoClock.currentTick.load(std::memory_order_acquire),
                                            cycles, demoClock.cyclesPerTick.load(kRelaxed));

    const ClockAnchor* anchor = anchorAt(count);
    if (anchor == nullptr) return;
    const uint32_t scale =
        anchoredTickScale(demoClock.tickScale.load(kRelaxed), anchor->ticks, tNow);
    // The tick first: a refresh between the two stores recomputes it with the old scale, and
    // the next refresh puts it right.
    demoClock.currentTick.store(anchor->tick, std::memory_order_release);
    demoClock.tickScale.store(scale, std::memory_order_release);
}

void onMusicSync(uint32_t, uint32_t, uint32_t) {
    onMusicSyncAt(platform::readCycleCounter());
}

void waitNextRefresh() {
    const uint32_t seen = demoClock.refreshCount.load(std::memory_order_acquire);
    while (demoClock.refreshCount.load(std::memory_order_acquire) == seen) platform::waitHook();
}

base::Extended preciseTick(uint32_t start) {
    const uint32_t whole = demoClock.currentTick.load(std::memory_order_acquire) - start;
    const uint32_t perTick = demoClock.cyclesPerTick.load(kRelaxed);
    if (perTick == 0) return whole;
    // The refresh's cycle reading before the counter, so the counter is never the older one.
    const uint32_t last =
        static_cast<uint32_t>(demoClock.lastRefreshCycles.load(std::memory_order_acquire));
    const uint32_t now = static_cast<uint32_t>(platform::readCycleCounter());
    const uint32_t d = now - last;
    return static_cast<base::Extended>(whole) +
           static_cast<base::Extended>(d) / static_cast<base::Extended>(perTick);
}

void calibrateCycles() {
    demoClock.cyclesPerTick.store(0, kRelaxed);
    waitNextRefresh();
    const uint64_t c0 = demoClock.lastRefreshCycles.load(std::memory_order_acquire);
    for (int i = 0; i < 100; ++i) waitNextRefresh();
    const uint64_t delta = demoClock.lastRefreshCycles.load(std::memory_order_acquire) - c0;
    // 101, not 100: the value the show's timing was tuned with.
    const uint64_t q = delta / 101;
    // A refresh lasts q cycles and 1000 / rate seconds (the rate in milli-hertz), a nominal
    // tick 1/70 s: so a tick spans q x rate / 70000 cycles.
    const uint64_t perTick = q * demoClock.refreshRate.load(kRelaxed) / kNominalScale;
    demoClock.cyclesPerTick.store(static_cast<uint32_t>(perTick), kRelaxed);
}

uint32_t calibratedTickScale(const OrderZeroPolls& polls, uint32_t nominal) {
    if (polls.tickChanges == 0) return nominal;
    const base::Extended average = static_cast<base::Extended>(polls.pollsDone) /
                                   static_cast<base::Extended>(polls.tickChanges);
    const base::Extended fraction = static_cast<base::Extended>(polls.pollsThisTick) / average;
    const base::Extended t = static_cast<base::Extended>(polls.lastSeen) + fraction;
    // A tick change always leaves lastSeen at 1 or more; anything else is no measurement.
    return orderZeroTickScale(t, nominal);
}

bool calibrateTickScale(platform::PlayHandle play) {
    demoClock.refreshCount.store(0, std::memory_order_release);
    demoClock.currentTick.store(0, std::memory_order_release);

    OrderZeroPolls polls{0, 1, 0, 0};
    platform::PlayStatus status{};
    if (!platform::musicPlayStatus(play, &status)) return false;
    // Order position 0 ends when the module moves on, or when it starts over without moving
    // on (a song of one order position, or one whose only way on is back to the start).
    const uint32_t loops = status.loopCount;
    while (status.position == 0 && status.loopCount == loops) {
        const uint32_t t = demoClock.currentTick.load(std::memory_order_acquire);
        if (t == polls.lastSeen) {
            ++polls.pollsThisTick;
        } else {
            ++polls.tickChanges;
            polls.pollsDone += polls.pollsThisTick;
            polls.lastSeen = t;
            polls.pollsThisTick = 1;
        }
        // Some modules never leave it (a pattern that jumps back into itself for ever).
        if (polls.lastSeen >= kLongestOrderZero) break;
        platform::waitHook();
        if (!platform::musicPlayStatus(play, &status)) return false;
    }
    demoClock.tickScale.store(calibratedTickScale(polls, demoClock.tickScale.load(kRelaxed)),
                              std::memory_order_release);
    return true;
}

}  // namespace runtime
