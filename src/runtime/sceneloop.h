#pragma once
// The pieces of the scene-loop protocol, written once for every scene: the clock reading, the
// catch-up of per-tick work, the frame surface, and the keyboard drain.
#include <cstdint>

#include "platform/platform.h"
#include "runtime/clock.h"

namespace runtime {

// A scene loop runs its entry from start to end and returns the escape flag (0 or 1).
using SceneLoop = uint8_t (*)(uint32_t start, uint32_t end);

// Set to 1 by a scene loop when the viewer presses Escape; never cleared.
extern uint8_t escapeRequested;

// A fresh read of the clock (never cached across the tests of a loop).
inline uint32_t currentTick() {
    return demoClock.currentTick.load(std::memory_order_acquire);
}
inline uint32_t syncCount() {
    return demoClock.syncCount.load(std::memory_order_acquire);
}

// The loop condition shared by every scene: before the end tick and no Escape.
inline bool sceneRunning(uint32_t end) {
    return currentTick() < end && escapeRequested == 0;
}

// Takes the current tick once, then while lastTick is below it adds 1 to lastTick and runs the
// per-tick step (which sees the new lastTick).
template <typename Step>
void catchUp(uint32_t& lastTick, Step&& step) {
    const uint32_t now = currentTick();
    while (lastTick < now) {
        ++lastTick;
        step();
    }
}
// The same for loops without per-tick work.
inline void catchUp(uint32_t& lastTick) {
    const uint32_t now = currentTick();
    if (lastTick < now) lastTick = now;
}

// The frame surface (base/frame.h). The program flow attaches the display's surface once it
// exists; until then (and in tests that run scene code without a display) frames go to an
// off-screen frame of the same layout and presents show nothing.
void attachFrameSurface(platform::Surface* surface);  // nullptr detaches
uint32_t* lockFrame();
void unlockFrame();
// Presents the frame surface, after the drawing deferred from it if this present is seen.
void presentFrame();

// A frame nobody will see (platform::framesSeen false: an offline run started at a later tick)
// may leave out drawing that leaves no state behind but the picture, and hand it here. It is
// done before the frame surface is presented where it is seen, or whenever the surface is to be
// read (finishDrawing), and dropped when a later frame draws over it (cancelDeferred). One
// drawing at a time: a later one replaces it. `context` must outlive it.
void deferDrawing(void (*draw)(const void* context), const void* context);
// Draws now when the frame will be seen (dropping any drawing deferred before), or defers it.
void drawFrameOrDefer(void (*draw)(const void* context), const void* context);
// Drops the deferred drawing; with a context, only the drawing deferred with that one.
void cancelDeferred(const void* context = nullptr);
void finishDrawing();

// Reads every waiting key; any Escape (27) among them sets escapeRequested after the drain.
// Returns escapeRequested.
uint8_t drainKeys();

// One pass of a wait on the clock that presents nothing (keeps the offline run deterministic).
void waitPass();

}  // namespace runtime
