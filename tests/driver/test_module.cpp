/*
 * Builds an XM file from a TestModule: order 0 is a count-in with a note every four rows and an
 * optional W command in its middle row, then each music pattern follows once in order. Each
 * requested W command is placed by a row counted past the count-in: row 70 lands in pattern 2, row
 * 6, with 70 as its parameter. A row outside the music patterns returns false before anything is
 * saved.
 */
#include "driver/test_module.h"

#include "support/xm_fixture.h"

namespace programtest {

bool saveTestModule(const TestModule& spec, const std::string& path) {
    xmfixture::Song module = xmfixture::makeSong(4);
    module.instruments.push_back(xmfixture::squareInstrument());

    xmfixture::Pattern& countIn = module.addPattern(spec.countInRows);
    for (int row = 0; row < spec.countInRows; row += 4)
        countIn.at(row, 0) = {xmfixture::note(4, 0), 1};
    if (spec.syncInCountIn) countIn.at(spec.countInRows / 2, 3).effect = xmfixture::kSync;
    module.orders.push_back(0);

    for (int p = 0; p < spec.musicPatterns; ++p) {
        xmfixture::Pattern& pattern = module.addPattern(64);
        for (int row = 0; row < 64; row += 2) {
            pattern.at(row, 0) = {xmfixture::note(3 + (row / 16) % 2, (row * 5 + p * 7) % 12), 1};
        }
        module.orders.push_back(static_cast<uint8_t>(p + 1));
    }
    for (const SyncCommand& sync : spec.syncs) {
        if (sync.row < 0 || sync.row >= spec.musicPatterns * 64) return false;
        xmfixture::Cell& cell = module.patterns[1 + sync.row / 64].at(sync.row % 64, sync.channel);
        cell.effect = xmfixture::kSync;
        cell.parameter = static_cast<uint8_t>(sync.row & 0xFF);
    }
    return xmfixture::saveXm(module, path);
}

}  // namespace programtest
