#pragma once
// Files written by an offline run: every presented frame as a PNG with a frames.csv index, and
// the music as heard as a WAV file. Each file is written under a ".part" name beside its target
// and renamed into place once complete. A write error stops the output, and the caller is told
// at the next write, so that the run can stop there. An output is either finished (the run went
// well) or dropped (it did not): dropping removes its partial files and completes nothing.
//
// The frames' folder after a run: finished, it holds exactly this run's frames and frames.csv.
// The frames.csv of an earlier run is removed before the first new frame is written and the new
// one written only when finishing, so a folder without frames.csv holds an incomplete dump: the
// frames written before the run stopped, each one whole, and possibly older frames beyond them.
// A run that stops before its first frame leaves the folder as it was.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libdeflate_compressor;

namespace platform::offline {

// PNG encoding takes longer than drawing a frame, so it runs on writer threads of their own, a
// few frames behind the show, one frame at a time each; the files are the same either way. Two
// writers keep both cores of a small machine busy while the show draws on.
constexpr int kFrameWriters = 2;

struct FrameJob {
    uint64_t index = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

struct FrameOutput {
    std::string dir;
    uint64_t count = 0;  // frames handed over so far
    FILE* csv = nullptr;
    std::string csvPath;  // DIR/frames.csv
    std::string csvPartPath;

    std::thread writers[kFrameWriters];
    std::mutex lock;  // guards everything below
    std::condition_variable changed;
    std::deque<FrameJob> queue;   // frames waiting for a writer
    std::vector<FrameJob> spare;  // buffers to reuse
    int writing = 0;              // frames a writer has taken and not finished
    bool closing = false;
    // The failure of the earliest frame that failed, whichever writer wrote it; the output stops
    // at the first failure.
    std::string error;
    uint64_t errorIndex = 0;
};

// True when a dump into `dir` writes a file at `path` (frames.csv, a numbered frame, or the
// partial file of either), or `path` is the directory itself.
bool framesWrite(const std::string& dir, const std::string& path);

// Creates DIR (and its parents) when missing and starts frames.csv under its partial name.
bool openFrames(FrameOutput& output, const std::string& dir, std::string& error);
// DIR/NNNNNN.png (RGB, 8 bits per channel) and its line `index,tick,sync_count`. False with
// `error` once the output has failed (the frame is then not written).
bool writeFrame(FrameOutput& output, const uint32_t* pixels, int width, int height, uint32_t tick,
                uint32_t syncCount, std::string& error);
// Completes frames.csv and removes numbered frames left in DIR by an earlier, longer run, so
// that the directory holds exactly the frames of this one. False with `error` on failure.
bool finishFrames(FrameOutput& output, std::string& error);
// Lets the writer finish the frames handed over (unless the output failed) and removes the
// partial frames.csv.
void dropFrames(FrameOutput& output);

// What encoding a PNG needs, kept from frame to frame: one per writer thread.
struct PngEncoder {
    libdeflate_compressor* compressor = nullptr;
    std::vector<uint8_t> rows;  // the filtered rows, each behind its filter type byte
    std::vector<uint8_t> file;  // the file's bytes
};
void freePngEncoder(PngEncoder& encoder);

// One frame of 0x00RRGGBB pixels (the top byte ignored) as the bytes of an RGB PNG file, 8 bits
// per channel, in encoder.file. False when the size cannot be encoded.
bool encodePng(PngEncoder& encoder, const uint32_t* pixels, int width, int height);
// The same, written to `path`. False with `error` (the system's reason) and no file left.
bool writePng(const std::string& path, const uint32_t* pixels, int width, int height,
              PngEncoder& encoder, std::string& error);

struct WavOutput {
    FILE* file = nullptr;
    std::string path;
    std::string partPath;
    uint32_t sampleRate = 48000;
    uint64_t frames = 0;
    std::string error;
    std::vector<int16_t> samples;
};

// The files a WAV output at `path` writes: the target and its partial file.
std::vector<std::string> wavFiles(const std::string& path);

// 16-bit stereo PCM at `sampleRate`.
bool openWav(WavOutput& output, const std::string& path, uint32_t sampleRate, std::string& error);
// Interleaved stereo floats, full scale 1.0 (clipped beyond it). False once the output has
// failed (output.error says why).
bool writeWav(WavOutput& output, const float* frames, size_t count);
bool finishWav(WavOutput& output, std::string& error);
void dropWav(WavOutput& output);

// Slots of the partial-file registry used by these outputs: frames.csv, each writer's frame, the
// WAV file (the recorder has 3 to 5).
constexpr int kPartialCsv = 0;
constexpr int kPartialPng[kFrameWriters] = {1, 6};
constexpr int kPartialWav = 2;

}  // namespace platform::offline
