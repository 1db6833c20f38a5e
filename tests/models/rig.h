#pragma once
// The show's eight 3D scenes loaded from generated content with the show's own loaders, posed
// frame by frame the way their timeline entries pose them (camera and light tracks, the
// lattice's folding, the planes that some scenes add), and drawn with the real draw pass.
// The model tests count and check faces with it; the preview tool renders frames to look at.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/tracks.h"
#include "model/scene.h"

namespace models_test {

enum class SceneId { Room, Cave, Hall, Waves, Lattice, Credits, Layers, Closing };

struct SceneInfo {
    SceneId id;
    const char* name;     // short name for messages and file names
    const char* mesh;     // the .3ds file
    uint32_t start, end;  // timeline ticks of the entry
};

const std::vector<SceneInfo>& allScenes();
const SceneInfo& sceneInfo(SceneId id);

// Wandering light of the hall (one of the ten the show adds).
struct Wanderer {
    float heading;
    uint32_t period, phase;
    int32_t bob, swing;
    float turn;
    float r, g, b;
};

struct Rig {
    SceneId id;
    model::Scene scene{};
    model::View view{};
    model::Track camera, lights;
    uint32_t keyCount = 0;
    uint8_t kind = 0;
    float trackLength = 0;
    model::Mesh* points = nullptr;  // light points, when the scene draws flares
    int fileLights = 0;             // lights read from the .3ds file
    Wanderer wanderers[10]{};
    // Wave planes: the height image and the greetings picture.
    std::vector<uint8_t> heights, greetings, opening[3];
    std::vector<uint32_t> greetingsPalette, openingPalette[3];
    int greetingsHeight = 0;
    uint8_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    uint32_t heightTick = 0;
    uint32_t lastSync = 0;
    bool fileFailed = false;
};

// Loads the scene from the current directory (textures are found by their names there, as in
// the show) the way the scene's set-up does. False when a file is missing or unreadable.
bool loadRig(Rig& rig, SceneId id);
void releaseRig(Rig& rig);

// Poses cameras, lights and moving vertices for the frame at entry time T (ticks since the
// entry's start, fractional). Frames must be posed in increasing T, as the show draws them.
void poseFrame(Rig& rig, double T);

// updateCamera and transformScene for the posed frame.
void transformFrame(Rig& rig);

// Faces that pass the render list's tests (outcodes and back faces) for the transformed frame,
// light points included: what the frame would put into the render list without a limit.
int countSurvivors(const Rig& rig);

// The whole frame into 320 x 240 pixels (transformFrame, render list, draw pass, present),
// with flares drawn from the flare image given, if any.
void renderFrame(Rig& rig, uint32_t* pixels, const uint8_t* flare = nullptr);

}  // namespace models_test
