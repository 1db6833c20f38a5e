/*
 * Plays a loaded module through libopenmpt. startPlayback opens a fresh player on the module's
 * bytes and resets a Playback. renderUnscaled reads stereo frames in kPositionBlock blocks and
 * emits a RowEvent whenever the order position or row changes. applyPlaybackVolume scales frames
 * toward the volume atomic. deliver publishes a heard row to the status atomics and runs the sync
 * callback. The plain fields of a Playback belong to whichever thread renders, while the atomics
 * carry values between that thread and the main thread.
 */
#include "platform/music/player.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>

namespace platform::music {

// A new target starts a glide from the current gain, even in the middle of an earlier glide. For
// example, at gain 1.0 a new volume of 32 over 240 frames gives a step of (0.5 − 1.0) / 240 ≈
// −0.00208 per frame. A glide can span several calls because remaining is kept in the ramp. A
// rampFrames of 0 or less jumps in one frame.
void applyVolume(VolumeRamp& ramp, int volume, int rampFrames, float* frames, size_t count) {
    volume = std::clamp(volume, 0, 64);
    if (volume != ramp.target) {
        ramp.target = volume;
        ramp.remaining = std::max(rampFrames, 1);
        ramp.step =
            (static_cast<float>(volume) / 64.0f - ramp.gain) / static_cast<float>(ramp.remaining);
    }
    float gain = ramp.gain;
    size_t i = 0;
    for (; i < count && ramp.remaining > 0; ++i) {
        gain += ramp.step;
        // The last step lands exactly on the level, whatever rounding the glide collected.
        if (--ramp.remaining == 0) gain = static_cast<float>(ramp.target) / 64.0f;
        frames[2 * i] *= gain;
        frames[2 * i + 1] *= gain;
    }
    // At unity gain, the frames after the glide are left untouched.
    if (gain != 1.0f) {
        for (; i < count; ++i) {
            frames[2 * i] *= gain;
            frames[2 * i + 1] *= gain;
        }
    }
    ramp.gain = gain;
}

bool startPlayback(Playback& playback, LoadedModule& module, int sampleRate, bool loop,
                   std::string& error) {
    int openmptError = 0;
    const char* message = nullptr;
    // The message string from libopenmpt is freed at once. A failure is reported only as the file
    // name with a fixed text.
    openmpt_module* handle = openmpt_module_create_from_memory2(
        module.bytes.data(), module.bytes.size(), openmpt_log_func_silent, nullptr,
        openmpt_error_func_store, nullptr, &openmptError, &message, nullptr);
    openmpt_free_string(message);
    if (!handle) {
        error = module.fileName + ": the module player could not start it";
        return false;
    }
    // A repeat count of −1 makes the player loop forever, and 0 plays the song once.
    openmpt_module_set_repeat_count(handle, loop ? -1 : 0);
    openmpt_module_set_position_order_row(handle, 0, 0);

    playback.module = &module;
    playback.handle = handle;
    playback.sampleRate = sampleRate;
    playback.loop = loop;
    playback.ended = false;
    // Setting lastPosition to −1 makes the first block read report a row, and that first row is
    // never taken as a loop back.
    playback.lastPosition = -1;
    playback.lastRow = -1;
    playback.loops = 0;
    playback.ramp = VolumeRamp{};
    playback.framesRendered = 0;
    playback.volume.store(64);
    playback.syncCallback.store(nullptr);
    playback.position.store(0);
    playback.pattern.store(
        static_cast<uint32_t>(std::max(openmpt_module_get_order_pattern(handle, 0), 0)));
    playback.row.store(0);
    playback.syncInfo.store(0);
    playback.loopCount.store(0);
    return true;
}

// The pointers are nulled, so stopping twice does not destroy twice.
void stopPlayback(Playback& playback) {
    if (playback.handle) openmpt_module_destroy(playback.handle);
    playback.handle = nullptr;
    playback.module = nullptr;
}

// from is left with null pointers so that a later stopPlayback(from) cannot destroy the player
// that now belongs to `to`. The ramp, volume and callback of `to` are not touched.
void handOver(Playback& to, Playback& from) {
    stopPlayback(to);
    to.module = from.module;
    to.handle = from.handle;
    from.module = nullptr;
    from.handle = nullptr;
    to.sampleRate = from.sampleRate;
    to.loop = from.loop;
    to.ended = from.ended;
    to.lastPosition = from.lastPosition;
    to.lastRow = from.lastRow;
    to.loops = from.loops;
    to.framesRendered = from.framesRendered;
    to.position.store(from.position.load());
    to.pattern.store(from.pattern.load());
    to.row.store(from.row.load());
    to.syncInfo.store(from.syncInfo.load());
    to.loopCount.store(from.loopCount.load());
}

// A null handle renders silence and produces no rows. The position is read after each block, and
// any change is reported at that block's start frame. For example, a change first seen after
// frames 16–23 gets frame 16. Once ended is set, no more rows are reported.
void renderUnscaled(Playback& playback, float* frames, size_t count,
                    std::vector<RowEvent>& events) {
    openmpt_module* handle = playback.handle;
    const int32_t rate = playback.sampleRate;
    for (size_t done = 0; done < count;) {
        const size_t block = std::min(kPositionBlock, count - done);
        float* out = frames + 2 * done;
        const size_t got =
            handle ? openmpt_module_read_interleaved_float_stereo(handle, rate, block, out) : 0;
        // A looping song never ends; should the player stop anyway, what follows is silence.
        std::fill(out + 2 * got, out + 2 * block, 0.0f);

        if (handle && got > 0 && !playback.ended) {
            const int32_t position = openmpt_module_get_current_order(handle);
            const int32_t row = openmpt_module_get_current_row(handle);
            // The same order and row as the last read means no new row has begun.
            if (position != playback.lastPosition || row != playback.lastRow) {
                // A jump back in the order list is the song starting over (from its restart
                // position); a one-order song can only show it by its row going back.
                const bool loopedBack =
                    playback.lastPosition >= 0 &&
                    (position < playback.lastPosition ||
                     (position == playback.lastPosition && row < playback.lastRow &&
                      openmpt_module_get_num_orders(handle) == 1));
                // Played once, the song ends where it would loop; the player then reports its
                // start again while it lets the last notes ring out, which is no row heard.
                if (loopedBack && !playback.loop) {
                    playback.ended = true;
                    // The block has already been silenced or written, so it is counted here
                    // because continue skips the step at the end of the loop.
                    done += block;
                    continue;
                }
                if (loopedBack) ++playback.loops;
                playback.lastPosition = position;
                playback.lastRow = row;
                const int32_t pattern = openmpt_module_get_current_pattern(handle);
                RowEvent event;
                event.frame = done;
                event.position = static_cast<uint32_t>(std::max(position, 0));
                event.pattern = static_cast<uint32_t>(std::max(pattern, 0));
                event.row = static_cast<uint32_t>(std::max(row, 0));
                event.loopCount = playback.loops;
                // The raw pattern and row are passed as given, and syncCommandsAt returns an empty
                // span when they are out of range.
                event.sync = syncCommandsAt(*playback.module, pattern, row);
                events.push_back(event);
            }
        }
        done += block;
    }
}

void applyPlaybackVolume(Playback& playback, float* frames, size_t count) {
    // 5 ms glides: short enough to follow a fade step per frame at any display rate, long
    // enough that a step of 1/64 is no audible click.
    applyVolume(playback.ramp, playback.volume.load(std::memory_order_relaxed),
                playback.sampleRate / 200, frames, count);
    playback.framesRendered += count;
}

// Both halves work on the same frames, so the rows and the volume cover exactly this call.
void render(Playback& playback, float* frames, size_t count, std::vector<RowEvent>& events) {
    renderUnscaled(playback, frames, count, events);
    applyPlaybackVolume(playback, frames, count);
}

// syncInfo ends holding the last W parameter on the row. A row without W commands leaves syncInfo
// unchanged. The callback is loaded again for each command.
void deliver(Playback& playback, const RowEvent& event) {
    playback.position.store(event.position);
    playback.pattern.store(event.pattern);
    playback.row.store(event.row);
    playback.loopCount.store(event.loopCount);
    for (const uint8_t* p = event.sync.begin; p != event.sync.end; ++p) {
        playback.syncInfo.store(*p);
        if (SyncCallback callback = playback.syncCallback.load())
            callback(*p, event.position, event.row);
    }
}

// Each field is loaded on its own, so a snapshot taken while a row is delivered can mix values
// from two rows.
PlayStatus status(const Playback& playback) {
    PlayStatus s;
    s.position = playback.position.load();
    s.pattern = playback.pattern.load();
    s.row = playback.row.load();
    s.syncInfo = playback.syncInfo.load();
    s.loopCount = playback.loopCount.load();
    return s;
}

}  // namespace platform::music
