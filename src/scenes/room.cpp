// Entry 1, the room fly-through (ticks 0 to 2330): the plainest of the 3D entries, the standard
// set-up and one standard frame per pass of the loop.
#include "scenes/room.h"

#include "runtime/clock.h"
#include "scenes/scenes.h"

namespace scenes::room {

s3d::Stage stage;
uint32_t lastTick = 0;

namespace {
constexpr s3d::Setting kSetting = {.meshFile = "izba1.3ds",
                                   .cameraFile = "izba1.3pz",
                                   .lightFile = "izba1.3lz",
                                   .lightPoints = true,
                                   .lightScale = 300.0f};
}  // namespace

float trackTime() {
    // The entry starts at tick 0, so the demo's own time is the entry's.
    return static_cast<float>(
        s3d::trackTime(runtime::preciseTick(0), stage.trackLength, kDuration, 0.01));
}

void drawFrame(uint32_t* pixels) {
    s3d::standardFrame(stage, trackTime(), pixels);
}

}  // namespace scenes::room

namespace scenes {

void setUpRoom() {
    s3d::setUp(room::stage, room::kSetting);
}

uint8_t roomLoop(uint32_t, uint32_t end) {
    room::lastTick = runtime::currentTick();
    const uint8_t escape = s3d::runLoop(
        end, 1, [] { runtime::catchUp(room::lastTick); }, room::drawFrame);
    s3d::release(room::stage);
    return escape;
}

}  // namespace scenes
