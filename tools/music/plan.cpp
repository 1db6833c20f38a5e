#include "music/plan.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace music {
namespace {

// Floor division that rounds toward minus infinity for negative slack as well.
int floorDiv(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Rows before a pinned row over which a timing difference is spread: four bars, so that each
// row stretches or shrinks by at most one tracker tick and the change is felt, if at all, as a
// slight push or pull into the section change rather than a stumble.
constexpr int kElasticRows = 4 * kRowsPerBar;

struct Pin {
    int row;
    int ticks;  // tracker ticks after the start of order 1
};

}  // namespace

int trackerTicksAt(double demoTick) {
    return int(std::lround(demoTick * kCountInTicks / kCountInDemoTicks));
}

double demoTickAtRow(const Plan& plan, int row) {
    long ticks = 0;
    for (int r = 0; r < row && r < int(plan.speed.size()); ++r) ticks += plan.speed[size_t(r)];
    return double(ticks) * kCountInDemoTicks / kCountInTicks;
}

Plan makePlan(const int anchorBeforeEnd[3]) {
    Plan plan;
    int target[kEntryCount + 1];
    for (int k = 0; k <= kEntryCount; ++k) target[k] = trackerTicksAt(kEntryStart[k]);

    // Each entry gets the whole number of beats nearest to its length; the difference of at
    // most half a beat is taken up by the elastic rows.
    const int beatTicks = kRowsPerBeat * kTicksPerRow;
    int row = 0;
    for (int k = 0; k < kEntryCount; ++k) {
        const int beats = (target[k + 1] - target[k] + beatTicks / 2) / beatTicks;
        plan.sections[k] = {row, beats * kRowsPerBeat};
        row += beats * kRowsPerBeat;
    }
    plan.coda = {row, kCodaRows};
    plan.totalRows = row + kCodaRows;

    const int anchorEntry[3] = {0, 3, 5};
    const double anchorTick[3] = {kAnchor1, kAnchor2, kAnchor9};
    std::vector<Pin> pins;
    for (int k = 1; k <= kEntryCount; ++k)
        pins.push_back({k < kEntryCount ? plan.sections[k].start : plan.coda.start, target[k]});
    for (int a = 0; a < 3; ++a) {
        const Section& s = plan.sections[anchorEntry[a]];
        plan.anchorRow[a] = s.start + s.rows - anchorBeforeEnd[a];
        pins.push_back({plan.anchorRow[a], trackerTicksAt(anchorTick[a])});
    }
    std::sort(pins.begin(), pins.end(), [](const Pin& a, const Pin& b) { return a.row < b.row; });

    plan.speed.assign(size_t(plan.totalRows), uint8_t(kTicksPerRow));
    Pin previous{0, 0};
    for (const Pin& pin : pins) {
        const int rows = pin.row - previous.row;
        const int slack = pin.ticks - previous.ticks - rows * kTicksPerRow;
        const int window = std::min(rows, kElasticRows);
        // A row may stretch or shrink by a quarter at most; more would be heard as a stumble.
        if (rows <= 0 || std::abs(slack) * 4 > window * kTicksPerRow) {
            plan.error = "no gentle timing reaches row " + std::to_string(pin.row);
            return plan;
        }
        // Bresenham: the slack is spread as evenly as whole ticks allow over the window.
        for (int i = 0; i < window; ++i) {
            const int extra = floorDiv((i + 1) * slack, window) - floorDiv(i * slack, window);
            plan.speed[size_t(pin.row - window + i)] = uint8_t(kTicksPerRow + extra);
        }
        previous = pin;
    }
    return plan;
}

}  // namespace music
