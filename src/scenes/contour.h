#pragma once
// Entry 4, the contour ripples: waves of light run along the contour lines of a grey-level map
// over the dusk backdrop, with "whot.png" showing through them; the map morphs through five
// maps, and the music's sync events reveal the cave's first frame through "mask.png".
#include <cstdint>
#include <vector>

#include "scenes/ripple_field.h"

namespace scenes::contour {

constexpr uint32_t kMorphAfter = 3870;
constexpr int kMapCount = 5;
// The form "whot.png" is drawn for: the samples reach columns 44..466 and rows 83..421.
constexpr int kWhotWidth = 512;
constexpr int kWhotMinRows = 422;

struct State {
    uint32_t lastTick;   // the catch-up counter, set when the loop starts
    uint16_t countdown;  // ticks until the next wave (1 at start-up, not reset)
    uint8_t mapStep;     // morph steps owed, applied and cleared once per frame (1 at start-up)
};
extern State state;

// What a frame reads. Every plane is 320 x 240; the scene's loop puts a plane of zeros in place
// of a missing map or mask and a black frame in place of a missing preview or backdrop.
struct Inputs {
    WarpImage whot;                  // sampled only inside its bounds
    const uint32_t* overlay;         // the backdrop
    const uint8_t* maps[kMapCount];  // "mapa0.png" .. "mapa4.png"
    const uint8_t* mask;             // reveal order of the preview, level 0 first
    const uint32_t* preview;         // the cave's first frame
};

// The show's pictures as a frame reads them, with the stand-ins in place of any that is missing
// or of another form (each such picture reported once).
struct ShowInputs {
    std::vector<uint8_t> zeros;
    std::vector<uint32_t> black;
    std::vector<uint32_t> overlay;
    Inputs inputs;
};
void gatherInputs(ShowInputs& show);

// Builds the ripple table on `firstMap` ("mapa1.png") and the light ramps, quiets the ring.
void setUp(const uint8_t* firstMap, uint32_t now);
// The per-tick update on the counted tick (state.lastTick, already advanced).
void tick();
// The map the distances move toward: ((lastTick - 1575) / 200 + 1) mod 5, unsigned.
uint32_t targetMap(uint32_t lastTick);
// Moves every distance byte of the ripple table toward the target's byte by `step`, snapping
// to it when it is closer than that.
void morph(const uint8_t* target, uint32_t step);
// Pixels whose mask byte is below syncCount - 1 (unsigned) show the preview.
void revealMask(uint32_t* frame, const uint8_t* mask, const uint32_t* preview, uint32_t syncCount);
// The morph steps owed, toward the current target map; then none are owed.
void morphOwed(const Inputs& inputs);
// One frame: the owed morph, the composition, the reveal.
void drawFrame(uint32_t* frame, const Inputs& inputs, uint32_t syncCount);
const std::vector<RippleRecord>& table();
void release();

}  // namespace scenes::contour
