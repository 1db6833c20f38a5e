#include "music/instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "music/synth.h"

namespace music {
namespace {

using synth::Biquad;
using synth::Noise;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 44100.0;   // frames per second of the one-shot samples
constexpr double kTopHz = 19000.0;  // no partial above this at the highest note of a zone
constexpr double kPeak = 0.97;      // of full scale, for every sample

size_t frames(double seconds) {
    return size_t(seconds * kRate);
}
double timeOf(size_t i) {
    return double(i) / kRate;
}

// Every sample is stored at full volume: the balance of the mix lives in the patterns.
xm::Sample oneShot(const char* name, std::vector<double> signal, int nativeNote,
                   uint8_t panning = 128) {
    synth::fadeTail(signal, frames(0.004));
    xm::Sample s;
    s.name = name;
    s.data = synth::toPcm16(signal, kPeak);
    s.panning = panning;
    synth::tuneToRate(s, kRate, nativeNote);
    return s;
}

xm::Instrument single(const char* name, xm::Sample sample) {
    xm::Instrument ins;
    ins.name = name;
    ins.samples.push_back(std::move(sample));
    return ins;
}

// A tanh shaper that keeps full scale at full scale: rounds the loudest peaks of the drums
// so that they sit louder in the mix for the same headroom.
double saturate(double x, double drive) {
    return std::tanh(x * drive) / std::tanh(drive);
}

// ---------------------------------------------------------------------------------------------
// Drums, all triggered at C-4 and played at their rate of synthesis.

xm::Instrument kick() {
    Noise noise(0x4B1C);
    Biquad clickFilter = Biquad::lowpass(kRate, 3500, 0.7);
    std::vector<double> s(frames(0.45));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double hz = 46 + 120 * std::exp(-t / 0.032) + 260 * std::exp(-t / 0.004);
        phase += 2 * kPi * hz / kRate;
        const double body = std::sin(phase) * (t < 0.06 ? 1.0 : std::exp(-(t - 0.06) / 0.15));
        const double attack = std::min(1.0, t / 0.0008);
        const double click = clickFilter.run(noise.uniform()) * std::exp(-t / 0.003) * 0.8;
        s[i] = saturate(attack * body + click, 2.6);
    }
    return single("kick", oneShot("kick", s, 49));
}

xm::Instrument snare() {
    Noise noise(0x5A4E);
    Biquad hp = Biquad::highpass(kRate, 900, 0.7);
    Biquad bp = Biquad::bandpass(kRate, 3800, 0.6);
    std::vector<double> s(frames(0.32));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double tone = 0.75 * std::sin(2 * kPi * 185 * t) * std::exp(-t / 0.045) +
                            0.35 * std::sin(2 * kPi * 330 * t) * std::exp(-t / 0.025);
        const double n = noise.uniform();
        const double rattle = (0.8 * hp.run(n) + 0.9 * bp.run(n)) * std::exp(-t / 0.085);
        s[i] = saturate(std::min(1.0, t / 0.0006) * (tone + rattle), 2.6);
    }
    return single("snare", oneShot("snare", s, 49));
}

xm::Instrument clap() {
    Noise noise(0xC1A9);
    Biquad bp = Biquad::bandpass(kRate, 1250, 1.1);
    Biquad hp = Biquad::highpass(kRate, 500, 0.7);
    std::vector<double> s(frames(0.35));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // Three quick slaps and a short room tail, as several hands never meet at once.
        double env = 0;
        for (double start : {0.0, 0.010, 0.021})
            if (t >= start) env += std::exp(-(t - start) / 0.0035);
        if (t >= 0.030) env += 0.9 * std::exp(-(t - 0.030) / 0.075);
        s[i] = hp.run(bp.run(noise.uniform())) * env;
    }
    return single("clap", oneShot("clap", s, 49, 118));
}

// Metal: a cluster of inharmonic partials under filtered noise, the colour of a hi-hat.
std::vector<double> metal(double seconds, double decay, uint64_t seed) {
    Noise noise(seed);
    Biquad hp = Biquad::highpass(kRate, 6500, 0.8);
    Biquad hp2 = Biquad::highpass(kRate, 6500, 0.8);
    const double partials[] = {3210, 4530, 5370, 6890, 8120, 9630};
    std::vector<double> s(frames(seconds));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double ring = 0;
        for (double p : partials) ring += std::sin(2 * kPi * p * t + p);
        const double x = hp2.run(hp.run(noise.uniform() + 0.12 * ring));
        s[i] = x * std::exp(-t / decay) * std::min(1.0, t / 0.0004);
    }
    return s;
}

xm::Instrument hatClosed() {
    return single("closed hat", oneShot("closed hat", metal(0.10, 0.020, 0x4A7C), 49, 168));
}

