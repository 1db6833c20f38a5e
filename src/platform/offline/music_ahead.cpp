/*
 * Renders a playback's music on a thread of its own, ahead of the frames the caller takes.
 * startMusicAhead launches renderLoop, which keeps up to kAheadChunks rendered chunks in `ready`
 * and reuses buffers from `spare`. takeMusic copies frames out of the front chunk, rebases the
 * chunk's row events onto the caller's buffer, and moves each used-up chunk back to `spare`. Both
 * sides share the queues under `lock` and wake each other through `changed`. stopMusicAhead joins
 * the thread and recycles every unread chunk.
 */
#include "platform/offline/music_ahead.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>

namespace platform::offline {
namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;

void renderLoop(MusicAhead* ahead) {
    // The signals that end a run belong to the main thread, whose handler removes partial files.
    sigset_t ending;
    sigemptyset(&ending);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signalNumber);
    // Blocked here so that these signals reach the main thread and its handler.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    std::unique_lock<std::mutex> guard(ahead->lock);
    for (;;) {
        ahead->changed.wait(guard,
                            [&] { return ahead->stopping || ahead->ready.size() < kAheadChunks; });
        if (ahead->stopping) return;
        MusicChunk chunk;
        if (!ahead->spare.empty()) {
            chunk = std::move(ahead->spare.back());
            ahead->spare.pop_back();
        }
        // Rendering happens without the lock, so takeMusic can read the front chunk meanwhile.
        guard.unlock();

        // Two floats per stereo frame; a reused chunk keeps its buffer's capacity.
        chunk.frames.resize(kAheadChunkFrames * 2);
        chunk.events.clear();
        chunk.taken = 0;
        chunk.nextEvent = 0;
        music::renderUnscaled(*ahead->playback, chunk.frames.data(), kAheadChunkFrames,
                              chunk.events);

        guard.lock();
        ahead->ready.push_back(std::move(chunk));
        ahead->changed.notify_all();
    }
}

}  // namespace

bool stepsAreWholeBlocks(uint32_t sampleRate, uint32_t fps, uint64_t waitNs) {
    if (fps == 0 || sampleRate % fps != 0) return false;
    // At 48000 Hz a 1 ms wait is 1'000'000 * 48000 / 10^9 = 48 frames; the next test rejects waits
    // that are not a whole number of frames.
    const uint64_t waitFrames = waitNs * sampleRate / kNsPerSecond;
    return (sampleRate / fps) % music::kPositionBlock == 0 &&
           waitFrames * kNsPerSecond == waitNs * sampleRate &&
           waitFrames % music::kPositionBlock == 0;
}

void startMusicAhead(MusicAhead& ahead, music::Playback* playback) {
    // Any thread already running is ended first, so calling this again restarts cleanly.
    stopMusicAhead(ahead);
    ahead.playback = playback;
    ahead.stopping = false;
    ahead.thread = std::thread(renderLoop, &ahead);
}

void stopMusicAhead(MusicAhead& ahead) {
    if (!ahead.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(ahead.lock);
        ahead.stopping = true;
    }
    ahead.changed.notify_all();
    ahead.thread.join();
    while (!ahead.ready.empty()) {
        ahead.spare.push_back(std::move(ahead.ready.front()));
        ahead.ready.pop_front();
    }
    ahead.playback = nullptr;
}

void takeMusic(MusicAhead& ahead, float* frames, size_t count,
               std::vector<music::RowEvent>& events) {
    size_t done = 0;
    std::unique_lock<std::mutex> guard(ahead.lock);
    while (done < count) {
        // Waits with no timeout, so a thread must have been started.
        ahead.changed.wait(guard, [&] { return !ahead.ready.empty(); });
        MusicChunk& chunk = ahead.ready.front();
        // The chunk stays at the front while it is read: the thread only appends.
        guard.unlock();
        const size_t take = std::min(count - done, kAheadChunkFrames - chunk.taken);
        std::memcpy(frames + 2 * done, chunk.frames.data() + 2 * chunk.taken,
                    take * 2 * sizeof(float));
        const size_t end = chunk.taken + take;
        for (; chunk.nextEvent < chunk.events.size() && chunk.events[chunk.nextEvent].frame < end;
             ++chunk.nextEvent) {
            music::RowEvent event = chunk.events[chunk.nextEvent];
            // An event at chunk frame 700, with 600 frames taken and 50 done, lands at 150.
            event.frame = event.frame - chunk.taken + done;
            events.push_back(event);
        }
        chunk.taken = end;
        done += take;
        guard.lock();
        // A used-up chunk shrinks `ready`, so renderLoop is woken to render another.
        if (chunk.taken == kAheadChunkFrames) {
            ahead.spare.push_back(std::move(ahead.ready.front()));
            ahead.ready.pop_front();
            ahead.changed.notify_all();
        }
    }
}

}  // namespace platform::offline
