/*
 * Turns an xm::Module into the bytes of an Extended Module file. encode first runs checkModule,
 * which rejects anything the file's fixed-width fields cannot hold. It then writes the song
 * header, each pattern in packed form, and each instrument with its sample headers and delta-coded
 * sample data, in the order of the module's vectors. All values go through a Writer that appends
 * little-endian to the caller's vector. On failure bytes stays empty and error holds the first
 * problem found.
 */
#include "music/xm.h"

namespace xm {
namespace {

// Byte sizes fixed by the file layout.
constexpr uint32_t kHeaderSize = 276;  // from the size field to the end of the orders
// Value of the pattern's own length field: the 4-byte length, 1-byte packing type, 2-byte row
// count and 2-byte packed size add up to 9.
constexpr uint32_t kPatternHeaderSize = 9;
// The zeros at the end of writeInstrument fill from byte 241 up to this size, so the fields
// written before them must end exactly at byte 241.
constexpr uint32_t kInstrumentHeaderSize = 263;  // up to and including the reserved tail
constexpr uint32_t kSampleHeaderSize = 40;

// Appends little-endian values to the referenced vector: u32 writes its low half first, so
// 0x01020304 becomes 04 03 02 01.
struct Writer {
    std::vector<uint8_t>& out;
    void u8(uint32_t v) { out.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Fixed-width text field, padded with zero bytes (longer text is cut).
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { out.insert(out.end(), n, 0); }
    // Overwrites two bytes already written, for a size that is known only after the data that
    // follows it.
    void patchU16(size_t at, uint32_t v) {
        out[at] = uint8_t(v & 0xFF);
        out[at + 1] = uint8_t(v >> 8);
    }
};

bool fail(std::string& error, const std::string& what) {
    error = what;
    return false;
}

// An empty envelope passes and is written as switched off. A negative sustain means none;
// loopStart and loopEnd must both be negative or both set, with start <= end < point count.
bool checkEnvelope(const Envelope& env, const std::string& who, std::string& error) {
    const int n = int(env.points.size());
    if (n > 12) return fail(error, who + ": more than 12 envelope points");
    if (n == 0) return true;
    if (env.points[0].tick != 0) return fail(error, who + ": envelope does not start at tick 0");
    for (int i = 0; i < n; ++i) {
        if (env.points[i].value > 64) return fail(error, who + ": envelope value above 64");
        if (i > 0 && env.points[i].tick <= env.points[i - 1].tick)
            return fail(error, who + ": envelope ticks do not increase");
    }
    if (env.sustain >= n) return fail(error, who + ": envelope sustain point out of range");
    if ((env.loopStart >= 0) != (env.loopEnd >= 0) || env.loopEnd >= n ||
        env.loopStart > env.loopEnd)
        return fail(error, who + ": envelope loop out of range");
    return true;
}

bool checkModule(const Module& m, std::string& error) {
    // The & 1 test rejects odd counts.
    if (m.channels < 2 || m.channels > 32 || (m.channels & 1))
        return fail(error, "channel count must be even and within 2-32");
    if (m.orders.empty() || m.orders.size() > 256)
        return fail(error, "order list length out of 1-256");
    if (m.restartPosition < 0 || size_t(m.restartPosition) >= m.orders.size())
        return fail(error, "restart position outside the order list");
    if (m.patterns.empty() || m.patterns.size() > 256)
        return fail(error, "pattern count out of 1-256");
    // Order entries index patterns, so the pattern count must be checked first.
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size()) return fail(error, "order names a missing pattern");
    if (m.instruments.size() > 128) return fail(error, "more than 128 instruments");
    for (const Instrument& ins : m.instruments)
        if (ins.samples.empty())
            return fail(error, "instrument \"" + ins.name + "\" has no sample");
    if (m.speed < 1 || m.speed > 31 || m.bpm < 32 || m.bpm > 255)
        return fail(error, "initial speed or tempo out of range");
    for (size_t p = 0; p < m.patterns.size(); ++p) {
        const Pattern& pat = m.patterns[p];
        if (pat.rows < 1 || pat.rows > 256)
            return fail(error, "pattern " + std::to_string(p) + ": rows out of 1-256");
        if (pat.cells.size() != size_t(pat.rows) * size_t(m.channels))
            return fail(error, "pattern " + std::to_string(p) +
                                   ": cell count does not match rows x channels");
        for (const Cell& c : pat.cells) {
            // Instrument numbers are 1-based with 0 meaning none, so a value equal to the
            // instrument count is still valid.
            if (c.note > kKeyOff || c.instrument > m.instruments.size() || c.effect > 35)
                return fail(error, "pattern " + std::to_string(p) + ": cell value out of range");
        }
    }
    for (const Instrument& ins : m.instruments) {
        const std::string who = "instrument \"" + ins.name + "\"";
        if (ins.samples.size() > 16) return fail(error, who + ": more than 16 samples");
        for (uint8_t k : ins.keymap)
            if (!ins.samples.empty() && k >= ins.samples.size())
                return fail(error, who + ": keymap names a missing sample");
        if (!checkEnvelope(ins.volumeEnvelope, who, error)) return false;
        if (ins.fadeout > 0xFFF) return fail(error, who + ": fadeout above 0xFFF");
        for (const Sample& s : ins.samples) {
            if (s.volume > 64) return fail(error, who + ": sample volume above 64");
            // Lengths are stored in bytes, two per frame.
            if (s.data.size() > 0x7FFFFFFF / 2) return fail(error, who + ": sample too long");
            // Loop bounds are in frames. The 64-bit sum keeps a huge loopStart from wrapping past
            // the check.
            if (s.loop != Loop::None &&
                (s.loopLength == 0 || uint64_t(s.loopStart) + s.loopLength > s.data.size()))
                return fail(error, who + ": sample loop outside the sample");
        }
    }
    return true;
}

void writePattern(Writer& w, const Pattern& pat, int channels) {
    w.u32(kPatternHeaderSize);
    w.u8(0);  // packing type
    w.u16(uint32_t(pat.rows));
    // Placeholder for the packed size, patched once every cell is written.
    const size_t sizeAt = w.out.size();
    w.u16(0);
    const size_t start = w.out.size();
    for (int r = 0; r < pat.rows; ++r) {
        for (int ch = 0; ch < channels; ++ch) {
            const Cell& c = pat.cells[size_t(r) * size_t(channels) + size_t(ch)];
            // Packed cell: a flag byte (high bit set) says which of the five fields follow.
            const bool hasFx = c.effect != 0 || c.param != 0;
            // An empty cell costs only the flag byte 0x80. For example, note 49 with instrument 1
            // and nothing else gives 0x83 followed by two bytes.
            uint8_t flags = 0x80;
            if (c.note) flags |= 0x01;
            if (c.instrument) flags |= 0x02;
            if (c.volume) flags |= 0x04;
            // A zero effect or zero param is left out even when the other is set, since absent
            // fields read back as zero.
            if (hasFx && c.effect) flags |= 0x08;
            if (hasFx && c.param) flags |= 0x10;
            w.u8(flags);
            if (flags & 0x01) w.u8(c.note);
            if (flags & 0x02) w.u8(c.instrument);
            if (flags & 0x04) w.u8(c.volume);
            if (flags & 0x08) w.u8(c.effect);
            if (flags & 0x10) w.u8(c.param);
        }
    }
    w.patchU16(sizeAt, uint32_t(w.out.size() - start));
}

void writeEnvelope(Writer& w, const Envelope& env) {
    for (size_t i = 0; i < 12; ++i) {
        // Unused slots up to the fixed 12 are written as zero points.
        const EnvelopePoint p = i < env.points.size() ? env.points[i] : EnvelopePoint{0, 0};
        w.u16(p.tick);
        w.u16(p.value);
    }
}

void writeInstrument(Writer& w, const Instrument& ins) {
    const Envelope& env = ins.volumeEnvelope;
    w.u32(kInstrumentHeaderSize);
    w.text(ins.name, 22);
    w.u8(0);  // type
    w.u16(uint32_t(ins.samples.size()));
    w.u32(kSampleHeaderSize);
    for (uint8_t k : ins.keymap) w.u8(k);
    writeEnvelope(w, env);
    writeEnvelope(w, Envelope{});  // panning envelope: unused
    // Volume point count, then the panning point count of 0.
    w.u8(uint32_t(env.points.size()));
    w.u8(0);
    w.u8(env.sustain < 0 ? 0 : uint32_t(env.sustain));
    w.u8(env.loopStart < 0 ? 0 : uint32_t(env.loopStart));
    w.u8(env.loopEnd < 0 ? 0 : uint32_t(env.loopEnd));
    w.zeros(3);  // panning sustain and loop
    // Bit 1 turns the envelope on, bit 2 its sustain and bit 4 its loop; none is set without
    // points.
    uint8_t volumeFlags = 0;
    if (!env.points.empty()) volumeFlags |= 1;
    if (!env.points.empty() && env.sustain >= 0) volumeFlags |= 2;
    if (!env.points.empty() && env.loopStart >= 0) volumeFlags |= 4;
    w.u8(volumeFlags);
    w.u8(0);  // panning envelope flags
    w.u8(ins.vibratoType);
    w.u8(ins.vibratoSweep);
    w.u8(ins.vibratoDepth);
    w.u8(ins.vibratoRate);
    w.u16(ins.fadeout);
    // MIDI settings and reserved bytes bring the header to its declared 263 bytes.
    w.zeros(kInstrumentHeaderSize - 241);  // MIDI settings and reserved bytes

    for (const Sample& s : ins.samples) {
        const bool looped = s.loop != Loop::None;
        // Lengths and loop bounds are stored in bytes, two per 16-bit frame. An unlooped sample
        // gets zero loop fields.
        w.u32(uint32_t(s.data.size() * 2));
        w.u32(looped ? s.loopStart * 2 : 0);
        w.u32(looped ? s.loopLength * 2 : 0);
        w.u8(s.volume);
        w.u8(uint8_t(s.finetune));
        w.u8(uint8_t(s.loop) | 0x10);  // 0x10: 16-bit data
        w.u8(s.panning);
        w.u8(uint8_t(s.relativeNote));
        w.u8(0);  // plain delta coding
        w.text(s.name, 22);
    }
    // Sample data: each frame stored as its difference from the previous one, wrapping at 16 bits.
    for (const Sample& s : ins.samples) {
        int16_t previous = 0;
        for (int16_t v : s.data) {
            // Unsigned subtraction wraps modulo 65536, so every step fits. For example, 32767
            // followed by -32768 stores 0x8000 - 0x7FFF = 1.
            w.u16(uint16_t(uint16_t(v) - uint16_t(previous)));
            previous = v;
        }
    }
}

}  // namespace

bool encode(const Module& m, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    if (!checkModule(m, error)) return false;
    Writer w{bytes};
    // Fixed header: a 17-byte signature, 20-byte name, the 0x1A marker, 20-byte tracker name and
    // format version 0x0104.
    w.text("Extended Module: ", 17);
    w.text(m.name, 20);
    w.u8(0x1A);
    w.text(m.tracker, 20);
    w.u16(0x0104);
    // Counted from this field: 4 bytes of size, eight 2-byte fields and the 256-byte order table
    // make 276.
    w.u32(kHeaderSize);
    w.u16(uint32_t(m.orders.size()));
    w.u16(uint32_t(m.restartPosition));
    w.u16(uint32_t(m.channels));
    w.u16(uint32_t(m.patterns.size()));
    w.u16(uint32_t(m.instruments.size()));
    w.u16(m.linearFrequencies ? 1 : 0);
    w.u16(uint32_t(m.speed));
    w.u16(uint32_t(m.bpm));
    // The order table is always 256 bytes, with unused entries set to zero, to match kHeaderSize.
    for (size_t i = 0; i < 256; ++i) w.u8(i < m.orders.size() ? m.orders[i] : 0);
    for (const Pattern& p : m.patterns) writePattern(w, p, m.channels);
    for (const Instrument& ins : m.instruments) writeInstrument(w, ins);
    return true;
}

}  // namespace xm
