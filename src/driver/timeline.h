#pragma once
// The fixed running order of the show and the protocol every scene loop follows.
#include <cstdint>
#include <span>

namespace driver {

// A scene loop runs its entry from start to end and returns the escape flag (0 or 1).
using SceneLoop = uint8_t (*)(uint32_t start, uint32_t end);

struct TimelineEntry {
    SceneLoop loop;
    uint32_t start;
    uint32_t end;
};

// Set to 1 by a scene loop when the viewer presses Escape; never cleared.
extern uint8_t escapeRequested;

// True when Escape ended the run.
bool runTimeline(std::span<const TimelineEntry> timeline);

}  // namespace driver
