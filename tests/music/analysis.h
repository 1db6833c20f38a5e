#pragma once
// Plays a module through libopenmpt as the show hears it (48 kHz stereo, default render
// settings) and measures it: where each row starts, where each W command plays, how loud each
// stretch is. Shared by the tests and the render tool.
#include <cstdint>
#include <string>
#include <vector>

namespace musictest {

constexpr int kRate = 48000;
// Frames rendered between looks at the play position: where a row starts is known to this.
constexpr size_t kPositionStep = 24;

struct SyncEvent {
    int order, row;
    double frame;  // first look at the row, up to kPositionStep frames after it started
};

struct Playback {
    std::vector<float> samples;     // interleaved left, right
    std::vector<SyncEvent> events;  // every W command in playing order, repeats included
    double orderOneFrame = -1;      // where order 1 begins
    bool looped = false;            // the module returned to an earlier order
    std::string log;                // everything libopenmpt wrote to its log
};

// Renders from the start until the module loops back (or `maxSeconds` pass).
Playback play(const std::vector<uint8_t>& module, double maxSeconds);

// The show's clock: order 0 spans 227.8 ticks and tick 0 is the start of order 1.
double demoTick(const Playback& p, double frame);
double frameOfTick(const Playback& p, double tick);

// ITU-R BS.1770 loudness of frames [from, to) of interleaved stereo at 48 kHz: K-weighted,
// gated over 400 ms blocks (absolute -70 LUFS, relative -10 LU). Returns -inf for silence.
double loudness(const std::vector<float>& samples, size_t from, size_t to);
// Largest magnitude of any sample in [from, to).
double peak(const std::vector<float>& samples, size_t from, size_t to);
// Largest magnitude after 4x oversampling, an estimate of the true peak.
double truePeak(const std::vector<float>& samples, size_t from, size_t to);

std::vector<uint8_t> readFile(const std::string& path);

}  // namespace musictest
