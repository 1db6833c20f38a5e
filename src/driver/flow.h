#pragma once
// The program flow: start-up, loading, clock set-up, timeline, fade-out and shutdown. The show
// itself (the timeline table and the scenes' load-time set-ups) is passed in, so that tests
// can run the whole flow with stand-in scenes.
#include <span>

#include "driver/timeline.h"
#include "platform/platform.h"

namespace driver {

struct Show {
    std::span<const TimelineEntry> timeline;
    void (*setUpFirst)();    // entries 1, 2, 5
    void (*setUpSecond)();   // entries 6, 7, 8
    void (*setUpThird)();    // entries 10, 9, 11
    void (*releaseAll)();    // exit-time clean-up: every 3D scene released once more
};

// Runs the whole program; returns the exit code (0 after the show, 1 after a fatal failure).
int runProgram(const platform::Options& options, const Show& show);

}  // namespace driver
