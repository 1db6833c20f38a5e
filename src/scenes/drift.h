#pragma once
// Entry 3, the drifting flares: light sprites screen-blended over the dusk backdrop on
// Lissajous-like paths, and dark discs wandering over the result; after tick 3530 the sprites
// fade out and the discs shrink away.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/vector_forms.h"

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
    // Optional: for each of the first `litRowCount` rows, the columns [litFrom, litTo) outside
    // which the row is black (column 120 standing for the pixel after the row, which a sprite
    // can reach). Black pixels change nothing, so the sprite skips them. Darkening keeps the
    // ranges true: a black pixel stays black.
    const uint8_t* litFrom = nullptr;
    const uint8_t* litTo = nullptr;
    int litRowCount = 0;
};

// The lit ranges of an image's sprite rows, for SpriteImage (from, to: one entry per row).
void findLitColumns(const SpriteImage& image, std::vector<uint8_t>& from, std::vector<uint8_t>& to);

// The per-tick update on the counted tick (state.lastTick, already advanced).
void tick();
// Screen-blends image rows 0..87, columns 0..119, scaled to w x h pixels centred at (cx, cy):
// every byte d becomes d + floor((255 - d) t / 256) for the image byte t.
void drawSprite(uint32_t* frame, const SpriteImage& image, int cx, int cy, int w, int h);
// The row of a sprite: count frame pixels from out, each screen-blended with the image pixel at
// index + offsets[i] (never past `last`); a black image pixel leaves the frame pixel alone. A
// plain scalar form, the reference, and forms four (SSE2) and eight (AVX2) pixels at a time
// that give the same bytes; drawSprite uses the fastest the processor runs.
namespace scalar {
void blendSpriteRow(uint32_t* out, const uint32_t* pixels, size_t index, size_t last,
                    const int32_t* offsets, int count);
}
#if defined(LOCKSTEP_HAVE_SSE2)
namespace sse2 {
void blendSpriteRow(uint32_t* out, const uint32_t* pixels, size_t index, size_t last,
                    const int32_t* offsets, int count);
}
#endif
#if defined(LOCKSTEP_HAVE_AVX2)
namespace avx2 {
void blendSpriteRow(uint32_t* out, const uint32_t* pixels, size_t index, size_t last,
                    const int32_t* offsets, int count);
}
#endif

// Dims a filled disc of the frame by 210/256; the spans stop short of column 319.
void dimDisc(uint32_t* frame, int cx, int cy, int radius);
// One frame: owed darkening, the backdrop (320 x 240), ten sprites of A, twelve of B, seven
// discs, all placed by state.lastTick.
void drawFrame(uint32_t* frame, const uint32_t* backdrop, const SpriteImage& a,
               const SpriteImage& b);
// Its two parts: the darkening owed to the sprite images (state the next frames build on), and
// the picture, which depends on nothing a frame leaves behind.
void darkenOwed(const SpriteImage& a, const SpriteImage& b);
void drawPicture(uint32_t* frame, const uint32_t* backdrop, const SpriteImage& a,
                 const SpriteImage& b);

// The show's pictures as a frame reads them: "pozadie1.png" as 320 x 240 pixels (black where
// it is missing or of another form) and the sprite images "fleer1.png" and "fleer2.png" (not
// drawn unless truecolour rows of 120 pixels). A picture of another form is reported. The
// sprites point into the lit ranges kept here, so a Pictures is filled in place, never copied.
struct Pictures {
    std::vector<uint32_t> backdrop;
    SpriteImage a;
    SpriteImage b;
    std::vector<uint8_t> litFrom[2], litTo[2];  // the sprites' lit ranges, a then b
};
void gatherPictures(Pictures& pictures);

}  // namespace scenes::drift
