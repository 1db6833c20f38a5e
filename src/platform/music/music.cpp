// The music player of the platform contract over libopenmpt: call order, handles, error codes
// and texts. Where the sound goes and when it is heard is the backend's part.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/music/errors.h"
#include "platform/music/module.h"
#include "platform/music/player.h"
#include "platform/music/setup_menu.h"
#include "platform/platform.h"
#include "platform/platform_state.h"

namespace platform {

// The opaque module handle given to callers. Each one is owned through a unique_ptr in
// gMusic.modules, so its address stays the same while other entries are added or erased. Pointers
// that come back from callers are checked against that list by findModule before use.
struct Module {
    music::LoadedModule loaded;
};

namespace {

// Holds the whole state of the player. started is set before initialised and cleared after it.
// playing and handle are set together by musicPlayModule and cleared together by stopPlaying. cued
// is a second player used only to render ahead, and cuedModule is set only after a cue finishes.
struct MusicState {
    bool started = false;
    bool deviceChosen = false;
    bool initialised = false;
    bool timerInstalled = false;
    SoundConfig config;
    std::vector<std::unique_ptr<Module>> modules;
    music::Playback playback;
    Module* playing = nullptr;  // the module of the current play handle
    PlayHandle handle = 0;      // 0: nothing plays
    PlayHandle lastHandle = 0;
    music::Playback cued;          // rendered ahead by musicCueModule, never heard as such
    Module* cuedModule = nullptr;  // its module; nullptr when nothing is cued
};

MusicState gMusic;

// Records the code and detail, then returns false, so callers can write `return failWith(...)` or
// chain it after `||`.
bool failWith(int code, const std::string& detail = {}) {
    music::setError(code, detail.c_str());
    return false;
}

bool requireStarted() {
    return gMusic.started || failWith(music::kErrorNotStarted);
}

// Checks started first, so a call made before musicStartup reports kErrorNotStarted rather than
// kErrorNotInitialised.
bool requireInitialised() {
    if (!requireStarted()) return false;
    return gMusic.initialised || failWith(music::kErrorNotInitialised);
}

// Only the handle of the current play passes. Handle 0 always fails, even when nothing plays and
// gMusic.handle is also 0. An older handle fails too: if a stop and a new play returned 4, then 3
// is refused.
bool validHandle(PlayHandle handle) {
    if (!requireInitialised()) return false;
    return (handle != 0 && handle == gMusic.handle) ||
           failWith(music::kErrorBadHandle,
                    "no module plays under play handle " + std::to_string(handle));
}

// Compares addresses only, so nothing is dereferenced before a match is found. The end iterator
// means the pointer was never loaded here or has already been freed.
std::vector<std::unique_ptr<Module>>::iterator findModule(Module* module) {
    return std::find_if(gMusic.modules.begin(), gMusic.modules.end(),
                        [module](const std::unique_ptr<Module>& m) { return m.get() == module; });
}

// stopPlayback skips the destroy when the handle is null, so this may run when nothing is cued.
void dropCue() {
    music::stopPlayback(gMusic.cued);
    gMusic.cuedModule = nullptr;
}

// Stops the backend before destroying the player it renders from. Clearing the module's playing
// flag is what lets musicFreeModule accept that module afterwards.
void stopPlaying() {
    if (!gMusic.handle) return;
    backend().stopPlayback();
    music::stopPlayback(gMusic.playback);
    gMusic.playing->loaded.playing = false;
    gMusic.playing = nullptr;
    gMusic.handle = 0;
}

}  // namespace

// A second startup first closes everything the first one opened. Resetting deviceChosen makes the
// next musicInit detect the device again unless detect or configure runs first.
void musicStartup() {
    if (gMusic.started) musicClose();
    gMusic.started = true;
    gMusic.deviceChosen = false;
    gMusic.config = SoundConfig{};
    music::clearError();
}

// The detected settings replace gMusic.config only on success, so a failed detection keeps any
// earlier choice.
bool musicDetectCard() {
    if (!requireStarted()) return false;
    std::string error;
    SoundConfig config;
    if (!backend().detectSound(config, error)) return failWith(music::kErrorNoSoundCard, error);
    gMusic.config = config;
    gMusic.deviceChosen = true;
    return true;
}

// The menu works on a copy, and gMusic.config changes only on kAccepted. Because the error is
// cleared first, kLeft returns false with no error recorded by this call.
bool musicConfigure() {
    if (!requireStarted()) return false;
    music::clearError();
    SoundConfig config = gMusic.config;
    int code = 0;
    std::string error;
    switch (music::runSoundSetup(backend().soundDevices(), config, code, error)) {
        case music::SetupResult::kAccepted:
            gMusic.config = config;
            gMusic.deviceChosen = true;
            return true;
        case music::SetupResult::kLeft:
            return false;
        case music::SetupResult::kFailed:
            break;
    }
    return failWith(code, error);
}

uint32_t musicRefreshRate() {
    return backend().refreshRate();
}

// Calling this again after success does nothing. When detection fails, the last listed device and
// its first rate are used: with three devices, device 2 is chosen. With no devices, device 0 at
// 48000 Hz is used. deviceChosen is set either way, so a later call does not detect again.
bool musicInit() {
    if (!requireStarted()) return false;
    if (gMusic.initialised) return true;
    if (!gMusic.deviceChosen) {
        // Nobody chose: detection decides, and without an answer the silent output serves.
        std::string ignored;
        if (!backend().detectSound(gMusic.config, ignored)) {
            const std::vector<SoundDevice> devices = backend().soundDevices();
            gMusic.config.device = devices.empty() ? 0 : static_cast<int>(devices.size()) - 1;
            gMusic.config.sampleRate = devices.empty() || devices.back().rates.empty()
                                           ? 48000
                                           : devices.back().rates.front();
        }
        gMusic.deviceChosen = true;
    }
    std::string error;
    if (!backend().openSound(gMusic.config, error)) return failWith(music::kErrorOutput, error);
    gMusic.initialised = true;
    return true;
}

// The unnamed bool is ignored. Null callbacks are left out of the list. The old timer is stopped
// before the new one starts, so if the start fails, no timer runs and timerInstalled reflects
// that.
bool musicSetTimerCallbacks(uint32_t rateMilliHz, bool, TimerCallback beforeRetrace,
                            TimerCallback atRetrace, TimerCallback duringRetrace) {
    if (!requireStarted()) return false;
    if (rateMilliHz == 0)
        return failWith(music::kErrorBadArgument, "a refresh timer cannot run at 0 Hz");
    // Without retrace phases to tell apart, the three callbacks run one after another at each
    // refresh, in their order in the retrace.
    std::vector<TimerCallback> callbacks;
    for (TimerCallback callback : {beforeRetrace, atRetrace, duringRetrace})
        if (callback) callbacks.push_back(callback);
    if (gMusic.timerInstalled) backend().stopTimer();
    std::string error;
    if (!backend().startTimer(rateMilliHz, callbacks, error)) {
        gMusic.timerInstalled = false;
        return failWith(music::kErrorTimer, error);
    }
    gMusic.timerInstalled = true;
    return true;
}

// If loading fails, freeModule releases whatever loadModule left in module->loaded before the
// unique_ptr deletes it. An allocation failure anywhere in the block is reported as
// kErrorModuleOpen.
Module* musicLoadModule(const char* fileName) {
    if (!requireInitialised()) return nullptr;
    if (!fileName) {
        failWith(music::kErrorBadArgument, "no module file name was given");
        return nullptr;
    }
    try {
        auto module = std::make_unique<Module>();
        int code = 0;
        std::string error;
        if (!music::loadModule(fileName, module->loaded, code, error)) {
            music::freeModule(module->loaded);
            failWith(code, error);
            return nullptr;
        }
        gMusic.modules.push_back(std::move(module));
        return gMusic.modules.back().get();
    } catch (const std::bad_alloc&) {
        failWith(music::kErrorModuleOpen,
                 std::string(fileName) + ": there is not enough memory to load it");
        return nullptr;
    }
}

// Only one module plays at a time, and each play opens a fresh player from the module's bytes. The
// backend is started last, after the handle and flags are set. Handles count up by one, and after
// the largest value they wrap to 1.
PlayHandle musicPlayModule(Module* module, bool loop) {
    if (!requireInitialised()) return 0;
    if (findModule(module) == gMusic.modules.end()) {
        failWith(music::kErrorBadHandle, "no such module is loaded");
        return 0;
    }
    if (gMusic.handle) {
        failWith(music::kErrorModuleBusy, "a module is already playing; stop it first");
        return 0;
    }
    std::string error;
    if (!music::startPlayback(gMusic.playback, module->loaded,
                              static_cast<int>(gMusic.config.sampleRate), loop, error)) {
        failWith(music::kErrorModuleCorrupt, error);
        return 0;
    }
    module->loaded.playing = true;
    gMusic.playing = module;
    // Handles count up and skip 0, which means "none".
    gMusic.lastHandle = gMusic.lastHandle + 1 == 0 ? 1 : gMusic.lastHandle + 1;
    gMusic.handle = gMusic.lastHandle;
    backend().startPlayback(&gMusic.playback);
    return gMusic.handle;
}

bool musicPlayStatus(PlayHandle handle, PlayStatus* status) {
    if (!validHandle(handle)) return false;
    if (!status)
        return failWith(music::kErrorBadArgument, "no place for the play status was given");
    *status = backend().heardStatus(gMusic.playback);
    return true;
}

// The default heard status is whatever deliver() last stored in the playback's atomics.
PlayStatus Backend::heardStatus(const music::Playback& playback) {
    return music::status(playback);
}

// The message numbers outputs from 1, so an index of 3 out of range is reported as "number 4". A
// negative index is refused as well.
const SoundDevice* chosenSoundDevice(const std::vector<SoundDevice>& devices,
                                     const SoundConfig& config, std::string& error) {
    if (config.device < 0 || config.device >= static_cast<int>(devices.size())) {
        error = "there is no sound output number " + std::to_string(config.device + 1);
        return nullptr;
    }
    return &devices[static_cast<size_t>(config.device)];
}

bool musicSetSyncCallback(PlayHandle handle, SyncCallback callback) {
    if (!validHandle(handle)) return false;
    // The callback is stored atomically. It is used from the next W command that deliver()
    // reaches, which can be within a row being delivered.
    gMusic.playback.syncCallback.store(callback);
    return true;
}

// Unlike the other calls, this one records no error: a wrong handle is simply ignored. The level
// is clamped, so 80 becomes 64, and the renderer glides to it.
void musicSetVolume(PlayHandle handle, int volume) {
    if (handle == 0 || handle != gMusic.handle) return;
    gMusic.playback.volume.store(std::clamp(volume, 0, 64));
}

bool musicStopModule(PlayHandle handle) {
    if (!validHandle(handle)) return false;
    stopPlaying();
    return true;
}

// A playing module is refused. A cue of this module is dropped first, because the cued player
// points at module->loaded, which is about to be freed.
bool musicFreeModule(Module* module) {
    if (!requireInitialised()) return false;
    auto found = findModule(module);
    if (found == gMusic.modules.end())
        return failWith(music::kErrorBadHandle, "no such module is loaded");
    if (module->loaded.playing)
        return failWith(music::kErrorModuleBusy, "the module is still playing; stop it first");
    if (gMusic.cuedModule == module) dropCue();
    music::freeModule(module->loaded);
    gMusic.modules.erase(found);
    return true;
}

// Succeeds even when no timer is installed, so it can be called more than once.
bool musicRemoveTimerCallbacks() {
    if (!requireStarted()) return false;
    if (gMusic.timerInstalled) backend().stopTimer();
    gMusic.timerInstalled = false;
    return true;
}

bool musicClose() {
    // Also the last call of the failure path, so it cleans up from any state.
    if (!gMusic.started) return true;
    // Both players are closed before the sound output closes and before the modules they point at
    // are freed.
    stopPlaying();
    dropCue();
    if (gMusic.timerInstalled) backend().stopTimer();
    gMusic.timerInstalled = false;
    if (gMusic.initialised) backend().closeSound();
    gMusic.initialised = false;
    for (auto& module : gMusic.modules) music::freeModule(module->loaded);
    gMusic.modules.clear();
    gMusic.started = false;
    return true;
}

// Renders the module silently ahead, looping, in gMusic.cued. After each row, stop is asked for
// the total frame count to reach, counted from the start of the cue. Until the first row answers,
// the target is unlimited. Reaching limitSeconds × rate frames drops the cue and returns false
// with no error: for example, 10 s at 48000 Hz is 480000 frames, and a limit of 0 fails at once.
bool musicCueModule(Module* module, CueStop stop, void* context, uint32_t limitSeconds) {
    if (!requireInitialised()) return false;
    if (findModule(module) == gMusic.modules.end())
        return failWith(music::kErrorBadHandle, "no such module is loaded");
    if (stop == nullptr) return failWith(music::kErrorBadArgument, "no cue stop was given");
    dropCue();
    std::string error;
    const uint32_t rate = gMusic.config.sampleRate;
    if (!music::startPlayback(gMusic.cued, module->loaded, static_cast<int>(rate), true, error))
        return failWith(music::kErrorModuleCorrupt, error);

    // Blocks of this many frames: a row that moves the stop back can find the cue past it by
    // less than one (5 ms at 48 kHz), while the render calls stay few.
    constexpr uint64_t kBlock = music::kPositionBlock * 32;
    // The buffer holds two floats per frame because the output is interleaved stereo. The rendered
    // frames are thrown away; only the rows matter.
    std::vector<float> scratch(2 * kBlock);
    std::vector<music::RowEvent> rows;
    const uint64_t limitFrames = uint64_t{limitSeconds} * rate;
    uint64_t done = 0;
    uint64_t until = UINT64_MAX;
    while (done < until) {
        if (done >= limitFrames) {
            dropCue();
            music::clearError();
            return false;
        }
        // The last block is cut so rendering stops exactly at the target. For example, with until
        // 100 frames past done, only 100 frames are rendered rather than 256.
        const size_t count = static_cast<size_t>(std::min(kBlock, until - done));
        rows.clear();
        music::render(gMusic.cued, scratch.data(), count, rows);
        for (const music::RowEvent& row : rows) {
            // The status follows the rows; nothing is called back, nothing heard.
            music::deliver(gMusic.cued, row);
            const CueRow reported{done + row.frame, row.position, row.loopCount,
                                  static_cast<uint32_t>(row.sync.end - row.sync.begin)};
            // The row's frame is given from the start of the cue. Only the last answer in a block
            // counts for the next block.
            until = stop(context, reported, rate);
        }
        done += count;
    }
    // Set only on success. musicPlayCued accepts the cue only while this same module is playing.
    gMusic.cuedModule = module;
    return true;
}

// The backend stops before the hand-over, because neither player may be rendering during it.
// gMusic.playback keeps its volume and sync callback and takes the cued player, position and heard
// status. The cued side is left empty.
bool musicPlayCued(PlayHandle handle) {
    if (!validHandle(handle)) return false;
    if (gMusic.cuedModule == nullptr || gMusic.cuedModule != gMusic.playing)
        return failWith(music::kErrorBadArgument, "nothing is cued for the module that plays");
    backend().stopPlayback();
    music::handOver(gMusic.playback, gMusic.cued);
    gMusic.cuedModule = nullptr;
    backend().startPlayback(&gMusic.playback);
    return true;
}

int musicLastError() {
    return music::lastError();
}
const char* musicErrorText(int code) {
    return music::errorText(code);
}

}  // namespace platform
