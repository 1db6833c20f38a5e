// The program flow: everything from the memory check to the closing banner, in its fixed order.
#include "show/flow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/frame.h"
#include "effects/pixels.h"
#include "runtime/clock.h"
#include "runtime/images.h"
#include "runtime/sceneloop.h"
#include "runtime/start.h"
#include "show/loading.h"

namespace show {

namespace {

// Where the display hint sends a user whose machine opens no usable mode: the README's
// section on display problems.
constexpr char kDisplayHelp[] = "README.md#display-problems";

constexpr char kModule[] = "hudba.xm";
// The module file that musicLoadModule opens; if the load fails, the program ends through
// musicFail.
constexpr int kFadeSteps = 63;

// Prints the music layer's last error as text, closes the music layer and exits with 1. Every
// failed music call in runProgram ends here, so none of those checks return.
[[noreturn]] void musicFail() {
    std::printf("MIDAS error: %s\n", platform::musicErrorText(platform::musicLastError()));
    platform::musicClose();
    exitProgram(1);
}

// This only warns: with less than kMemoryNeeded bytes free it prints and waits for a key, then
// start-up goes on anyway.
void checkMemory() {
    if (platform::queryFreeMemory() >= kMemoryNeeded) return;
    std::printf("Your system has less memory then needed, the demo might not work correctly!\n");
    std::printf("Press any key...\n\n");
    // The flush puts the warning on screen before the blocking key wait, because stdout is made
    // unbuffered only later in runProgram.
    std::fflush(stdout);
    platform::waitKeyPress();
}

// Card detection is skipped when set-up was requested; otherwise a detected card ends the function
// here. Interactive configuration follows. If it fails with a recorded error, the program ends
// through musicFail; if it fails with no error, the user left the set-up, which also exits with 1.
void setUpSound(const platform::Options& options) {
    if (!options.setupRequested && platform::musicDetectCard()) return;
    if (platform::musicConfigure()) return;
    if (platform::musicLastError() != 0) musicFail();
    std::printf("User exit!\n");
    exitProgram(1);
}

// A mode counts as open only when both the open call and the console's own check succeed.
bool openMode(platform::Console* console, int width, int height) {
    return platform::openConsole(console, width, height) && platform::consoleOk(console);
}

// 320 x 240, or the first larger mode that opens; the messages let the failures and the mode
// in use share one line.
platform::Console* openDisplay() {
    // One console object serves every attempt and is released only after every mode has failed.
    platform::Console* console = platform::createConsole();
    if (openMode(console, 320, 240)) return console;

    std::printf("Optimal resolution not found!\n");
    std::printf(
        "If your computer has any useable resolution, demo will use it, but don't wonder\n"
        "how it looks like.....press any key to continue\n");
    platform::waitKeyPress();

    // The modes are tried in order of growing size. Each miss prints its text with no line break
    // except the last, so the misses and the chosen mode share a line. For example, a machine that
    // opens only 512 x 384 prints the 400x300 miss followed by "using 512x384!".
    struct Fallback {
        int width, height;
        const char* notFound;
        const char* inUse;
    };
    // "648x480" is the message the show has always printed for 640 x 480.
    static constexpr Fallback kFallbacks[] = {
        {400, 300, "400x300 not found, ", "using 400x300!\n"},
        {512, 384, "512x384 not found, ", "using 512x384!\n"},
        {640, 480, "648x480 not found, ", "using 640x480!\n"},
        {800, 600, "800x600 not found\n", "using 800x600!\n"},
    };
    for (const Fallback& mode : kFallbacks) {
        if (openMode(console, mode.width, mode.height)) {
            std::printf("%s", mode.inUse);
            return console;
        }
        std::printf("%s", mode.notFound);
    }

    // No mode opened, so the error is reported, the console is released and exitProgram ends the
    // process. Being [[noreturn]], it also covers the missing return.
    platform::consoleError(console, "Could not initialize any useable resolution");
    std::printf("Try to use UniVBE (SciTech Display Doctor)");
    std::printf("You can find it at %s", kDisplayHelp);
    platform::releaseConsole(console);
    exitProgram(1);
}

// The surface has the frame size from base/frame.h. On failure, any surface that was created is
// released along with the console before exiting with 1.
platform::Surface* createFrameSurface(platform::Console* console) {
    platform::Surface* surface =
        platform::createSurface(console, base::kFrameWidth, base::kFrameHeight);
    if (platform::surfaceOk(surface)) return surface;
    platform::consoleError(console, "could not create surface");
    if (surface != nullptr) platform::releaseSurface(surface);
    platform::releaseConsole(console);
    exitProgram(1);
}

// A Show may leave any set-up or release stage null, and such a stage is skipped.
void runStage(void (*stage)()) {
    if (stage != nullptr) stage();
}

// The progress blocks land at rows 15 (after the pictures), then 15 and 29 again after the redraw,
// then 43 and 57. runProgram adds 71 and 85, which makes the seven blocks the loading screen
// expects.
void loadEverything(const Show& show) {
    // The record is cleared before loading, so a failed load leaves something loadingPicture
    // rejects in favour of its built-in picture.
    assets::clearImage(loadingImage);
    assets::loadImage(loadingImage, "load.png");
    showLoadingPicture();

    runtime::loadPictures();
    progressBlock();

    runStage(show.setUpFirst);
    // The cave's set-up has drawn its first frame over the picture.
    redrawLoadingPicture();
    // Resetting the row redraws the block that the redraw covered at row 15, then continues at 29.
    progressRow = kFirstProgressRow;
    progressBlock();
    progressBlock();

    runStage(show.setUpSecond);
    progressBlock();
    runStage(show.setUpThird);
    progressBlock();
}

// Fades the last frame and the music out together, one present per step.
void fadeOut(platform::PlayHandle play) {
    // The frame is copied once, so every step fades from the same source rather than from the
    // previous step's result.
    const uint32_t* frame = runtime::lockFrame();
    const std::vector<uint32_t> copy(frame, frame + base::kFramePixels);
    // level runs from 63 down to 1. fadeToColour gets 4 * level, which is 252 on the first step
    // and 4 on the last, and the music volume is set to the same level.
    for (int level = kFadeSteps; level >= 1; --level) {
        effects::fadeToColour(copy.data(), 0, runtime::lockFrame(),
                              static_cast<uint32_t>(4 * level));
        runtime::presentFrame();
        platform::musicSetVolume(play, level);
    }
}

}  // namespace

// Collects each entry's start in timeline order and raises lastTick to the largest end. For the
// show's table this gives starts 0, 2400, ..., 15270 and a last tick of 15894.
platform::StartPoints startPoints(const Show& show) {
    platform::StartPoints points;
    for (const TimelineEntry& entry : show.timeline) {
        points.entryStarts.push_back(entry.start);
        points.lastTick = std::max(points.lastTick, entry.end);
    }
    return points;
}

void exitProgram(int code) {
    // stopPlatform runs before the flushes, so anything it writes is flushed too. A 0 whose
    // outputs could not be completed becomes 1; any other code passes through unchanged.
    const bool outputsDone = platform::stopPlatform(code == 0);
    std::fflush(stderr);
    std::fflush(stdout);
    std::exit(code == 0 && !outputsDone ? 1 : code);
}

int runProgram(const platform::Options& options, const Show& show) {
    // Attached first, so the platform holds the tick and sync counters before any music call can
    // start timer callbacks.
    platform::attachClock(&runtime::demoClock.currentTick, &runtime::demoClock.syncCount);

    // Start-up.
    checkMemory();
    // Unbuffered from here on, so every message appears at once, including the partial lines of
    // the mode fallbacks.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    platform::musicStartup();
    setUpSound(options);
    platform::Console* console = openDisplay();
    platform::consoleOption(console, "engine");
    platform::Surface* surface = createFrameSurface(console);
    runtime::attachFrameSurface(surface);
    const uint32_t rate = platform::musicRefreshRate();
    // A refresh rate of 0 from the music layer is replaced by 70000.
    runtime::demoClock.refreshRate.store(rate != 0 ? rate : 70000);
    if (!platform::musicInit()) musicFail();
    platform::Module* module = platform::musicLoadModule(kModule);
    if (module == nullptr) musicFail();

    loadEverything(show);

    // Started at a later tick in the window: the music is cued to that moment while the
    // loading screen is up. (Offline the show runs up to the tick, unseen.)
    runtime::Cue cue;
    // Only an on-screen run with a positive --from tick cues the music. Offline runs and tick 0 go
    // through the normal start.
    bool jump = !options.offline && options.fromTick > 0;
    // If cueMusic fails with an error recorded, the program ends. If it fails with none, the tick
    // is past the music's end, so a warning goes to stderr and the show starts from its beginning.
    if (jump && !runtime::cueMusic(module, static_cast<uint32_t>(options.fromTick), cue)) {
        if (platform::musicLastError() != 0) musicFail();
        std::fprintf(stderr,
                     "lockstep: the music never reaches tick %lld; the show starts from "
                     "its beginning\n",
                     static_cast<long long>(options.fromTick));
        jump = false;
    }

    // Clock and music.
    if (!platform::musicSetTimerCallbacks(runtime::demoClock.refreshRate.load(), true,
                                          runtime::onRefresh, nullptr, nullptr)) {
        musicFail();
    }
    // Calibration runs after the timer callbacks are installed and before playback starts. The
    // progress blocks after each step keep the loading screen moving.
    runtime::calibrateCycles();
    progressBlock();
    const platform::PlayHandle play = platform::musicPlayModule(module, true);
    // A play handle of 0 means playback did not start.
    if (play == 0) musicFail();
    if (!runtime::calibrateTickScale(play)) musicFail();
    progressBlock();
    // A jump hands the prepared cue to startAt. Otherwise both counters are reset, so the timeline
    // starts at tick 0 whatever the timer counted during calibration.
    if (jump) {
        if (!runtime::startAt(cue, play)) musicFail();
    } else {
        runtime::demoClock.refreshCount.store(0);
        runtime::demoClock.currentTick.store(0);
    }
    platform::timelineStarted();
    if (!platform::musicSetSyncCallback(play, runtime::onMusicSync)) musicFail();

    // runTimeline returns true only on Escape. The fade runs in both cases.
    if (runTimeline(show.timeline)) std::printf("\nESC pressed!\n");
    fadeOut(play);

    // Shutdown.
    if (!platform::musicSetSyncCallback(play, nullptr)) musicFail();
    if (!platform::musicStopModule(play)) musicFail();
    if (!platform::musicFreeModule(module)) musicFail();
    if (!platform::musicRemoveTimerCallbacks()) musicFail();
    if (!platform::musicClose()) musicFail();
    platform::closeConsole(console);
    // The closing line says the run went well, so it waits for the outputs to be complete.
    if (!platform::finishOutputs()) exitProgram(1);
    std::printf("lockstep: the show is over. Thanks for watching!\n");
    std::fflush(stderr);
    std::fflush(stdout);

    // Resources are released after the banner. The loading image is freed and then cleared, so its
    // size fields are zeroed as well. releaseAll runs last.
    runtime::releaseFlarePicture();
    assets::freeImage(loadingImage);
    assets::clearImage(loadingImage);
    runtime::attachFrameSurface(nullptr);
    platform::releaseSurface(surface);
    platform::releaseConsole(console);
    runtime::releasePictures();
    runStage(show.releaseAll);
    return 0;
}

}  // namespace show
