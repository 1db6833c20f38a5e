#include "music/synth.h"

#include <algorithm>
#include <cmath>

namespace synth {
namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kBaseRate = 8363.0;  // C-4 with relative note 0 plays at this rate
}  // namespace

uint64_t Noise::next() {
    // xorshift64*: small, fast and the same everywhere.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
}

double Noise::uniform() {
    return double(next() >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

Biquad Biquad::lowpass(double rate, double hz, double q) {
    const double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    Biquad f;
    f.b0 = (1 - c) / 2 / a0;
    f.b1 = (1 - c) / a0;
    f.b2 = f.b0;
    f.a1 = -2 * c / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

Biquad Biquad::highpass(double rate, double hz, double q) {
    const double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    Biquad f;
    f.b0 = (1 + c) / 2 / a0;
    f.b1 = -(1 + c) / a0;
    f.b2 = f.b0;
    f.a1 = -2 * c / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

Biquad Biquad::bandpass(double rate, double hz, double q) {
    const double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    Biquad f;
    f.b0 = alpha / a0;
    f.b1 = 0;
    f.b2 = -alpha / a0;
    f.a1 = -2 * c / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

double Biquad::run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

double noteHz(int note) {
    return 440.0 * std::pow(2.0, (note - 58) / 12.0);
}

std::vector<double> ensembleLoop(int period, int cycles, const std::vector<Voice>& voices,
                                 int maxHarmonic, const std::function<double(int)>& amplitude,
                                 const std::function<double(int, int)>& phase) {
    const size_t length = size_t(period) * size_t(cycles);
    // Every partial makes a whole number of periods over the loop, so its phase at frame n is
    // (k x n) mod length in units of 1/length of a turn: one table serves all, exactly.
    std::vector<double> table(length);
    for (size_t i = 0; i < length; ++i) table[i] = std::sin(2 * kPi * double(i) / double(length));
    std::vector<double> out(length, 0.0);
    for (size_t voice = 0; voice < voices.size(); ++voice) {
        const Voice& v = voices[voice];
        const uint64_t turns = uint64_t(cycles + v.cycleOffset);
        for (int h = 1; h <= maxHarmonic; ++h) {
            const double a = amplitude(h) * v.gain;
            if (a == 0) continue;
            const uint64_t k = turns * uint64_t(h) % length;
            // Start phase rounded to the table's resolution keeps the partial periodic.
            const double turnsAtStart = phase(int(voice), h) / (2 * kPi);
            const uint64_t offset =
                uint64_t(std::llround((turnsAtStart - std::floor(turnsAtStart)) * double(length))) %
                length;
            uint64_t index = offset;
            for (size_t n = 0; n < length; ++n) {
                out[n] += a * table[index];
                index += k;
                if (index >= length) index -= length;
            }
        }
    }
    return out;
}

std::vector<double> lowCrestPhases(const std::vector<double>& amplitude) {
    const size_t n = amplitude.size();
    double total = 0;
    for (size_t h = 1; h < n; ++h) total += amplitude[h] * amplitude[h];
    std::vector<double> phase(n, 0.0);
    if (total <= 0) return phase;
    // phase[h] = -2 pi x sum over l < h of (h - l) x power share of harmonic l.
    double share = 0, weighted = 0;
    for (size_t h = 2; h < n; ++h) {
        share += amplitude[h - 1] * amplitude[h - 1] / total;
        weighted += share;
        phase[h] = std::fmod(-2 * kPi * weighted, 2 * kPi);
    }
    return phase;
}

std::vector<int16_t> toPcm16(const std::vector<double>& signal, double peak) {
    double largest = 0;
    for (double v : signal) largest = std::max(largest, std::fabs(v));
    const double scale = largest > 0 ? peak * 32767.0 / largest : 0.0;
    std::vector<int16_t> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) {
        const long v = std::lround(signal[i] * scale);
        out[i] = int16_t(std::clamp<long>(v, -32767, 32767));
    }
    return out;
}

namespace {
// The player resolves finetune to sixteenths of a semitone (it drops the low three bits), so
// the transpose is rounded to that grid and the finetune written as a multiple of 8.
constexpr double kFineSteps = 16.0;

double quantised(double semitones) {
    return std::round(semitones * kFineSteps) / kFineSteps;
}

void setTranspose(xm::Sample& sample, double semitones) {
    const long steps = std::lround(semitones * kFineSteps);
    const long note = (steps >= 0 ? steps + 8 : steps - 7) / 16;  // nearest, ties upward
    sample.relativeNote = int8_t(std::clamp<long>(note, -96, 95));
    sample.finetune = int8_t(std::clamp<long>((steps - note * 16) * 8, -128, 127));
}

double transposeOf(const xm::Sample& sample) {
    return sample.relativeNote + sample.finetune / 128.0;
}

// Note 58 must play a loop of `period` frames at 440 x period frames per second; note 49
// (C-4) plays at 8363 Hz shifted by the transpose.
double transposeForPeriod(double period) {
    return 12.0 * std::log2(440.0 * period / kBaseRate) - 9.0;
}
}  // namespace

double periodMistune(double period) {
    const double exact = transposeForPeriod(period);
    return quantised(exact) - exact;
}

void tuneToPeriod(xm::Sample& sample, double period) {
    setTranspose(sample, transposeForPeriod(period));
}

void tuneToRate(xm::Sample& sample, double rate, int nativeNote) {
    setTranspose(sample, 12.0 * std::log2(rate / kBaseRate) - double(nativeNote - 49));
}

double inTuneHz(const xm::Sample& sample, double rate, int nativeNote) {
    const double playRate =
        kBaseRate * std::pow(2.0, (nativeNote - 49 + transposeOf(sample)) / 12.0);
    return noteHz(nativeNote) * rate / playRate;
}

void fadeTail(std::vector<double>& signal, size_t frames) {
    frames = std::min(frames, signal.size());
    const size_t start = signal.size() - frames;
    for (size_t i = 0; i < frames; ++i) {
        const double x = double(i + 1) / double(frames);
        signal[start + i] *= 0.5 * (1 + std::cos(kPi * x));
    }
}

}  // namespace synth
