#pragma once
// Entry 6, the scene with wandering lights: "ambient.3ds" flown through along its track, with
// ten added lights circling and bobbing over it on random paths, and a field of view that
// widens by a quarter over the middle of the path. Releases the cave at its end.
#include <cstdint>

#include "scenes/scene3d.h"

namespace scenes::wander {

constexpr uint32_t kStart = 6487;
constexpr uint32_t kDuration = 1862;
constexpr int kWanderers = 10;

// One wandering light; record i drives the scene light lightCount - 1 - i.
struct Wanderer {
    float heading;    // radians
    uint32_t period;  // frames
    uint32_t phase;   // frames
    int32_t bob;      // height of the bob
    int32_t swing;    // radius of the swing
    float turnRate;   // radians per frame
    float red, green, blue;
};

extern s3d::Stage stage;
extern Wanderer wanderers[kWanderers];
// How many lights the set-up added (ten unless the scene was full).
extern int addedLights;

// Draws a record's initial values from the shared random sequence, in their fixed order.
Wanderer drawWanderer();
// One frame's step of every wandering light: phase, colours, heading, position.
void updateWanderers();
// The zoom of the field of view at track time t: 1 before 100, 1.25 from 200, linear between.
float zoomAt(float t);
// The track time of the current clock reading.
float trackTime();
void drawFrame(uint32_t* pixels);

}  // namespace scenes::wander
