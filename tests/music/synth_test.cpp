// The synthesiser: oscillator loops hold only whole cycles of the partials asked for, samples
// are tuned to the tracker's scale, and no instrument clicks at a loop point or at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <libopenmpt/libopenmpt.hpp>
#include <vector>

#include "music/instruments.h"
#include "music/synth.h"
#include "music/xm.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double magnitudeAt(const std::vector<double>& s, size_t bin) {
    std::complex<double> sum = 0;
    for (size_t n = 0; n < s.size(); ++n)
        sum += s[n] * std::polar(1.0, -2 * kPi * double(bin * n % s.size()) / double(s.size()));
    return std::abs(sum) / double(s.size());
}

TEST(Synth, EnsembleLoopHoldsOnlyWholeCyclesOfItsPartials) {
    // Two voices a cycle apart over a loop of 4 cycles, harmonics 1-3 at 1/h: the spectrum of
    // the loop has energy exactly at bins h x 4 and h x 5 and nowhere else, which is what makes
    // the loop seamless and free of partials above the third.
    const std::vector<synth::Voice> voices{{0, 1.0}, {1, 0.5}};
    const std::vector<double> loop = synth::ensembleLoop(
        64, 4, voices, 3, [](int h) { return 1.0 / h; },
        [](int v, int h) { return 0.3 * v + 0.1 * h; });
    ASSERT_EQ(loop.size(), 256u);
    for (size_t bin = 1; bin < 128; ++bin) {
        double expected = 0;
        for (int h = 1; h <= 3; ++h) {
            if (bin == size_t(4 * h)) expected += 0.5 / h;
            if (bin == size_t(5 * h)) expected += 0.25 / h;
        }
        EXPECT_NEAR(magnitudeAt(loop, bin), expected, 1e-9) << "bin " << bin;
    }
}

TEST(Synth, LowCrestPhasesLowerThePeakOfASawtooth) {
    const int harmonics = 40;
    std::vector<double> amplitude(harmonics + 1, 0.0);
    for (int h = 1; h <= harmonics; ++h) amplitude[size_t(h)] = 1.0 / h;
    const std::vector<double> phase = synth::lowCrestPhases(amplitude);
    auto peakOf = [&](bool shaped) {
        const std::vector<double> wave = synth::ensembleLoop(
            256, 1, {{0, 1.0}}, harmonics, [&](int h) { return amplitude[size_t(h)]; },
            [&](int, int h) { return shaped ? phase[size_t(h)] : kPi / 2; });
        double peak = 0;
        for (double v : wave) peak = std::max(peak, std::fabs(v));
        return peak;
    };
    // Same spectrum, same power: the shaped wave must stand clearly lower.
    EXPECT_LT(peakOf(true), 0.75 * peakOf(false));
}

TEST(Synth, LoopsPlayInTune) {
    // A sine cycle of 100 frames (not a power of two, so the finetune matters) tuned for the
    // tracker's scale and played as A-4 by libopenmpt must sound at 440 Hz.
    std::vector<double> cycle(100);
    for (size_t i = 0; i < cycle.size(); ++i) cycle[i] = std::sin(2 * kPi * double(i) / 100.0);
    xm::Module m;
    m.name = "tuning";
    m.tracker = "test";
    m.channels = 2;
    xm::Instrument ins;
    ins.name = "sine";
    xm::Sample s;
    s.data = synth::toPcm16(cycle, 0.9);
    s.loop = xm::Loop::Forward;
    s.loopLength = uint32_t(s.data.size());
    synth::tuneToPeriod(s, 100);
    ins.samples.push_back(s);
    m.instruments.push_back(ins);
    xm::Pattern p;
    p.rows = 64;
    p.cells.resize(64 * 2);
    p.cells[0] = {xm::noteOf(4, 9), 1, 0, 0, 0};
    m.patterns.push_back(p);
    m.orders = {0};
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(xm::encode(m, bytes, error)) << error;
    openmpt::module mod(bytes.data(), bytes.size());
    const int rate = 48000;
    std::vector<float> left(rate * 2), right(rate * 2);
    ASSERT_EQ(mod.read(rate, left.size(), left.data(), right.data()), left.size());
    // Count upward zero crossings over the second second, after the attack ramp.
    int crossings = 0;
    double first = -1, last = -1;
    for (size_t i = size_t(rate) + 1; i < left.size(); ++i) {
        if (left[i - 1] < 0 && left[i] >= 0) {
            const double at = double(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    ASSERT_GT(crossings, 400);
    const double hz = (crossings - 1) * rate / (last - first);
    EXPECT_NEAR(hz, 440.0, 0.5);
}

TEST(Synth, InstrumentsNeverClickAtALoopOrAnEnd) {
    for (const xm::Instrument& ins : music::makeInstruments()) {
        for (const xm::Sample& s : ins.samples) {
            ASSERT_GE(s.data.size(), 2u) << s.name;
            int largestStep = 0;
            for (size_t i = 1; i < s.data.size(); ++i)
                largestStep = std::max(largestStep, std::abs(s.data[i] - s.data[i - 1]));
            if (s.loop == xm::Loop::Forward) {
                // Crossing from the loop end back to its start is a step like the others,
                // not a jump (a loop of whole cycles may have its steepest point there).
                const int seam =
                    std::abs(s.data[s.loopStart] - s.data[s.loopStart + s.loopLength - 1]);
                EXPECT_LE(seam, largestStep * 5 / 4) << s.name;
            } else {
                EXPECT_LE(std::abs(s.data.back()), 64) << s.name << " stops short of silence";
            }
        }
    }
}

TEST(Synth, NoiseIsTheSameForTheSameSeed) {
    synth::Noise a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const double x = a.uniform();
        EXPECT_EQ(x, b.uniform());
        EXPECT_GE(x, -1.0);
        EXPECT_LT(x, 1.0);
        differs |= x != c.uniform();
    }
    EXPECT_TRUE(differs);
}

}  // namespace
