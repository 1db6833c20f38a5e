// The frame surface, keyboard and wait steps shared by every scene loop and the program flow.
#include "runtime/sceneloop.h"

#include <vector>

#include "base/frame.h"

namespace runtime {

uint8_t escapeRequested = 0;

namespace {

constexpr int kEscape = 27;

// While this is null, lockFrame hands out a zeroed off-screen buffer of the frame's layout, and
// unlocking and presenting do nothing.
platform::Surface* frameSurface = nullptr;
void (*deferred)(const void*) = nullptr;
const void* deferredContext = nullptr;

uint32_t* offscreenFrame() {
    // Static, so it is allocated once on first use and the same pointer comes back on every lock.
    static std::vector<uint32_t> frame(base::kFramePixels, 0);
    return frame.data();
}

}  // namespace

void attachFrameSurface(platform::Surface* surface) {
    frameSurface = surface;
}

uint32_t* lockFrame() {
    if (frameSurface == nullptr) return offscreenFrame();
    return platform::lockSurface(frameSurface);
}

void unlockFrame() {
    if (frameSurface != nullptr) platform::unlockSurface(frameSurface);
}

void presentFrame() {
    // A frame can be presented twice, and the second time be the first that is seen.
    if (deferred != nullptr && platform::framesSeen()) finishDrawing();
    if (frameSurface != nullptr) platform::presentSurface(frameSurface);
}

void deferDrawing(void (*draw)(const void* context), const void* context) {
    deferred = draw;
    deferredContext = context;
}

void drawFrameOrDefer(void (*draw)(const void* context), const void* context) {
    if (!platform::framesSeen()) {
        deferDrawing(draw, context);
        return;
    }
    // Whatever was deferred earlier is dropped because this frame draws over it.
    deferred = nullptr;
    draw(context);
}

void cancelDeferred(const void* context) {
    if (context == nullptr || context == deferredContext) deferred = nullptr;
}

void finishDrawing() {
    // Cleared before the call, so the drawing runs only once, and a drawing it defers in turn is
    // kept.
    void (*draw)(const void*) = deferred;
    deferred = nullptr;
    if (draw != nullptr) draw(deferredContext);
}

// Every waiting key is read, so later frames do not see stale ones.
uint8_t drainKeys() {
    bool escape = false;
    while (platform::keyWaiting()) {
        if (platform::readKey() == kEscape) escape = true;
    }
    // The flag is only ever set, so a later call with no Escape still returns 1.
    if (escape) escapeRequested = 1;
    return escapeRequested;
}

void waitPass() {
    platform::waitHook();
}

}  // namespace runtime
