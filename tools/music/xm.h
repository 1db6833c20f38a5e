#pragma once
// A writer of FastTracker 2 Extended Modules: the in-memory form of a module and its encoding
// into the file layout (header, order list, packed patterns, instruments with envelopes and
// delta-coded samples). The encoder checks what the format can hold and refuses the rest.
#include <cstdint>
#include <string>
#include <vector>

namespace xm {

// Note values of the pattern cells: 1 is C-0, 49 is C-4, 96 is B-7; 97 releases the note.
constexpr uint8_t kNoNote = 0;
constexpr uint8_t kKeyOff = 97;
constexpr int noteOf(int octave, int semitone) {
    return octave * 12 + semitone + 1;
}

// Effect types as stored in the file (the letters of the tracker are 0-9 then A-Z).
enum Effect : uint8_t {
    kFxPanning = 0x8,
    kFxSpeed = 0xF,  // below 0x20 sets ticks per row, from 0x20 on beats per minute
    kFxSync = 0x20,  // 'W': no effect on the sound, reported to the player's sync callback
};

struct Cell {
    uint8_t note = kNoNote;
    uint8_t instrument = 0;  // 1-based, 0 = none
    uint8_t volume = 0;      // volume column byte: 0x10 + v sets volume v (0-64), 0 = none
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct Pattern {
    int rows = 64;            // 1 to 256
    std::vector<Cell> cells;  // rows x channels, row-major
};

struct EnvelopePoint {
    uint16_t tick;
    uint16_t value;  // 0-64
};

struct Envelope {
    std::vector<EnvelopePoint> points;  // at most 12, ticks strictly increasing from 0
    int sustain = -1;                   // point index held until the note is released, -1: none
    int loopStart = -1, loopEnd = -1;   // point indices, -1: no loop
};

enum class Loop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct Sample {
    std::string name;
    std::vector<int16_t> data;  // written 16-bit
    uint32_t loopStart = 0;     // in sample frames
    uint32_t loopLength = 0;
    Loop loop = Loop::None;
    uint8_t volume = 64;
    int8_t finetune = 0;  // 1/128 semitone
    uint8_t panning = 128;
    int8_t relativeNote = 0;  // semitones added to the played note; C-4 + 0 plays at 8363 Hz
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples;  // at most 16
    uint8_t keymap[96] = {};      // sample index for each note 1-96
    Envelope volumeEnvelope;      // empty points: no envelope
    uint16_t fadeout = 0;         // volume lost per tick after release, of 32768; at most 0xFFF
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

struct Module {
    std::string name;
    std::string tracker;
    int channels = 8;  // 2 to 32, even
    std::vector<uint8_t> orders;
    int restartPosition = 0;
    bool linearFrequencies = true;
    int speed = 6;  // ticks per row at start
    int bpm = 125;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

// Encodes the module. On a value the format cannot hold, returns false and names the problem in
// `error` (bytes is then left empty).
bool encode(const Module& module, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace xm
