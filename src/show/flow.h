#pragma once
// The program flow: start-up, loading, clock set-up, timeline, fade-out and shutdown. The show
// itself (the timeline table and the scenes' load-time set-ups) is passed in, so that tests
// can run the whole flow with stand-in scenes.
#include <span>

#include "platform/platform.h"
#include "show/timeline.h"

namespace show {

struct Show {
    std::span<const TimelineEntry> timeline;
    void (*setUpFirst)();   // entries 1, 2, 5
    void (*setUpSecond)();  // entries 6, 7, 8
    void (*setUpThird)();   // entries 10, 9, 11
    void (*releaseAll)();   // exit-time clean-up: every 3D scene released once more
};

// The show's own timeline and set-ups.
extern const Show kShow;

// Where the show can start (--from, --from-entry): its entries' first ticks and its last tick.
platform::StartPoints startPoints(const Show& show);

// Below this many bytes of free memory the program warns and waits for a key.
constexpr uint64_t kMemoryNeeded = 31981568;  // 0x1E80000

// Runs the whole program on a started platform; returns the exit code (0 after the show, also
// after Escape). A fatal failure prints its message and ends the process with exit code 1
// through exitProgram.
int runProgram(const platform::Options& options, const Show& show);

// The one way the program ends once the platform is started: finishes the platform's outputs
// after a run that went well (code 0) and drops them after one that failed, flushes standard
// error and output, and exits with the code (1 when the code was 0 but an output could not be
// completed).
[[noreturn]] void exitProgram(int code);

}  // namespace show
