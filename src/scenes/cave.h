#pragma once
// Entry 5, the cave fly-through: the room's flight timed from the entry's own start, with a
// stretch of the path that advances in whole keys. Its first frame, rendered at load time, is
// the preview that entry 4 reveals; the cave itself is released by entry 6.
#include <cstdint>

#include "scenes/scene3d.h"

namespace scenes::cave {

constexpr uint32_t kStart = 4750;
constexpr uint32_t kDuration = 1736;  // the entry's length
constexpr uint32_t kUnusedKeys = 5;   // the last keys of the path are never reached
// Strictly between these track times the path moves in whole keys.
constexpr double kStepFrom = 160.0;
constexpr double kStepTo = 170.0;

extern s3d::Stage stage;

// The track time of the current clock reading, with the stepped stretch applied.
float trackTime();
// The stepped stretch alone: t's integer part strictly between 160 and 170, t elsewhere.
base::Extended stepped(base::Extended t);
void drawFrame(uint32_t* pixels);
void release();

}  // namespace scenes::cave
