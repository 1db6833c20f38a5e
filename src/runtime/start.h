#pragma once
// Starting the show part-way through in the window: the music cued to the moment of the tick,
// the clock set to what the whole show's would read there, and the entry holding the tick
// replaying its per-tick work from its own start. (An offline run renders the whole show up to
// the tick instead, unseen, so that its slice is exact: see platform::framesSeen.)
#include <cstdint>

#include "platform/platform.h"

namespace runtime {

// Where a cue of the music leaves the clock.
struct Cue {
    uint32_t tick = 0;
    uint32_t syncCount = 0;  // sync events heard before the tick
    uint32_t tickScale = 0;  // what the last anchor passed made it; 0 when none was passed
};

// Renders the module from its start (platform::musicCueModule) and follows the clock as the
// whole show's runs on the music, to the first moment it reads `tick`. False when the player
// failed (musicLastError() says why) or, with musicLastError() 0, when the music does not
// reach the tick within an hour.
bool cueMusic(platform::Module* module, uint32_t tick, Cue& cue);

// In place of the clock's reset to tick 0 after the tick-scale calibration: the cued music
// plays on, and the clock reads the cue's tick at the speed the anchors passed gave it (the
// calibrated speed when none was passed), with their sync count. False when the player failed.
bool startAt(const Cue& cue, platform::PlayHandle play);
// The clock as startAt leaves it, the music aside.
void setClockAt(const Cue& cue);

// The clock as the whole show's runs on the music, followed in the music's own frames through
// a cue: it starts when order position 0 ends (the tick-scale calibration's measure of that
// position giving the first speed), from then on counts the sync events, and at each anchor
// takes the speed that anchor gives. Refreshes are left out: the reading is the one they would
// compute.
struct CueClock {
    uint32_t target = 0;  // the tick to stop at
    bool running = false;
    uint64_t origin = 0;  // the frame of tick 0
    uint32_t scale = 70000;
    uint32_t syncs = 0;
    bool anchored = false;
    uint32_t anchorTick = 0;  // the tick the last anchor set
    uint64_t anchorFrame = 0;
};
// One row of the cue (as platform::musicCueModule reports it, with the mixing rate): returns
// the frame at which the clock first reads the target, as far as the rows so far tell, or
// UINT64_MAX while order position 0 plays.
uint64_t followCue(CueClock& clock, const platform::CueRow& row, uint32_t rate);

// Where the show started: startAt records it (0, the beginning, until then).
void setStartTick(uint32_t tick);
// When the show started inside the entry beginning at `start` (after it), the tick it started
// at; otherwise 0. Only the entries that run ask, and of them only the one holding the tick
// begins before it.
uint32_t startedInside(uint32_t start);
// Where an entry's loop starts counting its per-tick work: the current tick, or, when the show
// started inside the entry, the entry's start, so that the ticks before are replayed.
uint32_t countFrom(uint32_t start);

}  // namespace runtime
