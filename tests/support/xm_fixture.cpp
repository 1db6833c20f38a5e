/*
 * Serialises a Song into the bytes of an XM module held in memory, and saveXm writes those bytes
 * to a file. writeXm checks the song's limits, writes the fixed module header and the 256-byte
 * order table, then emits patterns through putPattern and instruments through putInstrument and
 * putSampleData, in an order that depends on song.version. Every multi-byte value goes through
 * put16 or put32, so the file is little-endian throughout. Song::addPattern, makeSong and the two
 * instrument makers only fill the structures that the writer later reads.
 */
#include "support/xm_fixture.h"

#include <cstdio>
#include <stdexcept>

namespace xmfixture {
namespace {

void put8(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(static_cast<uint8_t>(value));
}

// Little-endian: put16(out, 0x1234) appends 0x34 then 0x12, and put32 likewise writes its low half
// first.
void put16(std::vector<uint8_t>& out, unsigned value) {
    put8(out, value & 0xFF);
    put8(out, (value >> 8) & 0xFF);
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Fixed-width text field, padded with zeros (FT2 pads with spaces; loaders accept both).
void putText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    // Text longer than width is cut off, and no terminator is added when the text fills the field
    // exactly.
    for (size_t i = 0; i < width; ++i)
        put8(out, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Overwrites four bytes already appended at `at`, low byte first, so the caller must have reserved
// them beforehand.
void patch32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One cell in the packed form: a flag byte with bit 7 set names which of the five fields follow.
// An entirely empty cell is the single byte 0x80.
void putCell(std::vector<uint8_t>& out, const Cell& cell) {
    // Fields equal to 0 are left out, since a reader treats an absent field as 0. Example: note 49
    // with instrument 1 gives flags 0x83 followed by 49 and 1, three bytes in all.
    const uint8_t flags = static_cast<uint8_t>(
        0x80 | (cell.note ? 0x01 : 0) | (cell.instrument ? 0x02 : 0) | (cell.volume ? 0x04 : 0) |
        (cell.effect ? 0x08 : 0) | (cell.parameter ? 0x10 : 0));
    put8(out, flags);
    if (cell.note) put8(out, cell.note);
    if (cell.instrument) put8(out, cell.instrument);
    if (cell.volume) put8(out, cell.volume);
    if (cell.effect) put8(out, cell.effect);
    if (cell.parameter) put8(out, cell.parameter);
}

void putPattern(std::vector<uint8_t>& out, const Pattern& pattern, int channels, uint16_t version) {
    // Rows must lie in 1..256 so that rows − 1 fits the one-byte count of the 0x0102 layout. The
    // channel count must match the song's, because packed cells carry no channel numbers and are
    // read channel after channel.
    if (pattern.rows < 1 || pattern.rows > 256) throw std::invalid_argument("pattern rows");
    if (pattern.channels != channels) throw std::invalid_argument("pattern channel count");
    // Cells are packed first so that their byte count is known before the header that stores it.
    std::vector<uint8_t> data;
    for (int row = 0; row < pattern.rows; ++row) {
        for (int channel = 0; channel < channels; ++channel)
            putCell(data, pattern.at(row, channel));
    }
    // The packed size goes into a 16-bit field.
    if (data.size() > 0xFFFF) throw std::invalid_argument("pattern too large");
    // The 0x0102 header is one byte shorter: its row count is rows − 1 in one byte, so 64 rows are
    // stored as 63. Later versions store rows in 16 bits.
    if (version == 0x0102) {
        put32(out, 8);  // pattern header length
        put8(out, 0);   // packing type
        put8(out, static_cast<unsigned>(pattern.rows - 1));
    } else {
        put32(out, 9);
        put8(out, 0);
        put16(out, static_cast<unsigned>(pattern.rows));
    }
    put16(out, static_cast<unsigned>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// The instrument's header and sample header; its sample data is written by putSampleData.
void putInstrument(std::vector<uint8_t>& out, const Instrument& instrument) {
    const Sample& sample = instrument.sample;
    const bool hasSample = !sample.pcm.empty();
    // start marks the header-size field so that it can be patched once the header's length is
    // known.
    const size_t start = out.size();
    put32(out, 0);  // header size, patched below
    putText(out, instrument.name, 22);
    put8(out, 0);  // type
    put16(out, hasSample ? 1 : 0);
    // With no sample the header ends after the sample count, 4 + 22 + 1 + 2 = 29 bytes, and that
    // is the value patched in.
    if (!hasSample) {
        patch32(out, start, static_cast<uint32_t>(out.size() - start));
        return;
    }
    put32(out, 40);                             // sample header size
    for (int i = 0; i < 96; ++i) put8(out, 0);  // every key plays sample 0
    for (int i = 0; i < 48; ++i) put8(out, 0);  // volume envelope points
    for (int i = 0; i < 48; ++i) put8(out, 0);  // panning envelope points
    put8(out, 0), put8(out, 0);                 // envelope point counts
    for (int i = 0; i < 6; ++i) put8(out, 0);   // sustain and loop points
    put8(out, 0), put8(out, 0);                 // envelopes off
    for (int i = 0; i < 4; ++i) put8(out, 0);   // no auto-vibrato
    put16(out, instrument.fadeout);
    while (out.size() - start < 263) put8(out, 0);  // FT2's instrument header size
    // The fields above end 241 bytes after start. The zero padding brings the header to 263 bytes,
    // and that fixed size is what gets patched in.
    patch32(out, start, 263);

    const uint32_t length = static_cast<uint32_t>(sample.pcm.size());
    const bool loops = sample.loopLength > 0;
    // The second test is a subtraction so that it cannot overflow uint32_t, and it runs only once
    // loopStart ≤ length is known. Example: length 32 with start 8 passes for loop length 24 and
    // throws for 25. A loop length of 0 skips the check and writes no loop.
    if (loops && (sample.loopStart > length || sample.loopLength > length - sample.loopStart))
        throw std::invalid_argument("sample loop outside the sample");
    // This is the sample header, the 40 bytes declared above: three 32-bit lengths, six single
    // bytes and the 22-byte name.
    put32(out, length);
    put32(out, loops ? sample.loopStart : 0);
    put32(out, loops ? sample.loopLength : 0);
    put8(out, sample.volume);
    put8(out, static_cast<uint8_t>(sample.finetune));
    put8(out, loops ? 1 : 0);  // 8-bit, forward loop or none
    put8(out, sample.panning);
    put8(out, static_cast<uint8_t>(sample.relativeNote));
    put8(out, 0);
    putText(out, instrument.name, 22);
}

void putSampleData(std::vector<uint8_t>& out, const Instrument& instrument) {
    // Sample data is stored as differences from the previous sample.
    int8_t previous = 0;
    // Each byte is the wrapping difference from the previous value: pcm {96, 96, −96} becomes 96,
    // 0, 64, since −192 wraps to 64 in a byte. A reader restores the values with running sums.
    for (int8_t value : instrument.sample.pcm) {
        put8(out, static_cast<uint8_t>(value - previous));
        previous = value;
    }
}

}  // namespace

// The cells take the song's current channel count, so if channels changes afterwards, writeXm
// rejects the pattern. The returned reference points into the vector and stays valid only until
// patterns next grows.
Pattern& Song::addPattern(int rows) {
    Pattern pattern;
    pattern.rows = rows;
    pattern.channels = channels;
    pattern.cells.assign(static_cast<size_t>(rows * channels), Cell{});
    patterns.push_back(std::move(pattern));
    return patterns.back();
}

// Fields not set here keep their defaults from Song.
Song makeSong(int channels, int speed, int bpm) {
    Song song;
    song.channels = channels;
    song.speed = speed;
    song.bpm = bpm;
    return song;
}

// The first period / 2 values are +amplitude and the rest −amplitude, so an odd period gets one
// more low value: period 5 gives 2 high and 3 low. The loop spans the whole sample.
Instrument squareInstrument(int period, int amplitude) {
    Instrument instrument;
    instrument.name = "square";
    for (int i = 0; i < period; ++i)
        instrument.sample.pcm.push_back(
            static_cast<int8_t>(i < period / 2 ? amplitude : -amplitude));
    instrument.sample.loopStart = 0;
    instrument.sample.loopLength = static_cast<uint32_t>(period);
    return instrument;
}

// The loop covers all length values, so the level holds for as long as the note plays.
Instrument constantInstrument(int8_t level, int length) {
    Instrument instrument;
    instrument.name = "constant";
    instrument.sample.pcm.assign(static_cast<size_t>(length), level);
    instrument.sample.loopStart = 0;
    instrument.sample.loopLength = static_cast<uint32_t>(length);
    return instrument;
}

// Each check bounds a count by the header field that stores it. Any failure throws
// std::invalid_argument before a byte is produced.
std::vector<uint8_t> writeXm(const Song& song) {
    if (song.channels < 1 || song.channels > 32) throw std::invalid_argument("channels");
    if (song.orders.empty() || song.orders.size() > 256) throw std::invalid_argument("orders");
    if (song.patterns.empty() || song.patterns.size() > 256)
        throw std::invalid_argument("patterns");
    if (song.instruments.size() > 128) throw std::invalid_argument("instruments");

    std::vector<uint8_t> out;
    putText(out, "Extended Module: ", 17);
    putText(out, song.name, 20);
    put8(out, 0x1A);
    putText(out, "lockstep fixture", 20);
    put16(out, song.version);
    // The size counts the 4-byte size field itself, the eight 16-bit fields that follow (16 bytes)
    // and the 256-byte order table.
    put32(out, 20 + 256);  // header size from this field on
    put16(out, static_cast<unsigned>(song.orders.size()));
    put16(out, static_cast<unsigned>(song.restart));
    put16(out, static_cast<unsigned>(song.channels));
    put16(out, static_cast<unsigned>(song.patterns.size()));
    put16(out, static_cast<unsigned>(song.instruments.size()));
    put16(out, song.linearFrequencies ? 1 : 0);
    put16(out, static_cast<unsigned>(song.speed));
    put16(out, static_cast<unsigned>(song.bpm));
    // Entries beyond the song's order list are padded with 0.
    for (size_t i = 0; i < 256; ++i) put8(out, i < song.orders.size() ? song.orders[i] : 0);

    // From 0x0104 on, all patterns come first, and each instrument's header is followed directly
    // by its sample data.
    if (song.version >= 0x0104) {
        for (const Pattern& pattern : song.patterns)
            putPattern(out, pattern, song.channels, song.version);
        for (const Instrument& instrument : song.instruments) {
            putInstrument(out, instrument);
            putSampleData(out, instrument);
        }
        return out;
    }
    // In older layouts, all instrument headers come first, then all patterns, then every sample's
    // data in instrument order.
    for (const Instrument& instrument : song.instruments) putInstrument(out, instrument);
    for (const Pattern& pattern : song.patterns)
        putPattern(out, pattern, song.channels, song.version);
    for (const Instrument& instrument : song.instruments) putSampleData(out, instrument);
    return out;
}

// writeXm runs before the file is opened, so an invalid song throws instead of returning false and
// leaves no file behind.
bool saveXm(const Song& song, const std::string& path) {
    const std::vector<uint8_t> bytes = writeXm(song);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write, and the result is true only if both the write
    // and the close succeeded.
    return std::fclose(file) == 0 && written;
}

}  // namespace xmfixture
