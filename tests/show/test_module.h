#pragma once
// Test modules in the show's shape: a count-in as order position 0, then music with W commands
// at chosen rows. Speed 6 at 125 BPM: a row lasts 0.12 s.
#include <cstdint>
#include <string>
#include <vector>

namespace programtest {

struct SyncCommand {
    int row;  // counted from the first row after the count-in
    int channel;
};

struct TestModule {
    int countInRows = 27;       // order position 0 (27 rows: 3.24 s, about the show's 227.8 ticks)
    int musicPatterns = 4;      // 64-row patterns after the count-in, each played once
    bool syncInCountIn = true;  // a W in order 0, which the show must not count
    std::vector<SyncCommand> syncs;
    int channels = 4;  // 1 to 32; each channel past the fourth plays a note in every pattern
    int restart = 0;   // the order position the song starts over from
    // Order position 0 ends with a jump back to its own start (B00), so the song never leaves
    // it, though it has more positions.
    bool countInJumpsBack = false;
};

bool saveTestModule(const TestModule& module, const std::string& path);

// The smallest XM file the player takes: the header with one order position and nothing else
// (no patterns, no instruments). Without `orderTable` the header stops one byte short of it,
// and the player refuses the file.
std::vector<uint8_t> smallestModule(bool orderTable = true);

}  // namespace programtest
