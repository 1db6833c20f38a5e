// The browser's live backend: the canvas of the page as the display, the page's animation
// frames as the refresh timer, the music mixed here and played by the page's AudioWorklet,
// keys from the page. In the browser build it is what makeLiveBackend gives; --offline runs
// the offline backend as everywhere (with the page as its capture sink, page_capture.cpp).
//
// The program runs on the page's only thread. Where the live backend has threads, this one
// has the moments the program gives the page back: a present waits for the display's next
// animation frame, a wait pass for about a millisecond. In those gaps the page calls in:
// lockstep_web_frame at every animation frame (the refreshes due, then the sound), and
// lockstep_web_pump when a rendered row is due to be heard.
#include <emscripten.h>
#include <emscripten/heap.h>
#include <unistd.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/music/player.h"
#include "platform/web/page.h"

namespace platform::web {
namespace {

constexpr uint32_t kPreferredRate = 48000;
// Music is rendered in blocks of this many frames (21 ms at 48 kHz) and kept this far ahead
// of what the audio graph has taken: a longer stall of the page (a scene's first frame, a
// collection) would leave the worklet without sound. Being heard later than rendered costs
// nothing: rows are delivered when heard.
constexpr size_t kBlockFrames = 1024;
constexpr double kLeadMs = 150.0;
// As in the live backend: refreshes more than this late are dropped rather than caught up
// (a hidden tab gets no animation frames, and a burst would only make the clock jump).
constexpr double kCatchUpMs = 250.0;
// A wait pass gives the page back for this long; browsers make it 4 ms once passes follow
// each other, still a few passes per tick of the demo clock.
constexpr int kWaitPauseMs = 1;
constexpr int kKeyPauseMs = 20;
constexpr int kRateWaitMs = 1000;
constexpr size_t kKeyQueueLimit = 64;  // older keys are dropped beyond this, as live

// A rendered row and the frame of the stream at which it begins.
struct HeardRow {
    double frame;
    music::RowEvent row;
};

struct WebBackend;
WebBackend* gRunning = nullptr;  // the backend the page's calls reach

struct WebBackend final : Backend {
    Options options;
    bool modeOpen = false;
    std::vector<uint32_t> rgba;  // the frame as the canvas takes it: bytes R, G, B, 255
    std::deque<int> keys;
    bool finished = false;

    // The refresh timer, on a grid of `periodMs` from the first animation frame after it
    // started; refreshes are counted on it, so frames that come late or are dropped neither
    // lose refreshes nor add any.
    bool timerOn = false;
    std::vector<TimerCallback> callbacks;
    double periodMs = 0;
    double gridStartMs = -1;
    int64_t refreshesRun = 0;

    // Sound: one stream of frames from openSound on, rendered `posted` frames far.
    bool soundOpen = false;
    bool silent = false;
    uint32_t rate = kPreferredRate;
    double posted = 0;
    double silentStartMs = 0;
    music::Playback* playback = nullptr;
    std::vector<float> block;
    std::vector<music::RowEvent> rendered;
    std::deque<HeardRow> pending;
    bool pumping = false;

    WebBackend() { gRunning = this; }
    ~WebBackend() override {
        finish();
        if (gRunning == this) gRunning = nullptr;
    }

    // -- Display ---------------------------------------------------------------------------

    bool openMode(int width, int height) override {
        modeOpen = page::openCanvas(width, height);
        return modeOpen;
    }

    void closeMode() override {
        if (modeOpen) page::closeCanvas();
        modeOpen = false;
    }

    void present(const uint32_t* pixels, int width, int height) override {
        if (!modeOpen) return;
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        rgba.resize(count);
        uint32_t* out = rgba.data();
        // 0x00RRGGBB to the bytes R, G, B, 255 (a little-endian word 0xFFBBGGRR).
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = pixels[i];
            out[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
        }
        page::showPixels(reinterpret_cast<const uint8_t*>(out), width, height);
        page::waitFrame();
    }

    // -- Keyboard --------------------------------------------------------------------------

    void queueKey(int code) {
        if (code <= 0) return;
        if (keys.size() >= kKeyQueueLimit) keys.pop_front();
        keys.push_back(code);
    }

    bool keyWaiting() override { return !keys.empty(); }

    int readKey() override {
        if (keys.empty()) return 0;
        const int key = keys.front();
        keys.pop_front();
        return key;
    }

    void waitKeyPress() override {
        while (keys.empty()) page::pause(kKeyPauseMs);
        keys.pop_front();
    }

    // -- Time and memory -------------------------------------------------------------------

    uint64_t cycleCounter() override { return static_cast<uint64_t>(page::nowMs() * 1.0e6); }

    void waitHook() override {
        pumpSound();
        page::pause(kWaitPauseMs);
    }

    uint64_t freeMemory() override {
        if (options.freeMemorySet) return options.freeMemory;
        // What the heap can still grow by: the browser says nothing about the machine.
        const uint64_t used = reinterpret_cast<uintptr_t>(sbrk(0));
        const uint64_t most = emscripten_get_heap_max();
        return most > used ? most - used : 0;
    }

    // The page measures the rate from its animation frames; right after the start it may not
    // have seen enough of them yet. A tab that gets none (hidden) has no rate: 0, unknown.
    uint32_t refreshRate() override {
        uint32_t rate = page::displayRate();
        for (int waited = 0; rate == 0 && waited < kRateWaitMs; waited += kKeyPauseMs) {
            page::pause(kKeyPauseMs);
            rate = page::displayRate();
        }
        return rate;
    }

    // -- The refresh timer -----------------------------------------------------------------

