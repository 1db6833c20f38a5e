#pragma once
// A stand-in for the platform under the 3D scenes' loops: the clock moves one step at the end
// of every keyboard drain (once per drawn frame) and at every wait pass, keys wait in a queue,
// and the frame surface records what happens to it. Linked instead of the real platform.
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/platform.h"

namespace platform {
struct Surface {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(320 * 240, 0);
    int locks = 0;
    int unlocks = 0;
    int presents = 0;
    std::vector<uint32_t> presentTicks;  // the clock at each present
};
}  // namespace platform

namespace loopplatform {

struct Platform {
    platform::Surface surface;
    std::deque<int> keys;
    uint32_t ticksPerFrame = 1;  // added to currentTick when a drain finds no more keys
    uint32_t ticksPerWait = 1;   // added by each wait pass
    uint32_t syncEvery = 0;      // when not 0, the sync count grows at every such tick
    int drains = 0;              // drains that ended: frames drawn by a loop
    int waits = 0;
};

extern Platform platform;

// Fresh surface, no keys, the clock at `tick`, sync count 0, escape cleared; attaches the surface
// as the frame surface.
void reset(uint32_t tick);
// Detaches the surface and clears the escape flag.
void detach();

}  // namespace loopplatform
