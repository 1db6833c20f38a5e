#include "platform/offline/offline_backend.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/data_file.h"
#include "platform/music/player.h"
#include "platform/offline/music_ahead.h"
#include "platform/offline/outputs.h"

namespace platform::offline {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kNsPerSecond = 1'000'000'000;

// A path as the file system resolves it (links followed where they exist), so that two names
// of one file are seen as one.
std::string resolved(const std::string& path) {
    std::error_code ignored;
    fs::path out = fs::weakly_canonical(fs::path(path), ignored);
    if (out.empty()) out = fs::path(path).lexically_normal();
    if (!out.has_filename() && out.has_parent_path()) out = out.parent_path();
    return out.string();
}

// An output file is renamed into place at the end of the run: over a directory that fails only
// then, and over a device or a FIFO it would replace what was there.
bool fileTargetUsable(const char* option, const std::string& path, std::string& error) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) != 0 || S_ISREG(existing.st_mode)) return true;
    error = std::string("cannot write ") + option + " " + path + ": " +
            base::notRegularFile(existing.st_mode);
    return false;
}

// Every output path is checked before anything is written, so that a refusal leaves every
// existing file as it was: a usable target, and no file written by two outputs.
bool checkOutputs(const Options& options, std::string& error) {
    struct Output {
        const char* option;
        std::string target;
        std::vector<std::string> files;
    };
    std::vector<Output> outputs;
    if (!options.audioFile.empty()) {
        if (!fileTargetUsable("--audio", options.audioFile, error)) return false;
        outputs.push_back({"--audio", options.audioFile, wavFiles(options.audioFile)});
    }
    if (!options.recordFile.empty()) {
        if (!fileTargetUsable("--record", options.recordFile, error)) return false;
        outputs.push_back({"--record", options.recordFile, captureFiles(options.recordFile)});
    }
    std::string frames;
    if (!options.framesDir.empty()) {
        frames = resolved(options.framesDir);
        struct stat existing {};
        if (stat(frames.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode)) {
            error = "cannot write --frames " + options.framesDir + ": it is not a directory";
            return false;
        }
        const std::string index = (fs::path(frames) / "frames.csv").string();
        if (!fileTargetUsable("--frames", index, error)) return false;
    }
    for (size_t a = 0; a < outputs.size(); ++a) {
        for (const std::string& file : outputs[a].files) {
            const std::string path = resolved(file);
            if (!frames.empty() && framesWrite(frames, path)) {
                error = std::string(outputs[a].option) + " " + outputs[a].target +
                        " and --frames " + options.framesDir + " would write the same file " +
                        path + "; give each output a place of its own";
                return false;
            }
            for (size_t b = a + 1; b < outputs.size(); ++b) {
                for (const std::string& other : outputs[b].files) {
                    if (resolved(other) != path) continue;
                    error = std::string(outputs[a].option) + " " + outputs[a].target + " and " +
                            outputs[b].option + " " + outputs[b].target +
                            " would write the same file " + path +
                            "; give each output a place of its own";
                    return false;
                }
            }
        }
    }
    return true;
}

// Start of sound frame g in virtual nanoseconds, rounded up: the first nanosecond at which
// the frame is playing.
uint64_t frameStartNs(uint64_t frame) {
    return static_cast<uint64_t>(
        (static_cast<unsigned __int128>(frame) * kNsPerSecond + kSampleRate - 1) / kSampleRate);
}

// Frames whose start lies before `ns`.
uint64_t framesBefore(uint64_t ns) {
    return static_cast<uint64_t>(
        (static_cast<unsigned __int128>(ns) * kSampleRate + kNsPerSecond - 1) / kNsPerSecond);
}

// Refresh boundary k at a rate in milli-hertz: floor(k * 10^12 / rate) ns.
uint64_t refreshNs(uint64_t k, uint32_t rateMilliHz) {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(k) * 1'000'000'000'000ull /
                                 rateMilliHz);
}

struct OfflineBackend final : Backend {
    Options options;
    uint64_t now = 0;
    uint64_t presentRemainder = 0;  // nanoseconds x fps not yet advanced
    bool modeOpen = false;

    bool timerRunning = false;
    uint32_t timerRate = 70000;
    std::vector<TimerCallback> timerCallbacks;
    uint64_t nextRefresh = 1;  // index of the next boundary to run

    bool soundOpen = false;
    bool silent = true;
    uint64_t framesDone = 0;  // sound frames [0, framesDone) are rendered
    music::Playback* playback = nullptr;
    std::vector<float> mix;
    std::vector<music::RowEvent> events;
    bool renderAhead = false;  // the music is rendered on a thread of its own
    MusicAhead ahead;

