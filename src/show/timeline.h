#pragma once
// The fixed running order of the show: each entry's scene loop between its ticks.
#include <cstdint>
#include <span>

#include "runtime/sceneloop.h"

namespace show {

struct TimelineEntry {
    runtime::SceneLoop loop;
    uint32_t start;
    uint32_t end;
};

// True when Escape ended the run.
bool runTimeline(std::span<const TimelineEntry> timeline);

}  // namespace show
