/*
 * Builds XM modules for the show's tests. saveTestModule lays out a count-in pattern as order
 * position 0, then the music patterns in order, then writes the chosen W commands into them before
 * saving through the XM fixture library. smallestModule writes a bare header byte by byte, low
 * byte first.
 */
#include "show/test_module.h"

#include <algorithm>

#include "support/xm_fixture.h"

namespace programtest {

// Returns false, writing nothing, if any sync row falls outside the music: with 4 patterns only
// rows 0 to 255 are taken.
bool saveTestModule(const TestModule& spec, const std::string& path) {
    xmfixture::Song module = xmfixture::makeSong(spec.channels);
    module.restart = spec.restart;
    module.instruments.push_back(xmfixture::squareInstrument());
    const int lastChannel = spec.channels - 1;

    xmfixture::Pattern& countIn = module.addPattern(spec.countInRows);
    for (int row = 0; row < spec.countInRows; row += 4)
        countIn.at(row, 0) = {xmfixture::note(4, 0), 1};
    // std::min keeps this W on an existing channel when the song has fewer than four.
    if (spec.syncInCountIn)
        countIn.at(spec.countInRows / 2, std::min(3, lastChannel)).effect = xmfixture::kSync;
    if (spec.countInJumpsBack) {
        xmfixture::Cell& jump = countIn.at(spec.countInRows - 1, lastChannel);
        jump.effect = xmfixture::kPositionJump;
        jump.parameter = 0;
    }
    module.orders.push_back(0);

    for (int p = 0; p < spec.musicPatterns; ++p) {
        xmfixture::Pattern& pattern = module.addPattern(64);
        for (int row = 0; row < 64; row += 2) {
            // The octave alternates every 16 rows, between 3 and 4.
            pattern.at(row, 0) = {xmfixture::note(3 + (row / 16) % 2, (row * 5 + p * 7) % 12), 1};
        }
        for (int channel = 4; channel < spec.channels; ++channel)
            pattern.at((channel * 2) % 64, channel) = {xmfixture::note(2, channel % 12), 1};
        module.orders.push_back(static_cast<uint8_t>(p + 1));
    }
    for (const SyncCommand& sync : spec.syncs) {
        if (sync.row < 0 || sync.row >= spec.musicPatterns * 64) return false;
        // Pattern 0 is the count-in, so row 70 lands in pattern 2 at row 6.
        xmfixture::Cell& cell = module.patterns[1 + sync.row / 64].at(sync.row % 64, sync.channel);
        cell.effect = xmfixture::kSync;
        // The parameter keeps only the row's low byte: row 300 gives 44.
        cell.parameter = static_cast<uint8_t>(sync.row & 0xFF);
    }
    return xmfixture::saveXm(module, path);
}

std::vector<uint8_t> smallestModule(bool orderTable) {
    std::vector<uint8_t> file;
    auto text = [&](const std::string& value, size_t width) {
        for (size_t i = 0; i < width; ++i) file.push_back(i < value.size() ? value[i] : 0);
    };
    auto put16 = [&](unsigned value) {
        file.push_back(static_cast<uint8_t>(value));
        file.push_back(static_cast<uint8_t>(value >> 8));
    };
    text("Extended Module: ", 17);
    text("smallest", 20);
    file.push_back(0x1A);
    text("lockstep fixture", 20);
    put16(0x0104);
    // The header from its size field on: the size, eight words (one order position, restart 0,
    // one channel, no patterns, no instruments, linear frequencies, speed 6, 125 BPM) and the
    // order table of one entry.
    put16(orderTable ? 21 : 20);
    // The high half of the 32-bit size field.
    put16(0);
    for (unsigned value : {1u, 0u, 1u, 0u, 0u, 1u, 6u, 125u}) put16(value);
    if (orderTable) file.push_back(0);
    return file;
}

}  // namespace programtest