    FrameOutput frames;
    bool framesOn = false;
    WavOutput wav;
    bool wavOn = false;
    CaptureSink capture;
    bool captureOn = false;
    bool complete = true;  // false once the run failed: its outputs are then dropped
    // A run started at a tick (--from) writes its outputs from the first present at or after
    // it, and the sound from that present's moment on: the slice's time 0 is recordFrom.
    bool recording = true;
    uint64_t recordFrom = 0;
    bool finished = false;

    ~OfflineBackend() override {
        abandonOutputs();
        finish();
        stopMusicAhead(ahead);
    }

    bool start(std::string& error) {
        if (!checkOutputs(options, error)) return false;
        recording = framesSeen();
        // The recorder last: it starts its encoder at once.
        if (!options.audioFile.empty()) {
            if (!openWav(wav, options.audioFile, kSampleRate, error)) return false;
            wavOn = true;
        }
        if (!options.framesDir.empty()) {
            if (!openFrames(frames, options.framesDir, error)) return dropOutputs();
            framesOn = true;
        }
        if (!options.recordFile.empty()) {
            if (!openCapture(options, capture, error)) return dropOutputs();
            captureOn = true;
        }
        return true;
    }

    // Removes what the outputs have written under their partial names; completes nothing.
    bool dropOutputs() {
        if (framesOn) dropFrames(frames);
        if (wavOn) dropWav(wav);
        if (captureOn) {
            std::string ignored;
            capture.finish(capture.context, false, ignored);
        }
        framesOn = wavOn = captureOn = false;
        return false;
    }

    // An output that cannot go on ends the run at once, with its reason: minutes of show would
    // otherwise be rendered for nothing. The exit handler drops every output of the run.
    [[noreturn]] void failOutput(const char* what, const std::string& reason) {
        std::fprintf(stderr, "lockstep: %s not complete: %s\n", what, reason.c_str());
        std::fflush(stdout);
        std::exit(1);
    }

    [[noreturn]] void failRecording(const char* fallback) {
        std::string error;
        capture.finish(capture.context, false, error);
        captureOn = false;
        failOutput("video", error.empty() ? fallback : error);
    }

    // Moves virtual time to `until`, rendering the sound and running the callbacks in between.
    void advanceTo(uint64_t until) {
        if (until <= now) return;
        const uint64_t from = now;

        const uint64_t firstFrame = framesDone;
        const uint64_t endFrame = framesBefore(until);
        const size_t count = static_cast<size_t>(endFrame - firstFrame);
        events.clear();
        mix.resize(count * 2);
        if (playback) {
            if (renderAhead) {
                takeMusic(ahead, mix.data(), count, events);
                music::applyPlaybackVolume(*playback, mix.data(), count);
            } else {
                music::render(*playback, mix.data(), count, events);
            }
            if (silent || !soundOpen) std::fill(mix.begin(), mix.end(), 0.0f);
        } else {
            std::fill(mix.begin(), mix.end(), 0.0f);
        }
        if (recording && wavOn && !writeWav(wav, mix.data(), count))
            failOutput("sound file", wav.error);
        if (recording && captureOn && count > 0 &&
            !capture.sound(capture.context, mix.data(), count))
            failRecording("the video recorder stopped taking sound");
        framesDone = endFrame;

        size_t nextEvent = 0;
        for (;;) {
            const uint64_t refreshAt =
                timerRunning ? refreshNs(nextRefresh, timerRate) : UINT64_MAX;
            const bool refreshDue = refreshAt <= until;
            const bool eventDue = nextEvent < events.size();
            if (!refreshDue && !eventDue) break;
            const uint64_t eventAt =
                eventDue ? frameStartNs(firstFrame + events[nextEvent].frame) : UINT64_MAX;
            if (refreshDue && refreshAt <= eventAt) {
                now = std::max(refreshAt, from);
                ++nextRefresh;
                for (TimerCallback callback : timerCallbacks) callback();
            } else {
                now = std::max(eventAt, from);
                music::deliver(*playback, events[nextEvent]);
                ++nextEvent;
            }
            observeEscapeAt();
        }
        now = until;
    }

    // -- Backend ---------------------------------------------------------------------------

    bool openMode(int width, int height) override {
        modeOpen = std::find(options.modes.begin(), options.modes.end(),
                             std::make_pair(width, height)) != options.modes.end();
        return modeOpen;
    }

    void closeMode() override { modeOpen = false; }

