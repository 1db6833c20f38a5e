// The live backend: an SDL window and sound output, the display's refresh as a timer thread,
// the monotonic clock as the cycle counter, and the machine's own free memory.
#include <cstdio>
#include <thread>

#include "platform/backend.h"
#include "platform/live/live.h"
#include "platform/system.h"

namespace platform::live {
namespace {

// The wait hook's pause: short enough that a busy-wait sees a refresh within a fraction of a
// millisecond, long enough to leave the processor to the sound and timer threads.
constexpr uint64_t kWaitPauseNs = 250'000;
// Waits pump the window's events this often, so that it stays responsive (and its close box
// works) through the calibrations, which present nothing for seconds.
constexpr uint64_t kPumpIntervalNs = 20'000'000;

constexpr uint32_t kPreferredRate = 48000;

struct LiveBackend final : Backend {
    Options options;
    std::thread::id mainThread = std::this_thread::get_id();
    Window window;
    RefreshTimer timer;
    SoundOutput sound;
    bool audioReady = false;  // SDL's audio subsystem answered
    int detectedDevice = -1;  // the output detection chose, while it is the one in use
    bool finished = false;

    ~LiveBackend() override { finish(); }

    bool onMainThread() const { return std::this_thread::get_id() == mainThread; }

    bool initAudio() {
        if (!audioReady) audioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return audioReady;
    }

    // -- Display ---------------------------------------------------------------------------

    bool openMode(int width, int height) override {
        std::string error;
        return openWindow(window, width, height, options.windowScale, options.fullscreen, error);
    }

    void closeMode() override { closeWindow(window); }

    void present(const uint32_t* pixels, int width, int height) override {
        presentWindow(window, pixels, width, height);
    }

    // -- Keyboard --------------------------------------------------------------------------

    bool keyWaiting() override {
        if (!window.window) return false;
        pumpEvents(window);
        return !window.keys.empty();
    }

    int readKey() override {
        if (!keyWaiting()) return 0;
        const int key = window.keys.front();
        window.keys.pop_front();
        return key;
    }

    void waitKeyPress() override {
        // Before the window opens, and after it closes, the terminal is the keyboard.
        if (!window.window) {
            Backend::waitKeyPress();
            return;
        }
        while (window.window && window.keys.empty()) {
            SDL_WaitEventTimeout(nullptr, 50);
            pumpEvents(window);
        }
        if (!window.keys.empty()) window.keys.pop_front();
    }

    // -- Time and memory -------------------------------------------------------------------

    uint64_t cycleCounter() override { return monotonicNs(); }

    void waitHook() override {
        if (window.window && onMainThread() && monotonicNs() - window.lastPump > kPumpIntervalNs)
            pumpEvents(window);
        sleepUntilNs(monotonicNs() + kWaitPauseNs);
    }

    uint64_t freeMemory() override {
        if (options.freeMemorySet) return options.freeMemory;
        // An unreadable count keeps the default rather than warning about memory nobody
        // measured.
        const uint64_t measured = systemFreeMemory();
        return measured > 0 ? measured : options.freeMemory;
    }

    uint32_t refreshRate() override { return desktopRefreshRate(window); }

    bool startTimer(uint32_t rateMilliHz, const std::vector<TimerCallback>& callbacks,
                    std::string& error) override {
        if (!live::startTimer(timer, rateMilliHz, callbacks, error)) return false;
        paceAtClockRate(window, rateMilliHz);
        return true;
    }

    void stopTimer() override { live::stopTimer(timer); }

    // -- Sound -----------------------------------------------------------------------------

    std::vector<SoundDevice> soundDevices() override {
        std::vector<SoundDevice> devices;
        if (initAudio()) {
            devices.push_back({"System default output", false, {kPreferredRate, 44100}});
            const int count = SDL_GetNumAudioDevices(0);
            for (int i = 0; i < count; ++i) {
                const char* name = SDL_GetAudioDeviceName(i, 0);
                if (name) devices.push_back({name, false, {kPreferredRate, 44100}});
            }
        }
        // Plays the music in real time with nothing to hear: the show keeps its clock.
        devices.push_back({"No sound", true, {kPreferredRate}});
        return devices;
    }

    bool detectSound(SoundConfig& config, std::string&) override {
        const std::vector<SoundDevice> devices = soundDevices();
        // Without any output the silent one is the answer: the show still runs in time.
        config.device = devices.size() > 1 ? 0 : static_cast<int>(devices.size()) - 1;
        config.sampleRate = kPreferredRate;
        detectedDevice = config.device;
        return true;
    }

    bool openSound(const SoundConfig& config, std::string& error) override {
        const std::vector<SoundDevice> devices = soundDevices();
        const SoundDevice* chosen = chosenSoundDevice(devices, config, error);
        if (!chosen) return false;
        // Output 0 is the system's default, opened without a name.
        const std::string name = config.device == 0 ? std::string() : chosen->name;
        if (openOutput(sound, chosen->silent, name, config.sampleRate, error)) return true;
        if (config.device != detectedDevice || chosen->silent) return false;
        // The output detection picked does not open after all: the show goes on in silence
        // rather than not at all. An output chosen by hand reports its failure instead.
        std::fprintf(stderr, "lockstep: %s; playing without sound\n", error.c_str());
        error.clear();
        return openOutput(sound, true, {}, config.sampleRate, error);
    }

    void closeSound() override { closeOutput(sound); }

    void startPlayback(music::Playback* playback) override { setPlayback(sound, playback); }
    void stopPlayback() override { setPlayback(sound, nullptr); }

    bool finish() override {
        if (finished) return true;
        finished = true;
        live::stopTimer(timer);
        closeOutput(sound);
        closeWindow(window);
        SDL_Quit();
        return true;
    }
};

}  // namespace
}  // namespace platform::live

namespace platform {

std::unique_ptr<Backend> makeLiveBackend(const Options& options, std::string& error) {
    // Ctrl+C ends the program as it does offline, instead of becoming a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* kNoDisplay =
        "; record the show with --record FILE.mp4, or run it in virtual time with --offline";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("there is no display to show the window on (") + SDL_GetError() + ")" +
                kNoDisplay;
        return nullptr;
    }
    // Without a display SDL falls back on drivers that draw into memory: a show nobody can
    // see. They serve only when asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(requested && driver == requested)) {
        SDL_Quit();
        error = std::string("there is no display to show the window on") + kNoDisplay;
        return nullptr;
    }
    auto backend = std::make_unique<live::LiveBackend>();
    backend->options = options;
    return backend;
}

}  // namespace platform
