#pragma once
// The pieces of the live backend: a monotonic clock, the refresh timer thread, the SDL window
// and the sound output with its heard-row dispatcher. live_backend.cpp puts them together
// behind the Backend interface; the tests drive the timer and the sound output directly.
//
// Threads of a live run: the main thread (program flow, scenes, window, keyboard), the refresh
// timer thread (onRefresh), the sound thread (SDL's audio callback, or the silent pacer when
// there is no output) that renders the music ahead of time, and the dispatcher thread that
// delivers each rendered row at the moment it is heard (status, onMusicSync).
#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/music/player.h"

namespace platform::live {

// Nanoseconds of CLOCK_MONOTONIC: the live cycle counter and the time base of every thread.
uint64_t monotonicNs();
void sleepUntilNs(uint64_t deadline);

// ---------------------------------------------------------------------------------------------
// The refresh timer: a thread that runs the callbacks once per period of the display's refresh,
// on a fixed grid of deadlines, so that sleeping late never makes the clock slow.
struct RefreshTimer {
    std::thread thread;
    std::atomic<bool> running{false};
    uint64_t periodPicos = 0;  // 10^15 / rate in milli-hertz: picoseconds per refresh
    std::vector<TimerCallback> callbacks;
    std::mutex wakeLock;  // lets stopTimer interrupt the sleep at once
    std::condition_variable wake;
};

bool startTimer(RefreshTimer& timer, uint32_t rateMilliHz,
                const std::vector<TimerCallback>& callbacks, std::string& error);
void stopTimer(RefreshTimer& timer);

// A refresh that comes more than this late is dropped rather than caught up: the process was
// stopped or starved, and a burst of refreshes would only make the clock jump.
constexpr uint64_t kRefreshCatchUpNs = 250'000'000;

// ---------------------------------------------------------------------------------------------
// Sound output and the heard-row dispatcher.

// Frames per buffer asked of the output: 256 frames are 5.3 ms at 48 kHz, so with the one
// buffer an output keeps queued ahead the music is heard about 11 ms after it is rendered.
constexpr uint16_t kOutputFrames = 256;

// A rendered row and the moment it will be heard, on the monotonic clock.
struct HeardEvent {
    uint64_t heardAt = 0;
    music::RowEvent row;
    uint64_t generation = 0;  // the setPlayback it was rendered under
};

struct SoundOutput {
    SDL_AudioDeviceID device = 0;  // 0: silent (the pacer thread renders instead)
    uint32_t sampleRate = 48000;
    uint32_t bufferFrames = kOutputFrames;
    // Frames already queued in the output, ahead of the buffer being filled, when the callback
    // runs: what makes a rendered frame heard later than it is rendered.
    uint32_t queuedFrames = 0;

    // The playback being rendered; written under deliverLock and renderLock (the sound thread
    // holds renderLock while it renders, the dispatcher deliverLock while it delivers), so
    // that after setPlayback(nullptr) returns it is no longer touched.
    std::mutex renderLock;
    music::Playback* playback = nullptr;
    uint64_t generation = 0;                // counts setPlayback calls
    std::vector<music::RowEvent> rendered;  // scratch of the sound thread

    // Rows waiting to be heard, in time order.
    std::mutex eventLock;
    std::condition_variable eventsChanged;
    std::deque<HeardEvent> pending;
    bool closing = false;
    std::thread dispatcher;
    // Serialises delivery against setPlayback, so no row of a stopped playback is delivered
    // after it returns. Lock order: deliverLock, renderLock, eventLock.
    std::mutex deliverLock;

    // The silent output's pacer.
    std::thread pacer;
    std::atomic<bool> pacing{false};
    std::vector<float> silentBuffer;

    // Optional observer of every delivery (tests measure the sync offset with it): called on
    // the dispatcher thread with the event and the moment it was delivered.
    void (*onDelivered)(void* context, const HeardEvent& event, uint64_t deliveredAt) = nullptr;
    void* observerContext = nullptr;
};

// Opens the SDL output `deviceName` ("" = the system's default) at `sampleRate`, or the silent
// output when `silent`. False with `error` when the device cannot be opened.
bool openOutput(SoundOutput& output, bool silent, const std::string& deviceName,
                uint32_t sampleRate, std::string& error);
void closeOutput(SoundOutput& output);
// From now on the output renders `playback` (nullptr: silence) and delivers its rows when they
// are heard; rows of an earlier playback still waiting are dropped.
void setPlayback(SoundOutput& output, music::Playback* playback);

// Renders `count` frames into `frames` at the moment `nowNs`, the first of them heard at
// nowNs + the queued frames' duration, and hands the rows in them to the dispatcher.
void renderOutput(SoundOutput& output, float* frames, size_t count, uint64_t nowNs);

// ---------------------------------------------------------------------------------------------
// The window.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    bool fullscreen = false;
    uint64_t lastPresent = 0;
    uint64_t pacingNs = 0;  // shortest time between two presents (see presentWindow)
    // Where the desktop does not say its rate: presents keep to a grid of refresh periods of
    // the clock's rate instead, and this is the next point on it.
    bool rateUnknown = false;
    uint64_t nextPresent = 0;
    std::deque<int> keys;   // character codes waiting (Escape is 27)
    uint64_t lastPump = 0;
};

// Opens (or resizes to) a mode of width x height: a window of that size times `scale`, lowered
// until it fits the desktop, or full screen. False when the desktop cannot show the size.
bool openWindow(Window& window, int width, int height, int scale, bool fullscreen,
                std::string& error);
void closeWindow(Window& window);
// One texture upload of the 0x00RRGGBB pixels, scaled by whole multiples and letterboxed.
void presentWindow(Window& window, const uint32_t* pixels, int width, int height);
// Takes the window's events: keys into the queue, F11 and Alt+Enter toggle full screen,
// closing the window queues an Escape.
void pumpEvents(Window& window);
// The refresh rate of the desktop mode the window is on, in milli-hertz; 0 when unknown.
uint32_t desktopRefreshRate(const Window& window);
// How presents are paced on a desktop of this refresh rate (milli-hertz, 0 when it does not
// say); openWindow sets it. A known rate holds presents a little under one period apart and
// leaves the rest to vsync; an unknown one paces them on a grid of whole periods of 70 Hz.
void paceForDesktop(Window& window, uint32_t rateMilliHz);
// The rate the demo clock counts refreshes at, once its timer runs: where the desktop's own
// rate is unknown, presents are paced at this one.
void paceAtClockRate(Window& window, uint32_t rateMilliHz);
// The pacing where the desktop's rate is unknown: the moment a present due `now` goes out on
// a grid of `period` whose next point is `next` (nanoseconds), and `next` moved on past it.
uint64_t gridPresentTime(uint64_t& next, uint64_t period, uint64_t now);

// The character code of a key press, or 0 for keys that have none.
int keyCode(const SDL_Keysym& key);

constexpr int kEscape = 27;
constexpr size_t kKeyQueueLimit = 64;  // older keys are dropped beyond this

}  // namespace platform::live
