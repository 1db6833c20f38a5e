#pragma once
// Where the music sits against the show's clock. The show measures how long order 0 (the
// count-in) plays and makes that 227.8 ticks; tick 0 is the start of order 1. With the tempo
// fixed and only the ticks per row varied, a demo tick is therefore
//     227.8 x (tracker ticks since order 1) / (tracker ticks of order 0)
// on any player, whatever its mixing rate. The plan gives every row its ticks so that each
// timeline entry starts a new section at its start tick and the three clock anchors land on
// their rows.
#include <cstdint>
#include <string>
#include <vector>

namespace music {

constexpr double kCountInDemoTicks = 227.8;  // what the show makes of order 0
constexpr int kTicksPerRow = 10;             // tracker ticks per row at the nominal tempo
constexpr int kBpm = 246;                    // 2.5 / 246 s per tracker tick
constexpr int kRowsPerBeat = 4;
constexpr int kRowsPerBar = 16;
constexpr int kCountInRows = 32;  // two bars
constexpr int kCountInTicks = kCountInRows * kTicksPerRow;

// Start ticks of the twelve timeline entries, then the tick at which the final fade begins.
constexpr int kEntryCount = 12;
constexpr uint32_t kEntryStart[kEntryCount + 1] = {0,    2400,  2980,  3670,  4750,  6487, 8350,
                                                   9930, 12420, 13580, 14300, 15270, 15894};

// The clock anchors: the demo ticks at which sync events 1, 2 and 9 are expected.
constexpr double kAnchor1 = 2341.008, kAnchor2 = 4677.037, kAnchor9 = 8338.028919;
// Events 3 to 8 must fall up to this tick (each uncovers a grey level before the cave shows);
// events 10 onwards fall within the lattice entry, ticks 9930 to 12419.
constexpr double kRevealEnd = 4745;
constexpr double kLatticeStart = 9930, kLatticeEnd = 12419;

// Rows of the calm tail played after the final fade has begun, before the module loops.
constexpr int kCodaRows = 2 * kRowsPerBar;

struct Section {
    int start;  // first row, counted from the start of order 1
    int rows;
};

struct Plan {
    Section sections[kEntryCount];  // one per timeline entry
    Section coda;
    int anchorRow[3];            // rows carrying sync events 1, 2 and 9
    std::vector<uint8_t> speed;  // tracker ticks of every row after order 0
    int totalRows = 0;
    std::string error;  // empty when every pin could be met with gentle changes
};

// Tracker ticks after the start of order 1 at which the show's clock reads `demoTick`.
int trackerTicksAt(double demoTick);
// The show's clock reading at the start of `row` (rows counted from order 1).
double demoTickAtRow(const Plan& plan, int row);

// Builds the plan. The rows of each anchor are chosen by the arrangement: `anchorBeforeEnd`
// gives, for anchors 1, 2 and 9, how many rows before the end of entry 1, 4 and 6 they sit.
Plan makePlan(const int anchorBeforeEnd[3]);

}  // namespace music
