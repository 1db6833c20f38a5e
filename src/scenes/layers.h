#pragma once
// Entry 10, the layered picture fly-through: seven cut-out layers, the textures of "pic.3ds",
// shown flat for 100 ticks, then as textured planes at seven depths that the camera flies down
// through, so that the picture comes apart in depth.
#include <cstdint>

#include "model/material.h"
#include "scenes/scene3d.h"

namespace scenes::layers {

constexpr uint32_t kFlyFrom = 13680;  // the flat picture holds until this tick
constexpr uint32_t kDuration = 619;   // ticks of the flight
constexpr uint32_t kTrackLength = 1000;
constexpr int kLayers = 7;
constexpr int kLayerRows = 240;  // rows of each texture that make up the layer
constexpr int kTextureSize = 256;
constexpr uint32_t kHoleColour = 0x00FF00;  // pure green marks the holes
constexpr model::Vec3 kStartEye = {2.0f, -2.0f, -2.0f};
constexpr model::Vec3 kEndEye = {5.0f, -810.0f, -1000.0f};

struct State {
    uint32_t lastTick;  // the catch-up counter (no per-tick work)
    int light;          // slot of the light that travels in front of the camera, -1 if none
};

extern s3d::Stage stage;
extern State state;

// Makes the material a colour-keyed layer: the last pure-green palette index trades places with
// index 0 in the palette and in the texels (when it has some), index 0 turning transparent.
// Returns the key.
uint8_t keyLayer(model::Material& material);
// Adds one plane at height y (negative) with the material, on the left or right.
void addPlane(float y, model::Material* material, bool right);
// Layer k of the flat picture: its opaque texels over what the frame holds, at column 0 for
// layers 0 to 2 and 64 for the others.
void drawLayer(uint32_t* pixels, int k);
float trackTime();
void drawFrame(uint32_t* pixels);

}  // namespace scenes::layers
