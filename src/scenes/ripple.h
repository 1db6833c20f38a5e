#pragma once
// Entry 2, the picture ripple: the previous frame cross-fades into "ksicht.png", then ripples
// run out from the centre of the screen over it, and finally the picture darkens away.
#include <cstdint>

#include "assets/image.h"

namespace scenes::ripple {

constexpr uint32_t kCrossFadeStart = 2400;  // weight 1
constexpr uint32_t kCrossFadeEnd = 2539;    // weight 255; ripples from the next tick
constexpr uint32_t kDarkenAfter = 2870;     // from the next tick: no new waves, the picture fades

struct State {
    uint16_t countdown;   // ticks until the next wave is seeded (100 at set-up)
    uint32_t fadeAmount;  // darkening owed to the picture, applied once per frame (at most 254)
    uint32_t lastTick;    // the catch-up counter, set at set-up and kept by the loop
    bool ready;           // set-up done and buffers not yet released
};
extern State state;

// The load-time set-up on this picture (the show passes "ksicht.png"), at clock tick `now`.
void setUp(const assets::Image& picture, uint32_t now);
// The per-tick update; `now` is the current tick, the same for every tick one catch-up counts.
void tick(uint32_t now);
// f = floor(254 (now - 2400) / 139) + 1, held within 1..255 when the clock reads outside the
// cross-fade.
uint32_t crossFadeWeight(uint32_t now);
// Keeps a copy of the frame the entry starts from, for the cross-fade.
void saveFrame(const uint32_t* frame);
// One frame into `frame` (320 x 240) at current tick `now`: fade darkening, then the ripple
// composition or the cross-fade.
void drawFrame(uint32_t* frame, uint32_t now);
// Frees the buffers; the scene is not used again.
void release();

}  // namespace scenes::ripple