    void present(const uint32_t* pixels, int width, int height) override {
        if (!modeOpen) return;
        if (!recording && framesSeen()) {
            recording = true;
            recordFrom = now;
        }
        std::string error;
        if (recording && framesOn &&
            !writeFrame(frames, pixels, width, height, attachedTick(), attachedSyncCount(), error))
            failOutput("frames", error);
        if (recording && captureOn &&
            !capture.frame(capture.context, pixels, width, height, now - recordFrom))
            failRecording("the video recorder stopped taking frames");
        presentRemainder += kNsPerSecond;
        const uint64_t step = presentRemainder / options.fps;
        presentRemainder -= step * options.fps;
        advanceTo(now + step);
    }

    bool keyWaiting() override { return false; }
    int readKey() override { return 0; }

    uint64_t cycleCounter() override { return now; }
    void waitHook() override { advanceTo(now + kWaitHookNs); }
    uint64_t freeMemory() override { return options.freeMemory; }

    std::vector<SoundDevice> soundDevices() override {
        std::vector<SoundDevice> devices;
        if (!options.noSoundCard)
            devices.push_back({"Virtual output (rendered in step with the show, 48000 Hz stereo)",
                               false,
                               {kSampleRate}});
        devices.push_back({"No sound", true, {kSampleRate}});
        return devices;
    }

    bool detectSound(SoundConfig& config, std::string& error) override {
        if (options.noSoundCard) {
            error = "no sound card answered the detection";
            return false;
        }
        config.device = 0;
        config.sampleRate = kSampleRate;
        return true;
    }

    uint32_t refreshRate() override { return options.refreshMilliHz; }

    bool startTimer(uint32_t rateMilliHz, const std::vector<TimerCallback>& callbacks,
                    std::string& error) override {
        if (rateMilliHz == 0) {
            error = "a refresh timer cannot run at 0 Hz";
            return false;
        }
        timerRate = rateMilliHz;
        timerCallbacks = callbacks;
        // The display refreshes on its own grid from time 0; the first boundary run is the
        // first one after now.
        nextRefresh = static_cast<uint64_t>(static_cast<unsigned __int128>(now) * rateMilliHz /
                                            1'000'000'000'000ull);
        while (refreshNs(nextRefresh, timerRate) <= now) ++nextRefresh;
        timerRunning = true;
        return true;
    }

    void stopTimer() override {
        timerRunning = false;
        timerCallbacks.clear();
    }

    bool openSound(const SoundConfig& config, std::string& error) override {
        const std::vector<SoundDevice> devices = soundDevices();
        const SoundDevice* chosen = chosenSoundDevice(devices, config, error);
        if (!chosen) return false;
        if (config.sampleRate != kSampleRate) {
            error = "the virtual output mixes at 48000 Hz only";
            return false;
        }
        silent = chosen->silent;
        soundOpen = true;
        return true;
    }

    void closeSound() override {
        stopPlayback();
        soundOpen = false;
    }

    void startPlayback(music::Playback* started) override {
        stopPlayback();
        playback = started;
        if (playback && renderAhead) startMusicAhead(ahead, playback);
    }

    void stopPlayback() override {
        stopMusicAhead(ahead);
        playback = nullptr;
    }

    void abandonOutputs() override { complete = false; }

    bool finish() override {
        if (finished) return true;
        finished = true;
        stopPlayback();
        stopTimer();
        if (!complete) {
            dropOutputs();
            return true;
        }
        bool ok = true;
        std::string error;
        if (framesOn && !finishFrames(frames, error)) {
            std::fprintf(stderr, "lockstep: frames not complete: %s\n", error.c_str());
            ok = false;
        }
        if (wavOn && !finishWav(wav, error)) {
            std::fprintf(stderr, "lockstep: sound file not complete: %s\n", error.c_str());
            ok = false;
        }
        if (captureOn && !capture.finish(capture.context, true, error)) {
            std::fprintf(stderr, "lockstep: video not complete: %s\n", error.c_str());
            ok = false;
        }
        framesOn = wavOn = captureOn = false;
        return ok;
    }
};

}  // namespace
}  // namespace platform::offline

namespace platform {

std::unique_ptr<Backend> makeOfflineBackend(const Options& options, std::string& error) {
    auto backend = std::make_unique<offline::OfflineBackend>();
    backend->options = options;
    if (backend->options.fps == 0) backend->options.fps = 60;
    // Rendered ahead, the music gives the same frames and rows as inline only when every step
    // of virtual time is a whole number of the player's position blocks (60 fps: 800 frames).
    backend->renderAhead = offline::kThreadsAvailable &&
                           offline::stepsAreWholeBlocks(offline::kSampleRate, backend->options.fps,
                                                        offline::kWaitHookNs);
    if (!backend->start(error)) return nullptr;
    return backend;
}

}  // namespace platform
