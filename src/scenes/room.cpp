// Entry 1, the room fly-through (ticks 0 to 2330). It also sets the pattern the other 3D
// entries follow: tracks, mesh, light points, normals, View, then one standard frame per
// pass of the loop.
#include "scenes/room.h"

#include "runtime/clock.h"
#include "scenes/scenes.h"

namespace scenes::room {

s3d::Stage stage;
uint32_t lastTick = 0;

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
    s3d::Stage& stage = room::stage;
    s3d::loadTracks(stage, "izba1.3pz", "izba1.3lz");
    s3d::loadModel(stage, "izba1.3ds");
    s3d::addLightPoints(stage);
    stage.trackLength = s3d::trackLengthOf(stage.keyCount, 1);
    s3d::computeNormals(stage.scene);
    s3d::buildView(stage, stage.kind);
    stage.scene.lightScale = 300.0f;
    stage.ready = true;
}

uint8_t roomLoop(uint32_t, uint32_t end) {
    room::lastTick = runtime::currentTick();
    const uint8_t escape = s3d::runLoop(
        end, 1, [] { runtime::catchUp(room::lastTick); }, room::drawFrame);
    s3d::release(room::stage);
    return escape;
}

}  // namespace scenes
