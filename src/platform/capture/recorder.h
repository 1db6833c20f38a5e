#pragma once
// The video recorder behind --record: an offline run filmed at a steady frame rate.
//
// The offline run presents frames at virtual moments that need not fall on a 60 fps grid (the
// calibrations wait without presenting, a scene may present faster or slower than the video's
// rate). The recorder samples it like a camera: video frame k, at k / fps seconds, shows the
// frame last presented at or before that moment. The sound is the run's own, from time 0, cut
// or padded to exactly the video's length, so picture and sound cannot drift apart.
//
// Encoding runs in two passes of the ffmpeg program, started without a shell: the first takes
// the show's frames through a pipe at their own size, enlarges them and encodes H.264; the
// second adds the sound as AAC and moves the index to the front of the file (for playing while
// downloading). Every file is
// written beside the target under a ".part" name; the finished video is renamed into place,
// and a failure leaves no file behind.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::capture {

constexpr uint32_t kSoundRate = 48000;
// The show's length for the progress line: the timeline ends at tick 15894 and the fade-out
// adds 63 presented frames.
constexpr uint32_t kShowTicks = 15894;
constexpr uint32_t kFadeFrames = 63;

struct Recorder {
    std::string target;     // the video file asked for
    std::string videoPath;  // pass 1's H.264 video, beside the target
    std::string soundPath;  // the sound as raw 32-bit float stereo, beside the target
    std::string partPath;   // pass 2's output, renamed to the target when complete
    int scale = 4;
    uint32_t fps = 60;
    std::string ffmpeg = "ffmpeg";  // found through PATH

    pid_t encoder = -1;  // pass 1, while it runs
    int videoPipe = -1;  // its standard input
    FILE* encoderLog = nullptr;
    FILE* sound = nullptr;

    int width = 320;  // the frames taken: the show's surface
    int height = 240;
    std::vector<uint32_t> shown;  // the frame last presented (black before the first), as piped
    uint64_t presents = 0;
    uint64_t videoFrames = 0;  // frames piped so far
    uint64_t soundFrames = 0;  // stereo frames written so far
    std::string error;         // the first failure; the recording stops there

    // The progress line.
    bool progressOnTerminal = false;
    uint64_t startedNs = 0;
    uint64_t lastLineNs = 0;
    uint64_t framesAtLastLine = 0;
    uint64_t lastLineAtNs = 0;
    double framesPerSecond = 0.0;
};

// Video frames at `fps` that start before `timeNs`: frame k starts at k * 10^9 / fps ns.
uint64_t videoFramesBefore(uint64_t timeNs, uint32_t fps);
// Stereo sound frames at kSoundRate that a video of `videoFrames` frames at `fps` lasts.
uint64_t soundFramesFor(uint64_t videoFrames, uint32_t fps);

// The files a recording into `target` writes: the target, and beside it the partial result,
// pass 1's video and the sound.
std::vector<std::string> recorderFiles(const std::string& target);

// Checks the target and starts pass 1. False with `error` (and no file left) when it cannot.
bool startRecorder(Recorder& recorder, std::string& error);
// A frame presented at virtual time `timeNs`.
bool recordFrame(Recorder& recorder, const uint32_t* pixels, int width, int height,
                 uint64_t timeNs);
// Sound as heard, from time 0 on, interleaved stereo at kSoundRate.
bool recordSound(Recorder& recorder, const float* frames, size_t count);
// Completes the video (`complete`) or drops it. Either way no partial file remains.
bool finishRecorder(Recorder& recorder, bool complete, std::string& error);

}  // namespace platform::capture
