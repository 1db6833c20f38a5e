#pragma once
// What the eight 3D entries share: the objects a scene holds from its load-time set-up to its
// release, the track-time rule, the standard 3D frame and the shape of their loops. A scene
// file states only where it differs.
#include <cstdint>
#include <vector>

#include "base/extended.h"
#include "engine/camera.h"
#include "engine/tracks.h"
#include "model/scene.h"
#include "runtime/sceneloop.h"

namespace scenes::s3d {

// The standard camera written into a fly-through's View after it is built; the camera track
// overwrites eye (and target and roll) every frame, so an empty track holds these.
constexpr model::Vec3 kStartEye = {1.5f, 2.3f, 4.5f};
constexpr float kFovX = 1.0471976f;  // pi/3
constexpr float kFovY = 0.7853982f;  // pi/4
// The same two angles at full double precision, for the scenes that scale them every frame.
constexpr double kFovXExact = 1.0471975511965976;
constexpr double kFovYExact = 0.7853981633974483;

struct Stage {
    model::Scene scene;
    model::View view;
    model::Track cameraTrack;
    model::Track lightTrack;   // empty when not read (matrix camera, missing or refused file)
    uint32_t keyCount = 0;     // from the track headers, as the set-up leaves it
    uint8_t kind = 0;          // the camera kind byte the View is built for
    int pointMesh = -1;        // slot of the light-point mesh, -1 when the scene has none
    uint32_t trackLength = 0;  // the last key time the track time runs to
    bool ready = false;        // set up and not yet released
};

// How a light track's header treats the camera track's header values.
enum class LightHeader {
    Replaces,  // key count and kind byte both become the light track's
    KindOnly,  // the key count is the camera track's; only the kind byte is taken
};

// The camera kind a Lens takes from the camera track's kind byte.
constexpr int32_t kKindOfTrack = -1;

// The View a scene starts with (320 x 240). A camera track overwrites the eye every frame, so
// an empty track holds this one.
struct Lens {
    int32_t kind = kKindOfTrack;  // model::CAMERA_TARGET or CAMERA_MATRIX, or the track's
    model::Vec3 eye = kStartEye;
    float fovX = kFovX;
    float fovY = kFovY;
};

// Where one 3D entry's load-time set-up differs from the others'.
struct Setting {
    const char* meshFile = nullptr;
    const char* cameraFile = nullptr;  // nullptr: no tracks at all (track length 0)
    // Read only beside a target camera track. One that holds no record leaves the camera
    // track's header values alone (a missing file would otherwise stop the camera at key 0);
    // one whose kind byte differs from the camera track's is refused with a message, since the
    // View could not read both.
    const char* lightFile = nullptr;
    LightHeader lightHeader = LightHeader::Replaces;
    uint32_t unusedKeys = 1;  // the last keys of the path that the track time never reaches
    // The scene's own meshes, lights and mesh flags, added to the loaded model before the
    // light points are counted and the normals computed.
    void (*addToModel)(model::Scene& scene) = nullptr;
    bool lightPoints = false;  // one light point per enabled light: the lights drawn as flares
    float lightScale = 0.0f;
    Lens lens = {};
};

// The one load-time set-up of the 3D entries, in this order (the loaders' messages follow it):
// the camera and light tracks and the track length, initScene and the mesh file with its
// textures, the scene's additions, the light points, face normals, vertex normals and face
// centres, the View, the light scale. Leaves the stage ready.
void setUp(Stage& stage, const Setting& setting);
// Face normals, vertex normals and face centres, in that order.
void computeNormals(model::Scene& scene);
// keyCount less the keys the track time never reaches, never below 0 (a short or missing track
// must not wrap round to four billion keys).
uint32_t trackLengthOf(uint32_t keyCount, uint32_t unusedKeys);

// The track-time rule. T is the entry's time in ticks (runtime::preciseTick(start)). t = T x
// trackLength / duration in extended precision; at or past trackLength it becomes trackLength
// less `margin`, rounded to a float, so that the evaluation always has a next key to blend
// toward. A track without keys to run through (trackLength 0) stays at 0.
base::Extended trackTime(base::Extended T, uint32_t trackLength, uint32_t duration, double margin);
// The clamp alone, for a scene that rounds t before it clamps.
base::Extended limitTrackTime(base::Extended t, uint32_t trackLength, double margin);

// Steps 2 and 3 of the standard 3D frame: the camera track at t, and for a target camera the
// light track (refreshing the light points when the scene has them).
void evaluateTracks(Stage& stage, float t);
// Steps 4 to 8: camera axes, transform, render list, draw pass, and the picture into pixels.
// A frame nobody will see (platform::framesSeen false: an offline run started at a later tick)
// gets only its camera axes, which the next frame of some scenes reads; the rest is deferred
// (runtime::deferDrawing), and done as that frame would have been drawn should the frame
// surface be seen or read before the next frame: nothing has moved until then. Every 3D loop
// finishes it as it ends, so that the next entry finds the surface as the whole show leaves it.
void renderView(model::Scene& scene, model::View& view, uint32_t* pixels);
// The whole standard 3D frame at track time t.
void standardFrame(Stage& stage, float t, uint32_t* pixels);
// destroyView and releaseScene; harmless when repeated.
void release(Stage& stage);

// The loop every 3D entry but the wave planes runs: catch-up, lock and draw, present from frame
// number `hiddenFrames` on (the first frames are drawn but neither unlocked nor presented),
// keyboard drain; until the end tick or Escape. Returns the escape flag.
template <typename CatchUp, typename Frame>
uint8_t runLoop(uint32_t end, int hiddenFrames, CatchUp&& catchUp, Frame&& frame) {
    int frameNumber = 0;
    while (runtime::sceneRunning(end)) {
        catchUp();
        frame(runtime::lockFrame());
        if (frameNumber >= hiddenFrames) {
            runtime::unlockFrame();
            runtime::presentFrame();
        } else {
            ++frameNumber;
        }
        runtime::drainKeys();
    }
    runtime::finishDrawing();
    return runtime::escapeRequested;
}

}  // namespace scenes::s3d
