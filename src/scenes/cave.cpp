// Entry 5, the cave fly-through (ticks 4750 to 6486).
#include "scenes/cave.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/frame.h"
#include "runtime/clock.h"
#include "scenes/scenes.h"

namespace scenes::cave {

s3d::Stage stage;

namespace {

constexpr s3d::Setting kSetting = {.meshFile = "jaskyna.3ds",
                                   .cameraFile = "jaskyna.3pz",
                                   .lightFile = "jaskyna.3lz",
                                   .unusedKeys = kUnusedKeys,
                                   .lightPoints = true,
                                   .lightScale = 120.0f};

// Kept for the rest of the run: entry 4 reads it after the cave's set-up.
std::vector<uint32_t> preview;

}  // namespace

base::Extended stepped(base::Extended t) {
    return (t > kStepFrom && t < kStepTo) ? base::trunc(t) : t;
}

float trackTime() {
    const base::Extended t =
        s3d::trackTime(runtime::preciseTick(kStart), stage.trackLength, kDuration, 0.01);
    return static_cast<float>(stepped(t));
}

void drawFrame(uint32_t* pixels) {
    s3d::standardFrame(stage, trackTime(), pixels);
}

void release() {
    s3d::release(stage);
}

}  // namespace scenes::cave

namespace scenes {

void setUpCave() {
    s3d::setUp(cave::stage, cave::kSetting);

    // The first frame at track time 0, through the frame surface as the show draws it. The
    // loading screen is drawn over it again afterwards, so it is never seen here.
    uint32_t* pixels = runtime::lockFrame();
    s3d::standardFrame(cave::stage, 0.0f, pixels);
    // Kept to be seen later: drawn even when the frames up to a later start are not.
    runtime::finishDrawing();
    cave::preview.assign(pixels, pixels + base::kFramePixels);
}

uint8_t caveLoop(uint32_t, uint32_t end) {
    // No catch-up counter, and nothing released: entry 6 still needs the cave.
    return s3d::runLoop(
        end, 1, [] {}, cave::drawFrame);
}

const uint32_t* cavePreview() {
    return cave::preview.empty() ? nullptr : cave::preview.data();
}

}  // namespace scenes
