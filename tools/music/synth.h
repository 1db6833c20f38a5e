#pragma once
// The sound sources of the soundtrack: band-limited additive oscillators whose loops hold whole
// cycles of every partial (so a loop point is never heard), noise with fixed seeds, simple
// filters, and the tuning of a sample to the tracker's note scale.
#include <cstdint>
#include <functional>
#include <vector>

#include "music/xm.h"

namespace synth {

// Deterministic noise: the same seed gives the same sequence on every run and machine.
struct Noise {
    uint64_t state;
    explicit Noise(uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next();
    double uniform();  // [-1, 1)
};

// Second-order filter in direct form I, coefficients after the audio cookbook formulas.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    static Biquad lowpass(double rate, double hz, double q);
    static Biquad highpass(double rate, double hz, double q);
    static Biquad bandpass(double rate, double hz, double q);
    double run(double x);
};

// Frequency of a tracker note (1 = C-0, 58 = A-4 = 440 Hz).
double noteHz(int note);

// One oscillator of an ensemble playing the same note.
struct Voice {
    int cycleOffset;  // detune: the voice makes (cycles + cycleOffset) periods per loop
    double gain;
};

// A loop of `cycles` periods of `period` frames. Each voice sums harmonics h = 1..maxHarmonic
// with amplitude amplitude(h) and start phase phase(voice, h); a voice's harmonic h makes
// h x (cycles + offset) whole periods over the loop, so the loop joins seamlessly whatever the
// detune.
std::vector<double> ensembleLoop(int period, int cycles, const std::vector<Voice>& voices,
                                 int maxHarmonic, const std::function<double(int)>& amplitude,
                                 const std::function<double(int, int)>& phase);

// Start phases for harmonics 1..n with these amplitudes (index 0 unused) that keep the summed
// wave's peak low for its power (Schroeder's multitone phases): a sample then sounds louder for
// the same headroom, and the ear does not hear the phases of a steady tone.
std::vector<double> lowCrestPhases(const std::vector<double>& amplitude);

// Scales so that the largest magnitude becomes `peak` (of full scale) and converts to 16 bits.
std::vector<int16_t> toPcm16(const std::vector<double>& signal, double peak);

// Sets relative note and finetune so that a loop with a period of `period` frames plays the
// note it is triggered with in tune, as far as the player's sixteenth-of-a-semitone steps allow.
void tuneToPeriod(xm::Sample& sample, double period);
// How far (in semitones) a loop of this period plays from true pitch once tuned.
double periodMistune(double period);
// Sets relative note and finetune so that the note `nativeNote` plays the sample at about
// `rate` frames per second, its rate of synthesis.
void tuneToRate(xm::Sample& sample, double rate, int nativeNote);
// The fundamental to synthesise at `rate` so that a sample tuned by tuneToRate plays
// `nativeNote` exactly in tune.
double inTuneHz(const xm::Sample& sample, double rate, int nativeNote);

// Smooth exponential decay to zero over the last `frames` frames, so a one-shot ends silent.
void fadeTail(std::vector<double>& signal, size_t frames);

}  // namespace synth
