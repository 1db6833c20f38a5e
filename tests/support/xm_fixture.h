#pragma once
// A small writer of valid FastTracker 2 XM modules (version 0x0104 or the older layouts) for tests:
// a few instruments with one short 8-bit sample each, patterns of notes and effects, an order list,
// speed and BPM. Tests build a Song (the module) in code, write it next to themselves and load it
// with the music player.
//
//   xmfixture::Song m = xmfixture::makeSong(4);            // 4 channels, speed 6, BPM 125
//   m.instruments.push_back(xmfixture::squareInstrument());
//   xmfixture::Pattern& p = m.addPattern(16);
//   p.at(0, 0) = {xmfixture::note(4, 0), 1};                 // C-4 on channel 0, instrument 1
//   p.at(4, 2).effect = xmfixture::kSync;                    // a W command, parameter 0x12
//   p.at(4, 2).parameter = 0x12;
//   m.orders = {0, 0};                                        // the pattern played twice
//   xmfixture::saveXm(m, "sync.xm");
#include <cstdint>
#include <string>
#include <vector>

namespace xmfixture {

// Effect types as stored in the file: 0-9 are the digits, 10-35 the letters A-Z.
constexpr uint8_t kSetSpeed = 0x0F;      // F: speed below 0x20, BPM from 0x20 on
constexpr uint8_t kPositionJump = 0x0B;  // B
constexpr uint8_t kPatternBreak = 0x0D;  // D
constexpr uint8_t kSync = 32;            // W: the show's synchronisation command

constexpr uint8_t kKeyOff = 97;

// Note number of the file: 1 is C-0, so octave 4's C is 49.
constexpr uint8_t note(int octave, int semitone) {
    return static_cast<uint8_t>(1 + octave * 12 + semitone);
}

struct Cell {
    uint8_t note = 0;        // 0 empty, 1..96, kKeyOff
    uint8_t instrument = 0;  // 0 empty, 1..
    uint8_t volume = 0;      // volume column byte (0 empty, 0x10..0x50 set volume)
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

struct Pattern {
    int rows = 64;
    int channels = 0;
    std::vector<Cell> cells;  // rows x channels, row after row

    Cell& at(int row, int channel) {
        return cells.at(static_cast<size_t>(row * channels + channel));
    }
    const Cell& at(int row, int channel) const {
        return cells.at(static_cast<size_t>(row * channels + channel));
    }
};

struct Sample {
    std::vector<int8_t> pcm;  // plain signed 8-bit values (the writer delta-encodes them)
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;  // 0: no loop
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct Instrument {
    std::string name;
    Sample sample;
    uint16_t fadeout = 0;
};

struct Song {
    std::string name = "fixture";
    int channels = 4;
    int speed = 6;    // ticks per row
    int bpm = 125;    // 2.5 / bpm seconds per tick
    int restart = 0;  // order position the song loops to
    bool linearFrequencies = true;
    // 0x0104, or an older layout: 0x0103 stores the instruments' headers before the patterns
    // and all sample data after them; 0x0102 also gives each pattern's row count in one byte.
    uint16_t version = 0x0104;
    std::vector<uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;

    // Appends an empty pattern of this many rows (1..256) and returns it.
    Pattern& addPattern(int rows);
};

Song makeSong(int channels, int speed = 6, int bpm = 125);

// A looping square wave of one period of `period` samples at amplitude `amplitude`.
Instrument squareInstrument(int period = 32, int amplitude = 96);
// A looping constant value: the output is then the mixer's gain times a fixed level, which
// makes volume changes measurable sample by sample.
Instrument constantInstrument(int8_t level = 100, int length = 64);

// The complete file.
std::vector<uint8_t> writeXm(const Song& song);
// Writes the file; false when it cannot be written.
bool saveXm(const Song& song, const std::string& path);

}  // namespace xmfixture