xm::Instrument hatOpen() {
    return single("open hat", oneShot("open hat", metal(0.55, 0.17, 0x0FE2), 49, 168));
}

xm::Instrument crash() {
    Noise noise(0xC7A5);
    Biquad hp = Biquad::highpass(kRate, 2800, 0.7);
    Biquad lp = Biquad::lowpass(kRate, 13000, 0.7);
    const double partials[] = {2110, 2970, 3490, 4270, 5010, 6130, 7370};
    std::vector<double> s(frames(2.2));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double ring = 0;
        for (double p : partials) ring += std::sin(2 * kPi * p * t + p * 0.37);
        const double x = lp.run(hp.run(noise.uniform() + 0.05 * ring));
        const double env = std::exp(-t / 0.55) * 0.8 + 0.2 * std::exp(-t / 0.08);
        s[i] = x * env * std::min(1.0, t / 0.001);
    }
    return single("crash", oneShot("crash", s, 49, 100));
}

xm::Instrument ride() {
    Noise noise(0x21DE);
    Biquad hp = Biquad::highpass(kRate, 4500, 0.7);
    const double partials[] = {2490, 3710, 5230, 6010, 7870};
    std::vector<double> s(frames(0.9));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double ping = 0;
        for (double p : partials) ping += std::sin(2 * kPi * p * t + p);
        const double x = 0.5 * ping * std::exp(-t / 0.25) / 5 + hp.run(noise.uniform()) * 0.5;
        s[i] = x * std::exp(-t / 0.35) * std::min(1.0, t / 0.0005);
    }
    return single("ride", oneShot("ride", s, 49, 170));
}

// The tom is pitched: fills play it on several notes.
xm::Instrument tom() {
    Noise noise(0x7030);
    Biquad lp = Biquad::lowpass(kRate, 1800, 0.7);
    std::vector<double> s(frames(0.5));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        phase += 2 * kPi * (110 + 60 * std::exp(-t / 0.05)) / kRate;
        const double body = std::sin(phase) * std::exp(-t / 0.17);
        const double skin = lp.run(noise.uniform()) * std::exp(-t / 0.03) * 0.4;
        s[i] = saturate(std::min(1.0, t / 0.0008) * (body + skin), 1.4);
    }
    return single("tom", oneShot("tom", s, 49, 110));
}

// Filtered noise that opens and swells over three seconds: the lift into a new section.
xm::Instrument riser() {
    Noise noise(0x915E);
    std::vector<double> s(frames(3.0));
    Biquad lowGuard = Biquad::highpass(kRate, 200, 0.7);
    Biquad bp;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i), x = t / 3.0;
        // The filter is retuned every 32 frames, keeping its state: smooth for a sweep this slow.
        if (i % 32 == 0) {
            Biquad next = Biquad::bandpass(kRate, 300 * std::pow(30.0, x), 2.5);
            next.x1 = bp.x1, next.x2 = bp.x2, next.y1 = bp.y1, next.y2 = bp.y2;
            bp = next;
        }
        const double swell = x * x * (0.3 + 0.7 * x);
        s[i] = lowGuard.run(bp.run(noise.uniform())) * swell;
    }
    return single("riser", oneShot("riser", s, 49));
}

// A deep falling boom that opens the cave.
xm::Instrument boom() {
    Noise noise(0xB00B);
    Biquad lp = Biquad::lowpass(kRate, 180, 0.8);
    std::vector<double> s(frames(2.6));
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        phase += 2 * kPi * (34 + 36 * std::exp(-t / 0.25)) / kRate;
        const double body = std::sin(phase) * std::exp(-t / 0.9);
        const double rumble = lp.run(noise.uniform()) * std::exp(-t / 0.5) * 2.0;
        s[i] = saturate(std::min(1.0, t / 0.002) * (body + rumble), 1.3);
    }
    return single("boom", oneShot("boom", s, 49));
}

// ---------------------------------------------------------------------------------------------
// Pitched instruments: one sample per key zone, each holding only the partials that stay below
// kTopHz at the zone's highest note, so no note aliases however high it is played.

struct Zone {
    int low, high;  // inclusive note range
};

int zoneTopPartial(const Zone& z) {
    return std::max(1, int(kTopHz / synth::noteHz(z.high)));
}

void mapZone(xm::Instrument& ins, const Zone& z, int index) {
    for (int n = z.low; n <= z.high; ++n) ins.keymap[n - 1] = uint8_t(index);
}

// Extends the first and last zone to the ends of the keyboard so that no note is left unmapped.
std::vector<Zone> coverKeyboard(std::vector<Zone> zones) {
    zones.front().low = 1;
    zones.back().high = 96;
    return zones;
}

