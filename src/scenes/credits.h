#pragma once
// Entry 9, the credits fly-through: "creditz.3ds" along its track, the camera's roll swaying
// slowly from side to side on top of the track's own. No flares.
#include <cstdint>

#include "scenes/scene3d.h"

namespace scenes::credits {

constexpr uint32_t kStart = 12420;
constexpr uint32_t kDuration = 1159;
constexpr int kSmoothMesh = 4;  // the one mesh shaded with vertex normals

extern s3d::Stage stage;
extern uint32_t lastTick;  // the catch-up counter (no per-tick work)

// The roll after the sway at track time t, on top of the track's roll.
float swayed(float roll, float t);
float trackTime();
void drawFrame(uint32_t* pixels);

}  // namespace scenes::credits
