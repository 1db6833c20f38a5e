// The shared front of the platform contract: display objects, keyboard, time and the start and
// end of the backend. The music player's front is in music/music.cpp.
#include "platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/backend.h"
#include "platform/partial_files.h"
#include "platform/platform_state.h"
#include "platform/terminal.h"

namespace platform {

struct Console {
    bool open = false;
    int width = 0;
    int height = 0;
};

struct Surface {
    Console* console = nullptr;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

namespace {

// Owned here and deleted by stopPlatform; a plain pointer so that no static destructor can run
// before the exit handler that still needs it.
Backend* gBackend = nullptr;
bool gExitHandlerInstalled = false;

const std::atomic<uint32_t>* gCurrentTick = nullptr;
const std::atomic<uint32_t>* gSyncCount = nullptr;
int64_t gEscapeAt = -1;
std::atomic<bool> gTimelineStarted{false};
std::atomic<bool> gEscapeWaiting{false};
std::atomic<bool> gEscapeTaken{false};
int64_t gFromTick = -1;  // offline slices only
bool gFramesSeen = true;

// --trace: one line per present and per change of the sync count, with the cycle counter's
// nanoseconds since the platform started. Presents come from the main thread, sync events
// from the backend's sound or timer thread.
std::mutex gTraceLock;  // guards the three below
FILE* gTrace = nullptr;
uint64_t gTraceOrigin = 0;
uint32_t gTracedSync = 0;
std::atomic<bool> gTracing{false};  // spares the presents the frame hash when not tracing

void onFatalSignal(int signalNumber) {
    terminal::restore();
    partial::removeAll();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void closeTrace() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    gTracing = false;
    if (gTrace != nullptr) std::fclose(gTrace);
    gTrace = nullptr;
}

// The caller holds gTraceLock.
void traceLocked(const char* event, uint64_t frameHash) {
    if (gTrace == nullptr) return;
    const uint64_t now = gBackend ? gBackend->cycleCounter() : 0;
    std::fprintf(gTrace, "%s,%lld,%u,%u,%016llx\n", event,
                 static_cast<long long>(now - gTraceOrigin), attachedTick(), attachedSyncCount(),
                 static_cast<unsigned long long>(frameHash));
}

void trace(const char* event, uint64_t frameHash) {
    std::lock_guard<std::mutex> lock(gTraceLock);
    traceLocked(event, frameHash);
}

// A line whenever the sync count has moved since the last one.
void traceSyncCount() {
    std::lock_guard<std::mutex> lock(gTraceLock);
    const uint32_t count = attachedSyncCount();
    if (gTrace == nullptr || count == gTracedSync) return;
    gTracedSync = count;
    traceLocked("sync", 0);
}

// FNV-1a over the pixels' colours (their unused top byte left out): enough to tell one picture
// from another, and to match a trace against the frames written.
uint64_t frameHash(const std::vector<uint32_t>& pixels) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t pixel : pixels) {
        hash ^= pixel & 0x00FFFFFFu;
        hash *= 1099511628211ull;
    }
    return hash;
}

void atExit() {
    if (gBackend) {
        gBackend->emergencyFinish();
        delete gBackend;
        gBackend = nullptr;
    }
    closeTrace();
    terminal::restore();
}

void installExitHandling() {
    if (gExitHandlerInstalled) return;
    gExitHandlerInstalled = true;
    std::atexit(atExit);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signalNumber, onFatalSignal);
    // Under a file size limit (ulimit -f), the write that passes it then fails with "File too
    // large", which the outputs report, instead of the signal killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

Backend& backend() {
    if (!gBackend) {
        std::string error;
        gBackend = makeOfflineBackend(Options{}, error).release();
        installExitHandling();
    }
    return *gBackend;
}

bool startPlatform(const Options& options) {
    if (gBackend) stopPlatform();
    gEscapeAt = options.escapeAt;
    gTimelineStarted = false;
    gEscapeWaiting = false;
    gEscapeTaken = false;
    // A slice is the offline run's own: in the window the show jumps to the tick instead.
    sliceFrom(options.offline ? options.fromTick : -1);
    closeTrace();
    if (!options.traceFile.empty()) {
        FILE* file = std::fopen(options.traceFile.c_str(), "w");
        if (file == nullptr) {
            std::fprintf(stderr, "lockstep: cannot write --trace %s: %s\n",
                         options.traceFile.c_str(), std::strerror(errno));
            return false;
        }
        std::fprintf(file, "event,ns,tick,sync_count,frame\n");
        std::lock_guard<std::mutex> lock(gTraceLock);
        gTrace = file;
        gTracedSync = 0;
    }

    if (!options.dataDir.empty() && chdir(options.dataDir.c_str()) != 0) {
        std::fprintf(stderr, "lockstep: cannot use %s as the data directory: %s\n",
                     options.dataDir.c_str(), std::strerror(errno));
        return false;
    }
    std::string error;
    std::unique_ptr<Backend> made =
        options.offline ? makeOfflineBackend(options, error) : makeLiveBackend(options, error);
    if (!made) {
        std::fprintf(stderr, "lockstep: %s\n", error.c_str());
        return false;
    }
    useBackend(std::move(made));
    std::lock_guard<std::mutex> lock(gTraceLock);
    gTraceOrigin = gBackend->cycleCounter();
    gTracing = gTrace != nullptr;
    return true;
}

void useBackend(std::unique_ptr<Backend> made) {
    if (gBackend) stopPlatform();
    gBackend = made.release();
    installExitHandling();
}

bool finishOutputs() {
    return !gBackend || gBackend->finish();
}

bool stopPlatform(bool complete) {
    if (!gBackend) return true;
    if (!complete) gBackend->abandonOutputs();
    const bool ok = gBackend->finish();
    closeTrace();
    delete gBackend;
    gBackend = nullptr;
    terminal::restore();
    return ok;
}

void attachClock(const std::atomic<uint32_t>* currentTick, const std::atomic<uint32_t>* syncCount) {
    gCurrentTick = currentTick;
    gSyncCount = syncCount;
}

void timelineStarted() {
    gTimelineStarted = true;
    trace("start", 0);
    observeEscapeAt();
}

void sliceFrom(int64_t tick) {
    gFromTick = tick;
    gFramesSeen = tick < 0;
}

bool framesSeen() {
    if (!gFramesSeen && gTimelineStarted && static_cast<int64_t>(attachedTick()) >= gFromTick)
        gFramesSeen = true;
    return gFramesSeen;
}

uint32_t attachedTick() {
    return gCurrentTick ? gCurrentTick->load() : 0;
}
uint32_t attachedSyncCount() {
    return gSyncCount ? gSyncCount->load() : 0;
}
bool timelineRunning() {
    return gTimelineStarted.load();
}

void observeEscapeAt() {
    if (gTracing) traceSyncCount();
    if (gEscapeAt < 0 || !gTimelineStarted || gEscapeWaiting.load(std::memory_order_relaxed))
        return;
    // Latched: an anchor may set the clock back below the tick, and the key must stay.
    if (static_cast<int64_t>(attachedTick()) >= gEscapeAt) gEscapeWaiting = true;
}

// ---------------------------------------------------------------------------------------------

Console* createConsole() {
    return new Console;
}

bool openConsole(Console* console, int width, int height) {
    if (!console) return false;
    if (console->open) {
        backend().closeMode();
        console->open = false;
    }
    if (width <= 0 || height <= 0 || !backend().openMode(width, height)) return false;
    console->open = true;
    console->width = width;
    console->height = height;
    return true;
}

bool consoleOk(const Console* console) {
    return console && console->open;
}

bool consoleOption(Console* console, const char* text) {
    // "engine" is the one option ever passed; no backend has a use for it.
    return consoleOk(console) && text != nullptr;
}

Surface* createSurface(Console* console, int width, int height) {
    constexpr int kLargest = 8192;  // keeps width * height * 4 far from overflowing
    if (!consoleOk(console) || width <= 0 || height <= 0 || width > kLargest || height > kLargest)
        return nullptr;
    Surface* surface = new Surface;
    surface->console = console;
    surface->width = width;
    surface->height = height;
    surface->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return surface;
}

bool surfaceOk(const Surface* surface) {
    return surface && !surface->pixels.empty();
}

uint32_t* lockSurface(Surface* surface) {
    if (!surfaceOk(surface)) return nullptr;
    backend().surfaceLocked();
    return surface->pixels.data();
}

void unlockSurface(Surface* surface) {
    if (surfaceOk(surface)) backend().surfaceUnlocked();
}

void presentSurface(Surface* surface) {
    // Nothing is shown without an open mode, and so, offline, no time passes either.
    if (!surfaceOk(surface) || !consoleOk(surface->console)) return;
    if (gTracing) trace("present", frameHash(surface->pixels));
    backend().present(surface->pixels.data(), surface->width, surface->height);
}

void consoleError(Console* console, const char* text) {
    closeConsole(console);
    std::printf("ptc error: %s\n", text ? text : "");
    std::fflush(stdout);
}

void closeConsole(Console* console) {
    if (!consoleOk(console)) return;
    backend().closeMode();
    console->open = false;
}

void releaseSurface(Surface* surface) {
    delete surface;
}

void releaseConsole(Console* console) {
    closeConsole(console);
    delete console;
}

// ---------------------------------------------------------------------------------------------

bool keyWaiting() {
    observeEscapeAt();
    if (gEscapeWaiting && !gEscapeTaken) return true;
    return backend().keyWaiting();
}

int readKey() {
    observeEscapeAt();
    if (gEscapeWaiting && !gEscapeTaken) {
        gEscapeTaken = true;
        return 27;
    }
    return backend().readKey();
}

void waitKeyPress() {
    std::fflush(stdout);
    backend().waitKeyPress();
}

void Backend::waitKeyPress() {
    terminal::enterRaw();
    terminal::readByte();
    terminal::leaveRaw();
}

uint64_t readCycleCounter() {
    return backend().cycleCounter();
}
uint64_t queryFreeMemory() {
    return backend().freeMemory();
}
void waitHook() {
    backend().waitHook();
}

}  // namespace platform
