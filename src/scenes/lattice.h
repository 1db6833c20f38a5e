#pragma once
// Entry 8, the endless lattice flight: the camera's position is folded back into one 65-unit
// cell of "matrix.3ds" every frame, seven lights travel with it, the view opens from narrow to
// wide, and every sync event of the music flashes the lighting.
#include <cstdint>

#include "model/scene.h"
#include "scenes/scene3d.h"

namespace scenes::lattice {

constexpr uint32_t kStart = 9930;
constexpr uint32_t kDuration = 2489;
constexpr uint32_t kFadeFrom = 12270;  // after this tick the lighting fades down
constexpr float kCell = 65.0f;         // the lattice repeats every 65 units on each axis
constexpr float kHalfCell = 32.5f;
constexpr int kLights = 7;
constexpr float kRestScale = 140.0f;
constexpr float kFlashScale = 1040.0f;
constexpr float kFlashDecay = 15.0f;

struct State {
    uint32_t lastTick;  // the catch-up counter
    uint32_t lastSync;  // the sync count last seen
    int firstLight;     // slot of light 0 of the seven
};

extern s3d::Stage stage;
extern State state;

// The per-tick step on the counted tick, with s the sync count read before this catch-up:
// the flash decays, and a changed count flashes anew.
void tick(uint32_t s);
// The field of view's scale at track time t: a tenth at 0, rising to twice from 30 on.
float fieldScale(float t);
// Folds one camera coordinate into the cell around the origin: [-32.5, 32.5).
float fold(float x);
// The whole fold of the camera: the cell, then one cell and a half back against the way the
// view mostly points, so that the lattice ahead always has depth.
void foldEye(model::Vec3& eye, const model::Vec3& forward);
// Places the seven lights around the camera at eye p, forward d, track time t.
void placeLights(const model::Vec3& p, const model::Vec3& d, float t);
float trackTime();
void drawFrame(uint32_t* pixels);

}  // namespace scenes::lattice
