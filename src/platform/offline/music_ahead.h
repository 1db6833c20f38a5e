#pragma once
// The offline run's music, rendered ahead of virtual time on a thread of its own: the show draws
// on one core while the module plays on the other, and a step of virtual time only collects
// what is ready.
//
// The frames and row events are those of rendering each step inline. The player looks at its
// position every music::kPositionBlock frames from the start of each call; rendering ahead looks
// every kPositionBlock frames from the start of the playback, which is the same whenever every
// step before is a whole number of blocks. So it serves only runs whose steps all are (see
// stepsAreWholeBlocks); the volume is applied by the caller on each step, as it is inline.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/music/player.h"

namespace platform::offline {

// A build without threads (the browser's, where the page's one thread runs everything) renders
// the music inline.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreadsAvailable = false;
#else
constexpr bool kThreadsAvailable = true;
#endif

// Frames rendered at a time, a whole number of position blocks: about five presents' worth, so
// that the thread wakes seldom.
constexpr size_t kAheadChunkFrames = 512 * music::kPositionBlock;
// Chunks rendered before the show takes them: 0.34 s of music at 48 kHz.
constexpr size_t kAheadChunks = 4;

struct MusicChunk {
    std::vector<float> frames;            // kAheadChunkFrames stereo frames
    std::vector<music::RowEvent> events;  // frame offsets from the chunk's start
    size_t taken = 0;                     // frames handed over so far
    size_t nextEvent = 0;                 // the first event not handed over
};

struct MusicAhead {
    music::Playback* playback = nullptr;  // rendered by the thread while it runs
    std::thread thread;
    std::mutex lock;  // guards everything below
    std::condition_variable changed;
    std::deque<MusicChunk> ready;
    std::vector<MusicChunk> spare;
    bool stopping = false;
};

// True when every step of virtual time renders a whole number of position blocks: presents at
// `fps` and waits of `waitNs` at `sampleRate`.
bool stepsAreWholeBlocks(uint32_t sampleRate, uint32_t fps, uint64_t waitNs);

// Starts rendering `playback` from where it stands (no frame of it rendered yet).
void startMusicAhead(MusicAhead& ahead, music::Playback* playback);
// Ends the thread and drops what it rendered ahead; the playback's player is left where the
// thread stopped it, somewhere ahead of the frames taken.
void stopMusicAhead(MusicAhead& ahead);
// The next `count` frames before the volume, waiting for the thread while they are not ready,
// and the rows that begin in them (frame offsets counted from `frames`) appended to `events`.
void takeMusic(MusicAhead& ahead, float* frames, size_t count,
               std::vector<music::RowEvent>& events);

}  // namespace platform::offline
