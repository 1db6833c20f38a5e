#pragma once
// Entry 11, the closing fly-through: "koniec.3ds" along its track, the lighting fading in over
// the first 100 ticks, and about 150 ticks in, one texture replaced in three steps five ticks
// apart by "k1.png", "k2.png" and "otvorene.png": something opens. No flares.
#include <cstdint>

#include "assets/image.h"
#include "scenes/scene3d.h"

namespace scenes::closing {

constexpr uint32_t kStart = 14300;
constexpr uint32_t kDuration = 1169;  // longer than the entry: only the first 83 % is seen
constexpr int kOpeningMaterial = 12;  // the thirteenth material holds the texture that opens
constexpr int kSteps = 3;
constexpr uint32_t kStepAfter[kSteps] = {150, 155, 160};  // ticks into the entry
constexpr float kFullScale = 300.0f;
constexpr float kScaleStep = 3.0f;

struct State {
    uint32_t lastTick;    // the catch-up counter
    bool opened[kSteps];  // one-shot: each picture is copied once
};

extern s3d::Stage stage;
extern State state;

// The pictures the texture becomes, in order; the show passes k1, k2 and otvorene.
struct Openings {
    const assets::Image* frames[kSteps];
};

// The per-tick step on the counted tick (state.lastTick, already advanced): the light fade-in
// and the texture swaps that are due.
void tick(const Openings& openings);
// Copies a 256 x 256 8-bit picture (palette, or grey as a grey ramp) into the material; false,
// changing nothing, for a picture of another form.
bool replaceTexture(model::Material& material, const assets::Image& picture);
float trackTime();
void drawFrame(uint32_t* pixels);

}  // namespace scenes::closing
