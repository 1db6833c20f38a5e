#pragma once
// Playing a loaded module: rendering stereo frames with the volume applied, and reporting each
// row as it begins, with the W commands on it. Rendering and hearing are separate on purpose:
// a backend renders ahead (the live one by its output latency, the offline one within a step of
// virtual time) and delivers each row event when that row is heard, which is when the status
// changes and the sync callback fires.
//
// Threads: render() is called by one thread at a time (the audio thread live, the main thread
// offline, or the offline music thread for renderUnscaled()). The volume, the sync callback and the
// heard status are atomics, so the main thread may set and read them while rendering goes on.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/music/module.h"
#include "platform/platform.h"

namespace platform::music {

// Frames rendered between two looks at the playing position: a row change is placed at the
// start of the block in which it happened, so row events are early by less than this many
// frames (0.17 ms at 48 kHz).
constexpr size_t kPositionBlock = 8;

struct RowEvent {
    size_t frame;       // offset of the row's first frame from the start of the render call
    uint32_t position;  // order position
    uint32_t pattern;
    uint32_t row;
    uint32_t loopCount;  // song loops completed when this row begins
    SyncSpan sync;       // W parameters on the row, in channel order
};

// The gain applied to the mixed frames. Every volume change glides linearly to its new level
// over `rampFrames` frames, so that the fade-out's 63 steps do not zipper.
struct VolumeRamp {
    int target = 64;    // 0..64
    float gain = 1.0f;  // current gain, 1.0 at volume 64
    float step = 0.0f;  // gain change per frame while gliding
    int remaining = 0;  // frames left in the glide
};
void applyVolume(VolumeRamp& ramp, int volume, int rampFrames, float* frames, size_t count);

struct Playback {
    LoadedModule* module = nullptr;
    openmpt_module* handle = nullptr;
    int sampleRate = 48000;

    // Render side (renderUnscaled).
    bool loop = true;
    bool ended = false;  // a song played once has reached its end
    int32_t lastPosition = -1;
    int32_t lastRow = -1;
    uint32_t loops = 0;
    // Volume side (applyPlaybackVolume).
    VolumeRamp ramp;
    uint64_t framesRendered = 0;

    // Set by the main thread.
    std::atomic<int> volume{64};
    std::atomic<SyncCallback> syncCallback{nullptr};

    // The status as heard: updated by deliver().
    std::atomic<uint32_t> position{0};
    std::atomic<uint32_t> pattern{0};
    std::atomic<uint32_t> row{0};
    std::atomic<uint32_t> syncInfo{0};
    std::atomic<uint32_t> loopCount{0};
};

// Opens a fresh player on the module's bytes, positioned at order 0, row 0; looping forever,
// or playing once and then giving silence.
bool startPlayback(Playback& playback, LoadedModule& module, int sampleRate, bool loop,
                   std::string& error);
void stopPlayback(Playback& playback);
// `from` (rendered ahead, never delivered) continues in `to`'s place: its player, its position
// and its status as heard; `to` keeps its volume and sync callback, and its player is closed.
// Neither may be rendering.
void handOver(Playback& to, Playback& from);

// Renders `count` interleaved stereo frames (float, full scale 1.0) and appends the rows that
// begin in them to `events` (their frame offsets counted from `frames`).
void render(Playback& playback, float* frames, size_t count, std::vector<RowEvent>& events);

// render() in its two halves, for a backend that renders the music ahead on another thread and
// applies the volume when the frames are heard:
//  - the frames as the module plays them, before the volume, and their rows. The playing
//    position is looked at every kPositionBlock frames from `frames` on, so calls whose counts
//    are whole blocks give what one call over all their frames gives;
//  - the volume on the next `count` frames, as render() applies it on each call's frames.
void renderUnscaled(Playback& playback, float* frames, size_t count, std::vector<RowEvent>& events);
void applyPlaybackVolume(Playback& playback, float* frames, size_t count);

// The row is heard now: the status follows it, and the sync callback runs once for every W
// command on it, in channel order.
void deliver(Playback& playback, const RowEvent& event);

// The heard status as the contract reports it.
PlayStatus status(const Playback& playback);

}  // namespace platform::music
