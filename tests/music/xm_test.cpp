// The module writer: what it writes reads back through libopenmpt field for field, sample data
// survives the delta coding, and values the format cannot hold are refused by name.
#include <gtest/gtest.h>

#include <functional>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "music/xm.h"

namespace {

// Builds a sample named "wave" around the given frames, with every other field at its default.
xm::Sample sample(std::vector<int16_t> data) {
    xm::Sample s;
    s.name = "wave";
    s.data = std::move(data);
    return s;
}

// Two instruments (the first split over two samples), two patterns of odd lengths, an order
// list that repeats one of them.
xm::Module smallModule() {
    xm::Module m;
    m.name = "fixture";
    m.tracker = "test";
    m.channels = 4;
    m.speed = 5;
    m.bpm = 140;
    xm::Instrument split;
    split.name = "split";
    split.samples = {sample({0, 3000, -3000, 0}), sample({0, -20000, 20000, 0})};
    // The keymap is indexed by note minus one, so notes 49 to 96 play the second sample.
    for (int n = 49; n <= 96; ++n) split.keymap[n - 1] = 1;
    split.samples[1].loop = xm::Loop::Forward;
    // Loops frames 1 and 2 of the four-frame sample. The refusal case that raises the length to 4
    // runs past frame 3.
    split.samples[1].loopStart = 1;
    split.samples[1].loopLength = 2;
    split.volumeEnvelope.points = {{0, 0}, {10, 64}, {40, 32}};
    // Sustain names the point by index, here (10, 64).
    split.volumeEnvelope.sustain = 1;
    split.fadeout = 0x200;
    xm::Instrument plain;
    plain.name = "plain";
    plain.samples = {sample({0, 1, 2, 3, 2, 1})};
    m.instruments = {split, plain};

    xm::Pattern a;
    a.rows = 3;
    // Cells are row-major, at row × channels + channel, so index 1 × 4 + 3 is row 1, channel 3.
    a.cells.resize(3 * 4);
    a.cells[0] = {xm::noteOf(4, 0), 1, 0x30, xm::kFxSync, 0x2A};
    a.cells[1 * 4 + 3] = {xm::kKeyOff, 0, 0, 0, 0};
    xm::Pattern b;
    b.rows = 5;
    b.cells.resize(5 * 4);
    b.cells[4 * 4 + 2] = {xm::noteOf(5, 9), 2, 0, xm::kFxSpeed, 0x07};
    m.patterns = {a, b};
    // Pattern 1 plays twice. A restart position of 3 would equal the order count, which the
    // refusal cases rely on.
    m.orders = {1, 0, 1};
    return m;
}

TEST(XmWriter, ReadsBackThroughLibopenmpt) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(xm::encode(smallModule(), bytes, error)) << error;
    std::ostringstream log;
    openmpt::module mod(bytes.data(), bytes.size(), log);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(mod.get_metadata("type"), "xm");
    EXPECT_EQ(mod.get_num_channels(), 4);
    ASSERT_EQ(mod.get_num_orders(), 3);
    EXPECT_EQ(mod.get_order_pattern(0), 1);
    EXPECT_EQ(mod.get_order_pattern(1), 0);
    EXPECT_EQ(mod.get_pattern_num_rows(0), 3);
    EXPECT_EQ(mod.get_pattern_num_rows(1), 5);
    EXPECT_EQ(mod.get_instrument_names(), (std::vector<std::string>{"split", "plain"}));
    // Two samples come from "split" and one from "plain".
    EXPECT_EQ(mod.get_num_samples(), 3);

    using M = openmpt::module;
    struct Expect {
        int pattern, row, channel, command;
        std::string text;
    };
    const Expect cells[] = {
        {0, 0, 0, M::command_note, "C-5"},  // the player names octaves one higher
        {0, 0, 0, M::command_instrument, "01"}, {0, 0, 0, M::command_effect, "W"},
        {0, 0, 0, M::command_parameter, "2A"},  {0, 1, 3, M::command_note, "==="},
        {0, 1, 0, M::command_note, "..."},      {1, 4, 2, M::command_note, "A-6"},
        {1, 4, 2, M::command_effect, "F"},      {1, 4, 2, M::command_parameter, "07"},
    };
    for (const Expect& e : cells)
        EXPECT_EQ(mod.format_pattern_row_channel_command(e.pattern, e.row, e.channel, e.command),
                  e.text)
            << "pattern " << e.pattern << " row " << e.row << " channel " << e.channel;
    EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, M::command_volume), 0x20);
}

TEST(XmWriter, SixteenBitSamplesSurviveDeltaCoding) {
    // Extremes and sign changes: every difference wraps at 16 bits and must come back exact.
    const std::vector<int16_t> wave{0, 1, -1, 32767, -32767, -32768, 32767, 0, 12345, -54};
    xm::Module m = smallModule();
    m.instruments = {xm::Instrument{}};
    m.instruments[0].name = "only";
    m.instruments[0].samples = {sample(wave)};
    for (xm::Pattern& p : m.patterns)
        for (xm::Cell& c : p.cells) c.instrument = c.instrument ? 1 : 0;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(xm::encode(m, bytes, error)) << error;
    // The sample data is the last thing in the file.
    ASSERT_GE(bytes.size(), wave.size() * 2);
    // Each 16-bit little-endian delta is added with wraparound. For example, 32767 to −32767 is
    // stored as 2, since −65534 ≡ 2 mod 65536.
    const uint8_t* data = bytes.data() + bytes.size() - wave.size() * 2;
    int16_t value = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        value = int16_t(uint16_t(value) + uint16_t(data[2 * i] | data[2 * i + 1] << 8));
        EXPECT_EQ(value, wave[i]) << "frame " << i;
    }
}

TEST(XmWriter, RefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* what;
        std::function<void(xm::Module&)> spoil;
        const char* mentions;
    };
    // Each case spoils a fresh copy, so exactly one rule is broken at a time.
    const Case cases[] = {
        {"odd channel count", [](xm::Module& m) { m.channels = 3; }, "channel"},
        {"order names a missing pattern", [](xm::Module& m) { m.orders.push_back(2); },
         "missing pattern"},
        {"restart beyond the orders", [](xm::Module& m) { m.restartPosition = 3; }, "restart"},
        {"cells do not match rows", [](xm::Module& m) { m.patterns[0].rows = 4; }, "cell count"},
        {"instrument out of range", [](xm::Module& m) { m.patterns[0].cells[1].instrument = 3; },
         "out of range"},
        {"envelope goes back in time",
         [](xm::Module& m) { m.instruments[0].volumeEnvelope.points[2].tick = 5; },
         "do not increase"},
        {"loop past the sample end",
         [](xm::Module& m) { m.instruments[0].samples[1].loopLength = 4; }, "loop"},
        {"keymap names a missing sample", [](xm::Module& m) { m.instruments[1].keymap[10] = 1; },
         "keymap"},
        {"instrument without a sample", [](xm::Module& m) { m.instruments[1].samples.clear(); },
         "no sample"},
    };
    for (const Case& c : cases) {
        xm::Module m = smallModule();
        c.spoil(m);
        // Pre-filled bytes show that a refused encode leaves the output empty rather than
        // untouched.
        std::vector<uint8_t> bytes{1, 2, 3};
        std::string error;
        EXPECT_FALSE(xm::encode(m, bytes, error)) << c.what;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(bytes.empty()) << c.what;
    }
}

}  // namespace