    bool startTimer(uint32_t rateMilliHz, const std::vector<TimerCallback>& timerCallbacks,
                    std::string& error) override {
        if (rateMilliHz == 0) {
            error = "a refresh timer cannot run at 0 Hz";
            return false;
        }
        callbacks = timerCallbacks;
        periodMs = 1.0e6 / rateMilliHz;
        gridStartMs = -1;
        refreshesRun = 0;
        timerOn = true;
        return true;
    }

    void stopTimer() override {
        timerOn = false;
        callbacks.clear();
    }

    void onAnimationFrame(double timeMs) {
        if (timerOn) {
            if (gridStartMs < 0) gridStartMs = timeMs;
            // Rounded: a frame's time stamp jitters around its point on the grid.
            const auto due = static_cast<int64_t>(std::llround((timeMs - gridStartMs) / periodMs));
            const auto catchUp = static_cast<int64_t>(kCatchUpMs / periodMs);
            if (due - refreshesRun > catchUp) refreshesRun = due - 1;
            while (timerOn && refreshesRun < due) {
                ++refreshesRun;
                for (TimerCallback callback : callbacks) callback();
                observeEscapeAt();
            }
        }
        pumpSound();
    }

    // -- Sound -----------------------------------------------------------------------------

    std::vector<SoundDevice> soundDevices() override {
        std::vector<SoundDevice> devices;
        if (page::audioAvailable())
            devices.push_back({"The browser's audio output", false, {page::audioRate()}});
        // Plays the music in real time with nothing to hear: the show keeps its clock.
        devices.push_back({"No sound", true, {kPreferredRate}});
        return devices;
    }

    bool detectSound(SoundConfig& config, std::string&) override {
        const std::vector<SoundDevice> devices = soundDevices();
        config.device = 0;
        config.sampleRate = devices[0].rates[0];
        return true;
    }

    bool openSound(const SoundConfig& config, std::string& error) override {
        const std::vector<SoundDevice> devices = soundDevices();
        const SoundDevice* chosen = chosenSoundDevice(devices, config, error);
        if (!chosen) return false;
        closeSound();
        silent = chosen->silent;
        if (!silent && !page::openAudio(config.sampleRate)) {
            error = "the browser's audio output could not be opened";
            return false;
        }
        rate = config.sampleRate;
        block.assign(kBlockFrames * 2, 0.0f);
        rendered.reserve(64);
        posted = 0;
        silentStartMs = page::nowMs();
        soundOpen = true;
        return true;
    }

    void closeSound() override {
        if (soundOpen && !silent) page::closeAudio();
        soundOpen = false;
        playback = nullptr;
        pending.clear();
    }

    // What was rendered ahead for the earlier playback (or silence) is never heard: the new
    // one starts as soon as the graph takes it.
    void startPlayback(music::Playback* started) override {
        if (soundOpen && !silent) page::dropAudio();
        pending.clear();
        playback = started;
    }

    void stopPlayback() override {
        if (soundOpen && !silent) page::dropAudio();
        pending.clear();
        playback = nullptr;
    }

    // The stream frame the silent output "plays" now.
    double silentFrame() const { return (page::nowMs() - silentStartMs) * rate / 1000.0; }

    void renderBlock() {
        rendered.clear();
        if (playback) {
            music::render(*playback, block.data(), kBlockFrames, rendered);
            for (const music::RowEvent& row : rendered)
                pending.push_back({posted + static_cast<double>(row.frame), row});
        } else {
            std::fill(block.begin(), block.end(), 0.0f);
        }
        if (!silent) page::postAudio(block.data(), kBlockFrames);
        posted += kBlockFrames;
    }

    // Keeps the stream rendered ahead and delivers the rows heard by now.
    void pumpSound() {
        if (!soundOpen || pumping) return;
        pumping = true;
        const double consumed = silent ? silentFrame() : page::consumedFrame();
        const double lead = kLeadMs * rate / 1000.0;
        while (posted < std::max(consumed, 0.0) + lead) renderBlock();

        const double heard = silent ? silentFrame() : page::heardFrame();
        while (!pending.empty() && pending.front().frame <= heard) {
            const HeardRow row = pending.front();
            pending.pop_front();
            if (playback) music::deliver(*playback, row.row);
            observeEscapeAt();
        }
        if (!pending.empty() && !silent) page::pumpWhenHeard(pending.front().frame);
        pumping = false;
    }

    bool finish() override {
        if (finished) return true;
        finished = true;
        stopTimer();
        closeSound();
        closeMode();
        return true;
    }
};

}  // namespace
}  // namespace platform::web

// The page's calls into the program; each returns without giving the page back.
extern "C" {

EMSCRIPTEN_KEEPALIVE void lockstep_web_frame(double timeMs) {
    if (platform::web::gRunning) platform::web::gRunning->onAnimationFrame(timeMs);
}

EMSCRIPTEN_KEEPALIVE void lockstep_web_pump() {
    if (platform::web::gRunning) platform::web::gRunning->pumpSound();
}

// The demo clock's tick, and whether the timeline runs (1) or has not begun (0), for the
// page's tests.
EMSCRIPTEN_KEEPALIVE uint32_t lockstep_web_tick() {
    return platform::attachedTick();
}
EMSCRIPTEN_KEEPALIVE int lockstep_web_timeline() {
    return platform::timelineRunning() ? 1 : 0;
}

// A key's character code (Escape is 27).
EMSCRIPTEN_KEEPALIVE void lockstep_web_key(int code) {
    if (platform::web::gRunning) platform::web::gRunning->queueKey(code);
}
}

namespace platform {

// In the browser the page is the live display, sound and keyboard.
std::unique_ptr<Backend> makeLiveBackend(const Options& options, std::string&) {
    auto backend = std::make_unique<web::WebBackend>();
    backend->options = options;
    return backend;
}

}  // namespace platform
