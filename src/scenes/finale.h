#pragma once
// Entry 12, the closing picture: "konec.png" emerges from white over the entry's first 255
// ticks, then stays until the program's own fade to black.
#include <cstdint>

namespace scenes::finale {

constexpr uint32_t kWhite = 0xFFFFFFFFu;  // all four bytes, the top one included
constexpr uint32_t kLastWeight = 255;

struct State {
    uint32_t lastTick;   // the catch-up counter
    uint32_t fadeCount;  // ticks counted since the scene began (0 at start-up; the scene runs once)
};
extern State state;

// The entry actions: the counter starts at `now` and the frame turns white.
void begin(uint32_t* frame, uint32_t now);
// The per-tick update.
void tick();
// Fades `frame` from white toward the picture by fadeCount while the fade lasts; afterwards the
// frame keeps the last step. Returns whether it drew.
bool drawFrame(uint32_t* frame, const uint32_t* picture);

}  // namespace scenes::finale
