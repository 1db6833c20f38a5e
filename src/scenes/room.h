#pragma once
// Entry 1, the room fly-through: the camera path of "izba1.3pz" played once over the entry, the
// room's lights moved by "izba1.3lz" and drawn as flares.
#include <cstdint>

#include "scenes/scene3d.h"

namespace scenes::room {

constexpr uint32_t kDuration = 2330;  // ticks over which the whole path plays

extern s3d::Stage stage;
extern uint32_t lastTick;  // the catch-up counter (no per-tick work)

// The track time of the current clock reading.
float trackTime();
// One standard 3D frame into pixels (320 x 240).
void drawFrame(uint32_t* pixels);

}  // namespace scenes::room