// Sustained loops: an ensemble of detuned voices whose loop holds whole cycles of all of them.
xm::Instrument loopedZones(const char* name, const std::vector<Zone>& zones, int cycles,
                           const std::vector<synth::Voice>& voices,
                           const std::function<double(int, double)>& timbre) {
    xm::Instrument ins;
    ins.name = name;
    int widest = 0;
    for (const synth::Voice& v : voices) widest = std::max(widest, std::abs(v.cycleOffset));
    const std::vector<Zone> mapped = coverKeyboard(zones);
    for (size_t z = 0; z < zones.size(); ++z) {
        const Zone& zone = zones[z];
        const int top = std::min(zoneTopPartial(zone), 500);
        // The period must leave room below half the table for the most detuned top partial.
        const int needed = int(std::ceil(2.0 * top * (cycles + widest) / cycles)) + 4;
        // Of the periods that fit, the first that the player's tuning steps hit within a
        // fifth of a cent.
        int period = needed;
        for (int candidate = needed; candidate < 2 * needed + 64; ++candidate) {
            if (std::fabs(synth::periodMistune(candidate)) <
                std::fabs(synth::periodMistune(period)))
                period = candidate;
            if (std::fabs(synth::periodMistune(period)) < 0.002) break;
        }
        const double midHz = synth::noteHz((zone.low + zone.high) / 2);
        std::vector<double> amplitude(size_t(top) + 1, 0.0);
        for (int h = 1; h <= top; ++h) amplitude[size_t(h)] = timbre(h, midHz);
        // The first voice gets low-crest phases; the others random ones, so that voices
        // drifting through each other never line up into one tall wave.
        const std::vector<double> lowCrest = synth::lowCrestPhases(amplitude);
        std::vector<std::vector<double>> phase(voices.size(), lowCrest);
        Noise noise(0x5EED + z);
        for (size_t v = 1; v < voices.size(); ++v)
            for (double& p : phase[v]) p = (noise.uniform() + 1) * kPi;
        std::vector<double> loop = synth::ensembleLoop(
            period, cycles, voices, top, [&](int h) { return amplitude[size_t(h)]; },
            [&](int v, int h) { return phase[size_t(v)][size_t(h)]; });
        xm::Sample s;
        s.name = std::string(name) + " " + std::to_string(z + 1);
        s.data = synth::toPcm16(loop, kPeak);
        s.loop = xm::Loop::Forward;
        s.loopStart = 0;
        s.loopLength = uint32_t(s.data.size());
        synth::tuneToPeriod(s, period);
        ins.samples.push_back(std::move(s));
        mapZone(ins, mapped[z], int(z));
    }
    return ins;
}

// Second-order low-pass magnitude at a frequency, used to shape additive timbres.
double lowpassGain(double hz, double cutoff, double resonance = 0.0) {
    const double r = hz / cutoff;
    return (1.0 + resonance * std::exp(-(r - 1) * (r - 1) * 8)) / std::sqrt(1 + r * r * r * r);
}

xm::Instrument bass() {
    const std::vector<Zone> zones{{13, 24}, {25, 36}, {37, 48}, {49, 60}};
    auto timbre = [](int h, double hz) {
        const double saw = 1.0 / h;
        const double sub = h == 1 ? 0.9 : 0.0;
        return (saw + sub) * lowpassGain(h * hz, 700, 0.6);
    };
    xm::Instrument ins = loopedZones("bass", zones, 1, {{0, 1.0}}, timbre);
    ins.volumeEnvelope.points = {{0, 64}, {6, 54}, {40, 44}};
    ins.volumeEnvelope.sustain = 2;
    ins.fadeout = 0x600;
    return ins;
}

xm::Instrument pad() {
    const std::vector<Zone> zones{{25, 36}, {37, 48}, {49, 60}, {61, 72}, {73, 84}};
    auto timbre = [](int h, double hz) { return lowpassGain(h * hz, 2000) / h; };
    // Cycle offsets over 128 cycles: about 13.5 cents apart, a slow chorus.
    const std::vector<synth::Voice> voices{{0, 1.0}, {-1, 0.8}, {1, 0.8}, {-2, 0.45}, {2, 0.45}};
    xm::Instrument ins = loopedZones("pad", zones, 128, voices, timbre);
    ins.volumeEnvelope.points = {{0, 0}, {25, 44}, {70, 64}, {300, 52}};
    ins.volumeEnvelope.sustain = 3;
    ins.fadeout = 0x0C0;
    return ins;
}

