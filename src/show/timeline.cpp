// The timeline runner: waits for each entry's start and hands the clock to its scene loop.
#include "show/timeline.h"

namespace show {

bool runTimeline(std::span<const TimelineEntry> timeline) {
    for (const TimelineEntry& entry : timeline) {
        // Nothing is drawn while waiting: the last presented frame stays on the display.
        while (runtime::currentTick() < entry.start) runtime::waitPass();
        // An entry whose end has already passed is skipped, never called.
        if (runtime::currentTick() <= entry.end && entry.loop(entry.start, entry.end) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace show
