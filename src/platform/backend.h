#pragma once
// Where the two backends meet the shared front of the platform contract (platform.cpp and the
// music adapter in music/). The front keeps the call order, the handles and the error codes;
// a backend supplies the display, the keyboard, time, memory, the refresh timer and the sound
// output, and decides when rendered music is heard (live: after its output latency; offline:
// at the virtual moment its frames start).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace music {
struct Playback;
}

// A sound output as offered by the set-up screen and chosen by detection.
struct SoundDevice {
    std::string name;
    bool silent = false;          // plays the music (timing, sync commands) without sound
    std::vector<uint32_t> rates;  // mixing rates in Hz it offers, the preferred one first
};

struct SoundConfig {
    int device = 0;               // index into Backend::soundDevices()
    uint32_t sampleRate = 48000;  // mixing rate in Hz
};

struct Backend {
    virtual ~Backend() = default;

    // Display: a mode of this size that can show the 0x00RRGGBB surface. Opening again replaces
    // the mode. present() shows width x height pixels, rows of width words.
    virtual bool openMode(int width, int height) = 0;
    virtual void closeMode() = 0;
    virtual void present(const uint32_t* pixels, int width, int height) = 0;
    // Every lock and unlock of a surface, nested ones included. The front's surface is plain
    // memory that needs neither; a display whose memory had to be held while the program draws
    // (a locked texture, a mapped buffer) would take and release it here.
    virtual void surfaceLocked() {}
    virtual void surfaceUnlocked() {}

    // Keyboard of the running show (Escape is 27). readKey returns 0 when nothing waits.
    virtual bool keyWaiting() = 0;
    virtual int readKey() = 0;
    // The start-up waits; by default one byte from the terminal (see terminal.h).
    virtual void waitKeyPress();

    virtual uint64_t cycleCounter() = 0;  // nanoseconds, monotonic
    virtual void waitHook() = 0;
    virtual uint64_t freeMemory() = 0;

    // Sound outputs the set-up screen lists; the last is always a silent one ("No sound").
    virtual std::vector<SoundDevice> soundDevices() = 0;
    // Automatic choice; false when no output answers (the set-up screen is shown instead).
    virtual bool detectSound(SoundConfig& config, std::string& error) = 0;
    virtual uint32_t refreshRate() = 0;  // milli-hertz of the open mode, 0 when unknown

    // The refresh timer: `callbacks` run once per refresh, in order, at `rateMilliHz`.
    virtual bool startTimer(uint32_t rateMilliHz, const std::vector<TimerCallback>& callbacks,
                            std::string& error) = 0;
    virtual void stopTimer() = 0;

    // Sound output for the whole player session (musicInit to musicClose).
    virtual bool openSound(const SoundConfig& config, std::string& error) = 0;
    virtual void closeSound() = 0;
    // From startPlayback on, the backend renders the playback and delivers its row events when
    // they are heard; after stopPlayback returns it no longer touches it.
    virtual void startPlayback(music::Playback* playback) = 0;
    virtual void stopPlayback() = 0;
    // The play status as heard now. By default what the row events delivered so far have left
    // in the playback, which is the status of both backends.
    virtual PlayStatus heardStatus(const music::Playback& playback);

    // Ends the run: closes what is open, completes the outputs. False (after printing why on
    // standard error) when an output could not be completed.
    virtual bool finish() = 0;
    // The run failed: finish() is then to drop the outputs instead of completing them.
    virtual void abandonOutputs() {}
    // Called at exit when finish() was not, which happens only when the run failed: leave
    // outputs consistent and devices released, without printing more than a line. Must not
    // throw.
    virtual void emergencyFinish() {
        abandonOutputs();
        finish();
    }
};

// A consumer of an offline run's pictures and sound: the video recorder of --record. The
// offline backend calls `frame` at every present with the virtual time at which the frame
// appears (it stays until the next one), `sound` with the sound as heard from time 0 on
// (interleaved stereo floats at 48 kHz, in order, without gaps) and `finish` once at the end;
// `complete` is false when the run is cut short and the result should be dropped. `finish`
// also releases the sink, whether or not it completes.
struct CaptureSink {
    void* context = nullptr;
    bool (*frame)(void* context, const uint32_t* pixels, int width, int height,
                  uint64_t timeNs) = nullptr;
    bool (*sound)(void* context, const float* frames, size_t count) = nullptr;
    bool (*finish)(void* context, bool complete, std::string& error) = nullptr;
};

// Opens the recorder for options.recordFile (src/platform/capture/). False with `error` when
// it cannot record.
bool openCapture(const Options& options, CaptureSink& sink, std::string& error);
// Every file a recording into `target` writes, the target first.
std::vector<std::string> captureFiles(const std::string& target);

// The backends. Each returns nullptr with `error` set when it cannot start.
std::unique_ptr<Backend> makeOfflineBackend(const Options& options, std::string& error);
std::unique_ptr<Backend> makeLiveBackend(const Options& options, std::string& error);

// Puts `made` under the platform front in place of the backend startPlatform would choose
// (stopping a running one first), for code that runs the front on a stand-in: the tests' fakes
// implement Backend rather than replacing the front's functions.
void useBackend(std::unique_ptr<Backend> made);

// Presents before this tick of the timeline's clock are not seen (framesSeen): the offline
// backend writes nothing for them. startPlatform sets it from --from for an offline run; -1,
// none, otherwise.
void sliceFrom(int64_t tick);

// Shared by the backends: the output `config` names among `devices`, or nullptr with `error`
// saying there is no such output (openSound's refusal of a number out of the list).
const SoundDevice* chosenSoundDevice(const std::vector<SoundDevice>& devices,
                                     const SoundConfig& config, std::string& error);

// Shared by the backends: the clock fields attached by the program (may be null).
uint32_t attachedTick();
uint32_t attachedSyncCount();
// True once the clock has been reset for the timeline (timelineStarted).
bool timelineRunning();
// --escape-at: backends call this whenever the clock may have moved (after each refresh or
// sync callback); once the timeline has started and currentTick reaches the tick, an Escape
// key waits until readKey takes it.
void observeEscapeAt();

}  // namespace platform