xm::Instrument lead() {
    const std::vector<Zone> zones{{49, 60}, {61, 72}, {73, 84}};
    auto timbre = [](int h, double hz) {
        const double saw = 1.0 / h;
        const double square = (h & 1) ? 0.7 / h : 0.0;
        return (saw + square) * lowpassGain(h * hz, 4200, 0.4);
    };
    const std::vector<synth::Voice> voices{{0, 1.0}, {1, 0.7}};  // 1 in 240: 7 cents
    xm::Instrument ins = loopedZones("lead", zones, 240, voices, timbre);
    ins.volumeEnvelope.points = {{0, 64}, {6, 64}, {60, 58}};
    ins.volumeEnvelope.sustain = 2;
    ins.fadeout = 0x500;
    ins.vibratoType = 0;  // sine
    ins.vibratoSweep = 60;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 9;
    return ins;
}

// One-shot pitched sounds: partials each with their own decay, synthesised once per zone at the
// zone's middle note.
xm::Instrument decayingZones(
    const char* name, const std::vector<Zone>& zones, double seconds,
    const std::function<void(double hz, int top, std::vector<double>&)>& make, uint8_t panning) {
    xm::Instrument ins;
    ins.name = name;
    const std::vector<Zone> mapped = coverKeyboard(zones);
    for (size_t z = 0; z < zones.size(); ++z) {
        const int middle = (zones[z].low + zones[z].high) / 2;
        xm::Sample tuning;
        synth::tuneToRate(tuning, kRate, middle);
        std::vector<double> s(frames(seconds), 0.0);
        make(synth::inTuneHz(tuning, kRate, middle), zoneTopPartial(zones[z]), s);
        xm::Sample sample = oneShot(name, s, middle, panning);
        sample.name = std::string(name) + " " + std::to_string(z + 1);
        ins.samples.push_back(std::move(sample));
        mapZone(ins, mapped[z], int(z));
    }
    return ins;
}

// Adds a decaying sine partial; the phase runs by recurrence to keep it fast.
void addPartial(std::vector<double>& s, double hz, double amplitude, double decay, double phase) {
    if (hz >= kRate / 2) return;
    const double w = 2 * kPi * hz / kRate, fall = std::exp(-decay / kRate);
    double c = std::cos(w), sn = std::sin(w);
    double re = std::cos(phase), im = std::sin(phase), a = amplitude;
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] += a * im;
        const double nre = re * c - im * sn;
        im = re * sn + im * c;
        re = nre;
        a *= fall;
        if ((i & 1023) == 1023) {  // keep the rotation on the unit circle
            const double m = std::sqrt(re * re + im * im);
            re /= m;
            im /= m;
        }
    }
}

xm::Instrument pluck() {
    const std::vector<Zone> zones{{37, 48}, {49, 60}, {61, 72}, {73, 84}};
    auto make = [](double hz, int top, std::vector<double>& s) {
        Noise noise(0x971C);
        for (int h = 1; h <= top; ++h) {
            const double partialHz = h * hz;
            addPartial(s, partialHz, lowpassGain(partialHz, 6000) / h, 5 + partialHz / 260,
                       (noise.uniform() + 1) * kPi);
        }
        for (size_t i = 0; i < s.size() && i < 40; ++i) s[i] *= double(i) / 40;  // soft onset
    };
    return decayingZones("pluck", zones, 0.9, make, 64);
}

xm::Instrument bell() {
    const std::vector<Zone> zones{{49, 60}, {61, 72}, {73, 84}};
    auto make = [](double hz, int, std::vector<double>& s) {
        // Partials of a small bar bell: a bright strike that settles to its fundamental.
        const double ratio[] = {1.0, 2.0, 2.76, 4.07, 5.43, 6.8};
        const double amp[] = {1.0, 0.35, 0.5, 0.22, 0.16, 0.08};
        const double decay[] = {0.9, 1.6, 2.2, 3.5, 4.8, 7.0};
        for (int p = 0; p < 6; ++p) addPartial(s, hz * ratio[p], amp[p], decay[p], 0.0);
        for (size_t i = 0; i < s.size() && i < 60; ++i) s[i] *= double(i) / 60;
    };
    return decayingZones("bell", zones, 3.0, make, 184);
}

}  // namespace

std::vector<xm::Instrument> makeInstruments() {
    std::vector<xm::Instrument> set;
    set.push_back(kick());
    set.push_back(snare());
    set.push_back(clap());
    set.push_back(hatClosed());
    set.push_back(hatOpen());
    set.push_back(crash());
    set.push_back(ride());
    set.push_back(tom());
    set.push_back(riser());
    set.push_back(boom());
    set.push_back(bass());
    set.push_back(pad());
    set.push_back(lead());
    set.push_back(pluck());
    set.push_back(bell());
    return set;
}

}  // namespace music
