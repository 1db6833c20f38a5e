#pragma once
// Entry 3, the drifting flares: light sprites screen-blended over the dusk backdrop on
// Lissajous-like paths, and dark discs wandering over the result; after tick 3530 the sprites
// fade out and the discs shrink away.
#include <cstddef>
#include <cstdint>

namespace scenes::drift {

constexpr uint32_t kFadeAfter = 3530;
constexpr uint32_t kMaxFadeAmount = 254;

struct State {
    uint32_t lastTick;    // the counted tick, the scene's only time
    uint32_t fadeAmount;  // darkening owed to both sprite images, applied once per frame
    uint8_t discSize;     // base radius of the discs (50 at start-up, only falls)
};
extern State state;

// A sprite image: truecolour rows of 120 pixels, of which the sprite maps rows 0..87. The
// scene darkens it in place. `pixels` nullptr: the sprite is not drawn.
struct SpriteImage {
    uint32_t* pixels;
    size_t count;  // pixels in the whole image
};

// The per-tick update on the counted tick (state.lastTick, already advanced).
void tick();
// Screen-blends image rows 0..87, columns 0..119, scaled to w x h pixels centred at (cx, cy):
// every byte d becomes d + floor((255 - d) t / 256) for the image byte t.
void drawSprite(uint32_t* frame, const SpriteImage& image, int cx, int cy, int w, int h);
// Dims a filled disc of the frame by 210/256; the spans stop short of column 319.
void dimDisc(uint32_t* frame, int cx, int cy, int radius);
// One frame: owed darkening, the backdrop (320 x 240), ten sprites of A, twelve of B, seven
// discs, all placed by state.lastTick.
void drawFrame(uint32_t* frame, const uint32_t* backdrop, const SpriteImage& a,
               const SpriteImage& b);

}  // namespace scenes::drift
