/*
 * Renders a module through libopenmpt in chunks of kPositionStep frames, noting before each chunk
 * which order and row is playing, and measures the collected samples as BS.1770 loudness, sample
 * peak and oversampled peak. play is the only producer of a Playback. demoTick and frameOfTick
 * convert between its frames and the show's ticks through orderOneFrame, so they need a result
 * that reached order 1. loudness, peak and truePeak take frame indices into the interleaved
 * samples and clamp the end to the frames held.
 */
#include "music/analysis.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <limits>
#include <sstream>

namespace musictest {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

}  // namespace

Playback play(const std::vector<uint8_t>& bytes, double maxSeconds) {
    Playback p;
    std::ostringstream log;
    openmpt::module mod(bytes.data(), bytes.size(), log);
    // With endless repeats the render stops only at a detected loop, at the time limit, or when a
    // read returns nothing.
    mod.set_repeat_count(-1);
    const int channels = mod.get_num_channels();
    std::vector<float> chunk(kPositionStep * 2);
    int lastOrder = -1, lastRow = -1;
    size_t frame = 0;
    const size_t limit = size_t(maxSeconds * kRate);
    // The position read before a chunk is rendered is the row that chunk starts in.
    while (frame < limit) {
        const int order = mod.get_current_order(), row = mod.get_current_row();
        if (order != lastOrder || row != lastRow) {
            // Only a step back after order 0 counts as the loop. For example, orders 0, 1 … 5
            // followed by 0 set looped, but a position still in order 0 never does.
            if (lastOrder > 0 && order < lastOrder) {
                p.looped = true;
                break;
            }
            // The first sighting of order 1, row 0 fixes the tick origin, read at a chunk
            // boundary.
            if (order == 1 && row == 0 && p.orderOneFrame < 0) p.orderOneFrame = double(frame);
            const int pattern = mod.get_order_pattern(order);
            for (int ch = 0; ch < channels; ++ch) {
                // Each channel holding a W adds its own event, so two on one row give two events.
                if (mod.format_pattern_row_channel_command(pattern, row, ch,
                                                           openmpt::module::command_effect) == "W")
                    p.events.push_back({order, row, double(frame)});
            }
            lastOrder = order;
            lastRow = row;
        }
        // Fewer frames than asked may come back near the end, and only got × 2 floats are copied.
        const size_t got = mod.read_interleaved_stereo(kRate, kPositionStep, chunk.data());
        if (got == 0) break;
        p.samples.insert(p.samples.end(), chunk.begin(), chunk.begin() + ptrdiff_t(got * 2));
        frame += got;
    }
    p.log = log.str();
    return p;
}

double demoTick(const Playback& p, double frame) {
    // For example, with orderOneFrame 156000, frame 312000 gives 227.8 and frame 156000 gives 0.
    // frameOfTick is the exact inverse.
    return 227.8 * (frame - p.orderOneFrame) / p.orderOneFrame;
}

double frameOfTick(const Playback& p, double tick) {
    return p.orderOneFrame + tick * p.orderOneFrame / 227.8;
}

double loudness(const std::vector<float>& samples, size_t from, size_t to) {
    to = std::min(to, samples.size() / 2);
    if (from >= to) return -std::numeric_limits<double>::infinity();
    // K-weighting at 48 kHz: a high shelf for the head, then a high-pass.
    Biquad shelf[2], highpass[2];
    // Separate filter pairs per channel keep the left and right histories apart.
    for (int c = 0; c < 2; ++c) {
        shelf[c] = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                    0.73248077421585};
        highpass[c] = {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    }
    const size_t step = kRate / 10;  // 100 ms: blocks of 400 ms overlap by three quarters
    std::vector<double> power;       // per 100 ms step, sum of both channels' mean squares
    double sum = 0;
    size_t inStep = 0;
    // A trailing part-step shorter than 4800 frames is dropped.
    for (size_t i = from; i < to; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double y = highpass[c].run(shelf[c].run(samples[2 * i + size_t(c)]));
            sum += y * y;
        }
        if (++inStep == step) {
            power.push_back(sum / double(step));
            sum = 0;
            inStep = 0;
        }
    }
    std::vector<double> blocks;
    // Block j averages steps j−3 to j. One second gives 10 steps and 7 blocks, and under 400 ms
    // gives none, so the result is −inf.
    for (size_t j = 3; j < power.size(); ++j)
        blocks.push_back((power[j] + power[j - 1] + power[j - 2] + power[j - 3]) / 4);
    auto lufs = [](double z) { return -0.691 + 10 * std::log10(z); };
    auto gatedMean = [&](double gate) {
        double total = 0;
        int n = 0;
        for (double z : blocks)
            if (z > 0 && lufs(z) > gate) total += z, ++n;
        return n ? total / n : 0.0;
    };
    const double absolute = gatedMean(-70);
    if (absolute <= 0) return -std::numeric_limits<double>::infinity();
    // The second pass keeps only blocks within 10 LU of the mean that passed the absolute gate.
    const double relative = gatedMean(lufs(absolute) - 10);
    return relative > 0 ? lufs(relative) : -std::numeric_limits<double>::infinity();
}

double peak(const std::vector<float>& samples, size_t from, size_t to) {
    to = std::min(to, samples.size() / 2);
    double largest = 0;
    // Walks both channels' values, from float 2·from up to 2·to.
    for (size_t i = 2 * from; i < 2 * to; ++i)
        largest = std::max(largest, double(std::fabs(samples[i])));
    return largest;
}

double truePeak(const std::vector<float>& samples, size_t from, size_t to) {
    to = std::min(to, samples.size() / 2);
    constexpr int kTaps = 12;  // each side
    // Windowed-sinc interpolators for the three positions between two frames.
    double filter[3][2 * kTaps];
    for (int k = 1; k <= 3; ++k) {
        for (int n = -kTaps + 1; n <= kTaps; ++n) {
            // Offsets of 1/4, 1/2 and 3/4 frame over taps −11 to 12. x is never an integer, so the
            // sinc never divides by zero.
            const double x = double(n) - k / 4.0;
            const double window = 0.5 + 0.5 * std::cos(kPi * x / (kTaps + 1));
            filter[k - 1][n + kTaps - 1] = std::sin(kPi * x) / (kPi * x) * window;
        }
    }
    // Starting from the sample peak counts the original frames as well as the interpolated points.
    double largest = peak(samples, from, to);
    for (int c = 0; c < 2; ++c) {
        // With i ≥ from + 12 and i + 12 < to, every tap reads inside [from, to). Ranges of 25
        // frames or fewer add nothing.
        for (size_t i = from + kTaps; i + kTaps < to; ++i) {
            for (int k = 0; k < 3; ++k) {
                double y = 0;
                for (int n = -kTaps + 1; n <= kTaps; ++n)
                    y += filter[k][n + kTaps - 1] * samples[2 * (i + size_t(n)) + size_t(c)];
                largest = std::max(largest, std::fabs(y));
            }
        }
    }
    return largest;
}

std::vector<uint8_t> readFile(const std::string& path) {
    // A path that cannot be opened yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

}  // namespace musictest
