// The timeline runner: waits for each entry's start and hands the clock to its scene loop.
#include "driver/timeline.h"

#include "driver/sceneloop.h"

namespace driver {

uint8_t escapeRequested = 0;

bool runTimeline(std::span<const TimelineEntry> timeline) {
    for (const TimelineEntry& entry : timeline) {
        // Nothing is drawn while waiting: the last presented frame stays on the display.
        while (currentTick() < entry.start) waitPass();
        // An entry whose end has already passed is skipped, never called.
        if (currentTick() <= entry.end && entry.loop(entry.start, entry.end) != 0) return true;
    }
    return false;
}

}  // namespace driver
