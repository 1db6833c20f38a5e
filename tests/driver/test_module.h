#pragma once
// Test modules in the show's shape: a count-in as order position 0, then music with W commands
// at chosen rows. Speed 6 at 125 BPM: a row lasts 0.12 s.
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
};

bool saveTestModule(const TestModule& module, const std::string& path);

}  // namespace programtest
