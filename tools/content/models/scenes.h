#pragma once
// The 3D scenes of the show, each written by one function: its mesh file with the textures it
// names, and its camera and light tracks. Each prints what went wrong and returns false when a
// file cannot be written.
#include <string>
#include <vector>

#include "content/models/model.h"
#include "content/models/tracks.h"

namespace gen::models {

bool writeRoom(const std::string& dir);     // izba1.3ds, .3pz, .3lz
bool writeCave(const std::string& dir);     // jaskyna.3ds, .3pz, .3lz
bool writeHall(const std::string& dir);     // ambient.3ds, .3pz, .3lz
bool writeWaves(const std::string& dir);    // plochy.3ds
bool writeLattice(const std::string& dir);  // matrix.3ds, .3pz
bool writeCredits(const std::string& dir);  // creditz.3ds, .3pz, .3lz
bool writeLayers(const std::string& dir);   // pic.3ds
bool writeClosing(const std::string& dir);  // koniec.3ds, .3pz, .3lz

// A camera path: eye, target and roll (degrees) as curves over the scene's track time in
// ticks; keyCount keys of which the first span + 1 are shown over `duration` ticks (the scene's
// trackLength is span). Keys past the span continue the curves.
std::vector<CameraKey> sampleCamera(const std::vector<Knot>& eye, const std::vector<Knot>& target,
                                    const std::vector<ScalarKnot>& roll, int keyCount, int span,
                                    double duration);

// Writes model, camera track and light track (when lights is not empty) as dir/base.3ds,
// .3pz and .3lz.
bool writeScene(const std::string& dir, const std::string& base, const Model& model,
                const std::vector<CameraKey>& camera,
                const std::vector<std::vector<LightKey>>& lights);

// A smooth flicker about 1.0 for light k at a moment: `depth` is the relative swing.
double flicker(int light, double tick, double depth, double speed = 1.0);

}  // namespace gen::models
