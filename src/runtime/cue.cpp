// Starting the show part-way through in the window: the music cued, the clock set.
#include <algorithm>

#include "runtime/clock.h"
#include "runtime/start.h"

namespace runtime {

namespace {

// The slowest clock takes half an hour for the show; an anchor that sets it back, longer.
constexpr uint32_t kLongestCueSeconds = 3600;

// The clock's reading at a frame: scale x the seconds since tick 0 / 1000.
base::Extended readingAt(const CueClock& clock, uint64_t frame, uint32_t rate) {
    return static_cast<base::Extended>(clock.scale) *
           static_cast<base::Extended>(frame - clock.origin) /
           static_cast<base::Extended>(uint64_t{1000} * rate);
}

uint64_t cueStop(void* context, const platform::CueRow& row, uint32_t rate) {
    return followCue(*static_cast<CueClock*>(context), row, rate);
}

}  // namespace

uint64_t followCue(CueClock& clock, const platform::CueRow& row, uint32_t rate) {
    if (!clock.running) {
        const base::Extended nominalTicks =
            static_cast<base::Extended>(row.frame * 70) / static_cast<base::Extended>(rate);
        const bool left = row.position != 0 || row.loopCount != 0;
        if (!left && nominalTicks < static_cast<base::Extended>(longestOrderZero()))
            return UINT64_MAX;
        clock.running = true;
        clock.origin = row.frame;
        clock.scale = orderZeroTickScale(nominalTicks, clock.scale);
        // The W commands on the row that leaves order position 0 are heard before the show
        // installs its sync callback: they are not counted.
    } else {
        for (uint32_t i = 0; i < row.syncs; ++i) {
            const ClockAnchor* anchor = anchorAt(++clock.syncs);
            if (anchor == nullptr) continue;
            clock.scale =
                anchoredTickScale(clock.scale, anchor->ticks, readingAt(clock, row.frame, rate));
            clock.anchored = true;
            clock.anchorTick = anchor->tick;
            clock.anchorFrame = row.frame;
        }
    }
    // An anchor sets the tick at once; the reading takes over at the next refresh.
    if (clock.anchored && clock.anchorFrame == row.frame && clock.anchorTick >= clock.target)
        return row.frame;
    // The first frame at which scale x elapsed / (1000 x rate) reaches the target.
    const uint64_t perTick = 1000ull * rate;
    const uint64_t elapsed = (clock.target * perTick + clock.scale - 1) / clock.scale;
    return std::max(clock.origin + elapsed, row.frame);
}

bool cueMusic(platform::Module* module, uint32_t tick, Cue& cue) {
    CueClock clock;
    clock.target = tick;
    if (!platform::musicCueModule(module, cueStop, &clock, kLongestCueSeconds)) return false;
    cue.tick = tick;
    cue.syncCount = clock.syncs;
    cue.tickScale = clock.anchored ? clock.scale : 0;
    return true;
}

bool startAt(const Cue& cue, platform::PlayHandle play) {
    if (!platform::musicPlayCued(play)) return false;
    setClockAt(cue);
    return true;
}

void setClockAt(const Cue& cue) {
    const uint32_t scale = cue.tickScale != 0 ? cue.tickScale : demoClock.tickScale.load();
    const uint64_t rate = demoClock.refreshRate.load();
    // The refresh count at which the clock, counting from 0 at this speed, first reads the tick:
    // the next refresh goes on from there, and so do the anchors still to come.
    const uint64_t count = (uint64_t{cue.tick} * rate + scale - 1) / scale;
    demoClock.tickScale.store(scale, std::memory_order_release);
    demoClock.syncCount.store(cue.syncCount, std::memory_order_release);
    demoClock.refreshCount.store(static_cast<uint32_t>(count), std::memory_order_release);
    demoClock.currentTick.store(cue.tick, std::memory_order_release);
    setStartTick(cue.tick);
}

}  // namespace runtime
