// Where the entries of a show started part-way through count their per-tick work from. Kept
// apart from the cue (cue.cpp), which needs the music player: scenes use only this.
#include "runtime/start.h"

#include "runtime/sceneloop.h"

namespace runtime {

namespace {
uint32_t startTick = 0;
}  // namespace

void setStartTick(uint32_t tick) {
    startTick = tick;
}

uint32_t startedInside(uint32_t start) {
    return startTick > start ? startTick : 0;
}

uint32_t countFrom(uint32_t start) {
    return startedInside(start) != 0 ? start : currentTick();
}

}  // namespace runtime
