/*
 * Builds, poses and draws test rigs for the show's eight 3D scenes. loadRig loads a scene's
 * tracks, mesh and textures, then adds that scene's extra lights, planes or pictures and sets its
 * view. poseFrame then advances per-scene state held in the Rig (heightTick, lastSync, the
 * wanderers, the a0..b1 offsets) up to the entry time it is given. transformFrame, countSurvivors
 * and renderFrame use that posed state. Calls go loadRig, then poseFrame at increasing T, then
 * either transformFrame followed by countSurvivors or renderFrame, and finally releaseRig; gridA
 * and gridB are file-scope and shared by every Waves rig.
 */
#include "models/rig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/image.h"
#include "assets/load3ds.h"
#include "assets/textures.h"
#include "assets/track_file.h"
#include "base/random.h"
#include "engine/lighting.h"
#include "model/material.h"
#include "raster/raster.h"

namespace models_test {

namespace {

// Used for angle conversions and for the sine phases of moving lights.
constexpr double kPi = 3.14159265358979323846;
// Default fields of view in radians, pi/3 across and pi/4 down; Hall and Lattice multiply these
// same values by a zoom each frame.
constexpr float kFovX = 1.0471976f;
constexpr float kFovY = 0.7853982f;

// Default 320 x 240 view for the track-driven scenes, using the camera kind that loadTracks read
// from the camera track.
void standardView(Rig& rig) {
    engine::initView(rig.view, rig.kind, 320, 240);
    rig.view.eye = {1.5f, 2.3f, 4.5f};
    rig.view.offsetYaw = rig.view.offsetPitch = rig.view.offsetRoll = 0.0f;
    rig.view.fovX = kFovX;
    rig.view.fovY = kFovY;
}

// Order of calls: face normals first. countSurvivors later reads the face normals and centres for
// its back-face test, so any scene that moves vertices must call this again afterwards.
void normals(Rig& rig) {
    engine::computeFaceNormals(rig.scene);
    engine::computeVertexNormals(rig.scene);
    engine::computeFaceCentres(rig.scene);
}

// Adds one mesh sized by the number of active lights and fills it from them. It must run after the
// scene's lights are final; Hall calls it only after adding its ten wanderers so that they get
// points too. Hall refills rig.points every frame.
void addLightPoints(Rig& rig) {
    rig.points = model::addMesh(rig.scene, model::countActiveLights(rig.scene));
    rig.points->flags = model::MESH_LIGHTPOINTS;
    model::fillLightPoints(rig.scene, *rig.points);
}

// A camera track with no keys fails the load. The light track is read only when a file is given
// and the camera kind is 0. keepCameraCount keeps the camera's key count; otherwise the light
// track's count replaces it and so sets trackLength.
bool loadTracks(Rig& rig, const char* cameraFile, const char* lightFile, bool keepCameraCount) {
    rig.camera = assets::loadCameraTrack(cameraFile, rig.keyCount, rig.kind);
    if (rig.keyCount == 0) return false;
    if (lightFile != nullptr && rig.kind == 0) {
        uint32_t count = 0;
        rig.lights = assets::loadLightTrack(lightFile, count, rig.kind);
        if (count == 0) return false;
        if (!keepCameraCount) rig.keyCount = count;
    }
    return true;
}

bool loadMesh(Rig& rig, const char* file) {
    // load3ds reports failure as any nonzero result.
    if (assets::load3ds(rig.scene, file) != 0) return false;
    return true;
}

// On failure nothing is written to the outputs. palette and height are optional; pass null to skip
// them.
bool loadPicture(const char* file, std::vector<uint8_t>& pixels, std::vector<uint32_t>* palette,
                 int* height = nullptr) {
    assets::Image image;
    if (!assets::loadImage(image, file)) return false;
    pixels = image.pixels;
    if (palette != nullptr) *palette = image.palette;
    if (height != nullptr) *height = image.height;
    return true;
}

// Track time with the scenes' rule: T x trackLength / D, held just below the last key.
float trackTime(const Rig& rig, double T, double duration, double hold) {
    // Example: with keyCount 101 in Room, trackLength is 100, so T 1165 of 2330 gives t 50. At T
    // 2330, t reaches 100 and is held at 99.99.
    double t = T * rig.trackLength / duration;
    if (t >= rig.trackLength) t = static_cast<float>(rig.trackLength - hold);
    return static_cast<float>(t);
}

// ---- the hall's wandering lights ----

float channel(int32_t value) {
    // Maps a byte-sized value to a colour channel: 170 gives about 0.664, 255 about 0.996.
    return static_cast<float>(value) / 256.0f;
}

// first sets everything, including a phase drawn inside the period and a turn of 1 to 5 degrees
// per frame. A redraw keeps the turn and restarts the phase at 0. The two branches take heading
// and period from the generator in opposite orders, so reordering any draw changes every value
// that follows. Ranges: period 200..399, bob 30..59, swing 375..424, red 170..254, green and blue
// 85..126.
void drawWanderer(Wanderer& w, bool first) {
    if (first) {
        w.heading = static_cast<float>((base::demoRandom() % 360) * kPi / 180.0);
        w.period = base::demoRandom() % 200 + 200;
        w.phase = base::demoRandom() % w.period;
    } else {
        w.period = base::demoRandom() % 200 + 200;
        w.heading = static_cast<float>((base::demoRandom() % 360) * kPi / 180.0);
        w.phase = 0;
    }
    w.bob = base::demoRandom() % 30 + 30;
    w.swing = base::demoRandom() % 50 + 375;
    if (first) w.turn = static_cast<float>(((base::demoRandom() % 5) + 1) * 0.017453292519943295);
    w.r = channel(base::demoRandom() % 85 + 170);
    w.g = channel(base::demoRandom() % 42 + 85);
    w.b = channel(base::demoRandom() % 42 + 85);
}

// Packs red into the low byte, green into the next byte and blue into the byte above. Values at or
// above 1 give 255. Zero, negatives and NaN give 0, because !(c > 0) is true for NaN. For example,
// 0.5 gives 128.
uint32_t packClamped(float r, float g, float b) {
    auto byte = [](float c) -> uint32_t {
        if (c >= 1.0f) return 255;
        if (!(c > 0.0f)) return 0;
        return static_cast<uint32_t>(c * 256.0f);
    };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}

// Wanderer i drives light lightCount-1-i, which are the ten lights Hall appends after the file's
// lights. When the phase reaches the period, the wanderer is redrawn and this frame places it with
// phase 0, at radius 100 and height offset 0.
void moveWanderers(Rig& rig) {
    for (int i = 0; i < 10; ++i) {
        Wanderer& w = rig.wanderers[i];
        model::Light& light = rig.scene.lights[rig.scene.lightCount - 1 - i];
        // Preincrement: a phase drawn as period-1 expires on this frame's first call.
        if (++w.phase == w.period) drawWanderer(w, false);
        light.colour = {w.r, w.g, w.b};
        rig.scene.lightColours[rig.scene.lightCount - 1 - i] = packClamped(w.r, w.g, w.b);
        w.heading += w.turn;
        const double phase = static_cast<double>(w.phase) / w.period;
        // Over one period the radius grows from 100 to 100 + swing along a quarter sine wave.
        const float r = static_cast<float>(100.0 + w.swing * std::fabs(std::sin(kPi * phase / 2)));
        double bob = std::sin(kPi * phase);
        // Four more passes through sin shrink the bob's peak from 1 to about 0.63, so the height
        // offset stays under roughly 37.
        for (int k = 0; k < 4; ++k) bob = std::sin(bob);
        light.position = {static_cast<float>(840.0 + r * std::sin(w.heading)),
                          static_cast<float>(371.0 + r * std::cos(w.heading)),
                          static_cast<float>(113.585114 + std::fabs(w.bob * bob))};
    }
}

// ---- the wave planes ----

void addWavePlane(Rig& rig, float base, int material, float scale) {
    model::Mesh* mesh = model::addMesh(rig.scene, 336, 600);
    mesh->flags = model::MESH_TEXTURED | model::MESH_SMOOTH;
    for (int k = 0; k < 336; ++k) {
        model::Vertex& v = mesh->vertices[k];
        const float x = 40.0f * (k / 21), z = 40.0f * (k % 21);
        v.position = {x, base, z};
        v.u = scale * (z / 800.0f);
        v.v = 1.0f - scale * (x / 600.0f);
    }
    for (int q = 0; q < 300; ++q) {
        // b + q/20 skips the last vertex of each row: q 19 gives b 19, and q 20 gives b 21, the
        // start of the next row.
        const uint16_t b = static_cast<uint16_t>(q + q / 20);
        mesh->faces[2 * q] = {b,
                              static_cast<uint16_t>(b + 1),
                              static_cast<uint16_t>(b + 21),
                              &rig.scene.materials[material],
                              {},
                              {}};
        mesh->faces[2 * q + 1] = {static_cast<uint16_t>(b + 1),
                                  static_cast<uint16_t>(b + 22),
                                  static_cast<uint16_t>(b + 21),
                                  &rig.scene.materials[material],
                                  {},
                                  {}};
    }
}

uint8_t heightAt(const Rig& rig, int row, int col) {
    // row and col wrap with & 255, so negative and large offsets tile the picture. Both axes are
    // mirrored: row 0 reads image row 255. The load requires heights to be exactly 256 x 256.
    return rig.heights[(255 - (row & 255)) * 256 + (255 - (col & 255))];
}

// Each call steps the four uint8_t offsets by one, and they wrap at 256. Each grid cell then sums
// three samples: one moving sample, one fixed sample and one moving sample from a rotated lookup,
// giving values 0..765. Cells are stored as column * 16 + row, matching the 21 x 16 plane grid
// that poseFrame reads.
void updateHeights(Rig& rig, uint32_t* A, uint32_t* B) {
    rig.a0 += 1;
    rig.a1 -= 1;
    rig.b0 -= 1;
    rig.b1 += 1;
    for (int c = 0; c <= 20; ++c) {
        for (int r = 0; r < 16; ++r) {
            A[c * 16 + r] = heightAt(rig, rig.a0 + 12 * c, rig.a1 + 13 * r) +
                            heightAt(rig, 12 * c, 13 * r) +
                            heightAt(rig, 256 - rig.a1 + 12 * c, rig.a0 + 13 * r);
            B[c * 16 + r] = heightAt(rig, rig.b0 + 12 * c, rig.b1 + 13 * r) +
                            heightAt(rig, 12 * c, 13 * r) +
                            heightAt(rig, 256 - rig.b1 + 12 * c, rig.b0 + 13 * r);
        }
    }
}

// Shared by all rigs. loadRig fills them for Waves, and poseFrame updates them on every fourth
// timeline tick.
uint32_t gridA[21 * 16], gridB[21 * 16];

// ---- the layered picture ----

void addLayerPlane(Rig& rig, float y, int material, bool right) {
    model::Mesh* mesh = model::addMesh(rig.scene, 25, 32);
    mesh->flags = model::MESH_TEXTURED;
    const float hx = static_cast<float>(y * std::tan(kPi / 6));
    const float hb = static_cast<float>(y * std::tan(kPi / 8));
    const float o = right ? 1.0f : 0.0f;
    for (int k = 0; k < 25; ++k) {
        const int r = k / 5, c = k % 5;
        model::Vertex& v = mesh->vertices[k];
        v.position = {hb + r * (-0.5f * hb), y, hx + (c + o) * (-0.4f * hx)};
        v.u = (v.position.z - hx - o * (-0.4f * hx)) / (-1.6f * hx);
        v.v = static_cast<float>((1.0 - r / 4.0) / 1.0666666666666667);
    }
    for (int q = 0; q < 16; ++q) {
        // Quad q sits at row q/4 and column q%4 of the vertex grid.
        const uint16_t b = static_cast<uint16_t>((q >> 2) * 5 + (q & 3));
        model::Material* m = &rig.scene.materials[material];
        mesh->faces[2 * q] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 5), m, {},
                              {}};
        mesh->faces[2 * q + 1] = {static_cast<uint16_t>(b + 1),
                                  static_cast<uint16_t>(b + 6),
                                  static_cast<uint16_t>(b + 5),
                                  m,
                                  {},
                                  {}};
    }
}

// For the first seven materials, sets transparency and clears every palette entry equal to
// 0x00FF00, remembering the last one found as key. It then swaps palette slots key and 0 and swaps
// those two indices in the 256 x 256 texels, so keyed texels end up at index 0 with colour 0. If
// nothing matches, key stays 0 and only palette[0] is cleared.
void keyLayers(Rig& rig) {
    for (int k = 0; k < 7 && k < rig.scene.materialCount; ++k) {
        model::Material& m = rig.scene.materials[k];
        m.transparency = 100;
        int key = 0;
        for (int i = 0; i < 256; ++i) {
            if (m.palette[i] == 0x00FF00) {
                m.palette[i] = 0;
                key = i;
            }
        }
        m.palette[key] = m.palette[0];
        m.palette[0] = 0;
        if (m.texels == nullptr) continue;
        for (int i = 0; i < 65536; ++i) {
            if (m.texels[i] == key) {
                m.texels[i] = 0;
            } else if (m.texels[i] == 0) {
                m.texels[i] = static_cast<uint8_t>(key);
            }
        }
    }
}

// Sync events of the lattice's music, for posing: one every two beats (eight rows).
uint32_t latticeSyncs(double tick) {
    // Example: tick 9957 gives 0, tick 9958 gives 1, and tick 10015.1 gives 2.
    return tick < 9958 ? 0 : static_cast<uint32_t>((tick - 9958) / 57.1) + 1;
}

}  // namespace

const std::vector<SceneInfo>& allScenes() {
    // Built once on first use. start and end are absolute timeline ticks; the Waves and Lattice
    // poses add start to T to get back to them.
    static const std::vector<SceneInfo> scenes = {
        {SceneId::Room, "room", "izba1.3ds", 0, 2330},
        {SceneId::Cave, "cave", "jaskyna.3ds", 4750, 6486},
        {SceneId::Hall, "hall", "ambient.3ds", 6487, 8349},
        {SceneId::Waves, "waves", "plochy.3ds", 8350, 9929},
        {SceneId::Lattice, "lattice", "matrix.3ds", 9930, 12419},
        {SceneId::Credits, "credits", "creditz.3ds", 12420, 13579},
        {SceneId::Layers, "layers", "pic.3ds", 13580, 14299},
        {SceneId::Closing, "closing", "koniec.3ds", 14300, 15269},
    };
    return scenes;
}

const SceneInfo& sceneInfo(SceneId id) {
    // Linear search. An id that is not in the table returns the first entry.
    for (const SceneInfo& info : allScenes()) {
        if (info.id == id) return info;
    }
    return allScenes().front();
}

// Every scene starts from initScene. On any failed file or check it returns false at once, so the
// scene may be partly built.
bool loadRig(Rig& rig, SceneId id) {
    rig.id = id;
    model::initScene(rig.scene);
    model::Scene& scene = rig.scene;
    switch (id) {
        case SceneId::Room:
        case SceneId::Cave: {
            const bool room = id == SceneId::Room;
            if (!loadTracks(rig, room ? "izba1.3pz" : "jaskyna.3pz",
                            room ? "izba1.3lz" : "jaskyna.3lz", false)) {
                return false;
            }
            if (!loadMesh(rig, room ? "izba1.3ds" : "jaskyna.3ds")) return false;
            assets::bindTextures(scene);
            rig.fileLights = scene.lightCount;
            addLightPoints(rig);
            // Room uses keys up to its last one; Cave's usable span ends four keys earlier.
            rig.trackLength = static_cast<float>(rig.keyCount - (room ? 1 : 5));
            normals(rig);
            standardView(rig);
            scene.lightScale = room ? 300.0f : 120.0f;
            break;
        }
        case SceneId::Hall: {
            if (!loadTracks(rig, "ambient.3pz", "ambient.3lz", true)) return false;
            if (!loadMesh(rig, "ambient.3ds")) return false;
            assets::bindTextures(scene);
            rig.fileLights = scene.lightCount;
            // These ten dim lights follow the file's lights, so they are the last ten that
            // moveWanderers addresses from the end.
            for (int i = 0; i < 10; ++i) model::addLight(scene, 0, 0, 0, 0.06f, 0.06f, 0.06f);
            addLightPoints(rig);
            rig.trackLength = static_cast<float>(rig.keyCount - 1);
            normals(rig);
            standardView(rig);
            scene.lightScale = 120.0f;
            // Resets the generator so every load draws the same wanderers.
            base::resetDemoRandom();
            for (int i = 0; i < 10; ++i) {
                Wanderer& w = rig.wanderers[i];
                drawWanderer(w, true);
                model::Light& light = scene.lights[scene.lightCount - 1 - i];
                light.colour = {w.r, w.g, w.b};
                scene.lightColours[scene.lightCount - 1 - i] = packClamped(w.r, w.g, w.b);
            }
            break;
        }
        case SceneId::Waves: {
            int h = 0;
            // heightAt indexes 256 x 256 bytes, so any other size fails the load.
            if (!loadPicture("txtra2.png", rig.heights, nullptr, &h) || h != 256 ||
                rig.heights.size() != 65536) {
                return false;
            }
            if (!loadPicture("greets2.png", rig.greetings, &rig.greetingsPalette,
                             &rig.greetingsHeight)) {
                return false;
            }
            if (!loadMesh(rig, "plochy.3ds")) return false;
            assets::bindTextures(scene);
            // The two planes use materials 0 and 1.
            if (scene.materialCount < 2) return false;
            // The lower plane uses material 1 and the upper plane material 0, with its texture
            // repeated three times. poseFrame takes the last two meshes as lower and upper, so
            // nothing may be added after them.
            addWavePlane(rig, -500.0f, 1, 1.0f);
            addWavePlane(rig, 0.0f, 0, 3.0f);
            // Material 1 gets the greetings palette because poseFrame copies the greetings pixels
            // into its texels.
            std::copy(rig.greetingsPalette.begin(), rig.greetingsPalette.end(),
                      scene.materials[1].palette);
            model::addLight(scene, 400.0f, 250.0f, 320.0f, 0.62f, 0.62f, 0.62f);
            model::addLight(scene, 400.0f, -250.0f, 320.0f, 0.09f, 0.09f, 0.09f);
            rig.kind = model::CAMERA_MATRIX;
            engine::initView(rig.view, model::CAMERA_MATRIX, 320, 240);
            rig.view.eye = {274.55f, 300.44f, 385.7f};
            rig.view.offsetYaw = rig.view.offsetPitch = rig.view.offsetRoll = 0.0f;
            rig.view.fovX = kFovX;
            rig.view.fovY = kFovY;
            // A fixed matrix for the matrix-kind camera, copied as nine floats.
            const float rows[9] = {0.001f, 0.001f, 1.001f,  -1.001f, 0.001f,
                                   0.001f, 0.001f, -1.001f, 0.001f};
            std::memcpy(rig.view.trackMatrix, rows, sizeof rows);
            updateHeights(rig, gridA, gridB);
            // heightTick starts at 0, not at the entry's start. At T 0 the first pose therefore
            // steps from tick 0 to 8350 and calls updateHeights 2087 more times.
            rig.heightTick = 0;
            scene.lightScale = 0.0f;
            break;
        }
        case SceneId::Lattice: {
            if (!loadTracks(rig, "matrix.3pz", nullptr, false)) return false;
            if (!loadMesh(rig, "matrix.3ds")) return false;
            assets::bindTextures(scene);
            rig.fileLights = scene.lightCount;
            rig.trackLength = static_cast<float>(rig.keyCount - 1);
            normals(rig);
            // Light 0 is the brightest of the seven; poseFrame places all of them every frame, so
            // the origin used here is never drawn.
            const float colours[7][3] = {{0.095f, 0.095f, 0.145f}, {0.01f, 0.03f, 0.02f},
                                         {0.01f, 0.02f, 0.03f},    {0.03f, 0.02f, 0.01f},
                                         {0.03f, 0.02f, 0.02f},    {0.0f, 0.03f, 0.03f},
                                         {0.02f, 0.02f, 0.01f}};
            for (const auto& c : colours) model::addLight(scene, 0, 0, 0, c[0], c[1], c[2]);
            standardView(rig);
            scene.lightScale = 140.0f;
            // The sync count is 0 at the entry's start, and ticks count from 9930, so the first
            // pose only catches up the ticks elapsed since then.
            rig.lastSync = latticeSyncs(9930);
            rig.heightTick = 9930;
            break;
        }
        case SceneId::Credits: {
            if (!loadTracks(rig, "creditz.3pz", "creditz.3lz", false)) return false;
            if (!loadMesh(rig, "creditz.3ds")) return false;
            // Mesh 4, if the file has one, is made smooth before its textures are bound.
            if (scene.meshCount > 4) scene.meshes[4].flags |= model::MESH_SMOOTH;
            assets::bindTextures(scene);
            rig.fileLights = scene.lightCount;
            rig.trackLength = static_cast<float>(rig.keyCount - 1);
            normals(rig);
            standardView(rig);
            scene.lightScale = 500.0f;
            break;
        }
        case SceneId::Layers: {
            if (!loadMesh(rig, "pic.3ds")) return false;
            assets::bindTextures(scene);
            // keyLayers and the seven planes use materials 0 through 6.
            if (scene.materialCount < 7) return false;
            keyLayers(rig);
            model::addLight(scene, 80.0f, 250.0f, 80.0f, 10.62f, 10.62f, 10.62f);
            const struct {
                float y;
                int material;
                bool right;
            } planes[7] = {{-800, 1, false}, {-775, 4, true}, {-750, 0, false}, {-725, 5, true},
                           {-700, 2, false}, {-675, 6, true}, {-650, 3, true}};
            for (const auto& p : planes) addLayerPlane(rig, p.y, p.material, p.right);
            normals(rig);
            rig.kind = model::CAMERA_TARGET;
            engine::initView(rig.view, model::CAMERA_TARGET, 320, 240);
            rig.view.eye = {2.0f, -2.0f, -2.0f};
            // A target camera near the origin, looking down the y axis past every plane.
            rig.view.target = {1.0f, -851.0f, 1.0f};
            rig.view.roll = 0.0001f;
            rig.view.offsetYaw = rig.view.offsetPitch = rig.view.offsetRoll = 0.0f;
            rig.view.fovX = kFovX;
            rig.view.fovY = kFovY;
            const float rows[9] = {0, 0, 1, -1, 0, 0, 0, -1, 0};
            std::memcpy(rig.view.trackMatrix, rows, sizeof rows);
            scene.lightScale = 300.0f;
            break;
        }
        case SceneId::Closing: {
            if (!loadTracks(rig, "koniec.3pz", "koniec.3lz", false)) return false;
            if (!loadMesh(rig, "koniec.3ds")) return false;
            assets::bindTextures(scene);
            rig.fileLights = scene.lightCount;
            rig.trackLength = static_cast<float>(rig.keyCount - 1);
            normals(rig);
            standardView(rig);
            scene.lightScale = 0.0f;
            const char* frames[3] = {"k1.png", "k2.png", "otvorene.png"};
            for (int i = 0; i < 3; ++i) {
                // Results are ignored. A missing frame leaves an empty vector, and poseFrame's
                // size check then skips it.
                loadPicture(frames[i], rig.opening[i], &rig.openingPalette[i]);
            }
            break;
        }
    }
    return true;
}

void releaseRig(Rig& rig) {
    // Only the scene needs releasing; the vectors go with the Rig.
    model::releaseScene(rig.scene);
}

void poseFrame(Rig& rig, double T) {
    model::Scene& scene = rig.scene;
    model::View& view = rig.view;
    const SceneInfo& info = sceneInfo(rig.id);
    switch (rig.id) {
        case SceneId::Room:
        case SceneId::Cave: {
            const bool room = rig.id == SceneId::Room;
            float t = trackTime(rig, T, room ? 2330.0 : 1736.0, 0.01);
            // Cave holds whole key values between 160 and 170: t 163.7 becomes 163.
            if (!room && t > 160.0f && t < 170.0f) t = std::floor(t);
            engine::evaluateCameraTrack(view, rig.camera, t);
            if (view.cameraKind == model::CAMERA_TARGET) {
                engine::evaluateLightTrack(scene, rig.lights, t, *rig.points);
            }
            break;
        }
        case SceneId::Hall: {
            const float t = trackTime(rig, T, 1862.0, 0.01);
            float zoom = 1.0f;
            if (t >= 200.0f) {
                zoom = 1.25f;
            } else if (t >= 100.0f) {
                // Zoom is 1 below t 100, rises linearly to 1.25 at t 200 and stays there. At t 150
                // it is 1.125, so fovX is about 1.178.
                zoom = static_cast<float>(1.0 + (t - 100.0) / 100.0 * 0.25);
            }
            view.fovX = static_cast<float>(1.0471975511965976 * zoom);
            view.fovY = static_cast<float>(0.7853981633974483 * zoom);
            engine::evaluateCameraTrack(view, rig.camera, t);
            if (view.cameraKind == model::CAMERA_TARGET) {
                // Unlike Room and Cave, this call also passes the count of lights read from the
                // file.
                engine::evaluateLightTrack(scene, rig.lights, t, *rig.points, rig.fileLights);
            }
            moveWanderers(rig);
            // Refilled after the wanderers move so that their points follow them.
            model::fillLightPoints(scene, *rig.points);
            break;
        }
        case SceneId::Waves: {
            const uint32_t L = info.start + static_cast<uint32_t>(T);
            // Each tick divisible by 4 steps the heights once. A T lower than the last pose steps
            // nothing.
            while (rig.heightTick < L) {
                ++rig.heightTick;
                if (rig.heightTick % 4 == 0) updateHeights(rig, gridA, gridB);
            }
            // The scale ramps 4 per tick from 0 to 396 over the first 100 ticks, then holds at
            // 400. After tick 9690 it fades: 9810 gives 200 and 9930 gives 0. It is never set
            // below 10.
            uint32_t s = L - 8350 <= 99 ? 4 * (L - 8350) : 400;
            if (L > 9690) s = ((9930 - L) * 400) / 240;
            scene.lightScale = static_cast<float>(std::max<uint32_t>(s, 10));
            model::Mesh& lower = scene.meshes[scene.meshCount - 2];
            model::Mesh& upper = scene.meshes[scene.meshCount - 1];
            // Vertex k sits at row k/21 and column k%21. Lower heights range -500..265 and upper
            // heights -300..6. The upper UVs shift on every call, not every tick, so their scroll
            // rate follows the frame rate.
            for (int k = 0; k < 336; ++k) {
                const int r = k / 21, c = k % 21;
                lower.vertices[k].position.y = static_cast<float>(gridA[c * 16 + r]) - 500.0f;
                upper.vertices[k].position.y = static_cast<float>(gridB[c * 16 + r] * 0.4 - 300.0);
                upper.vertices[k].u -= 0.015686275f;
                upper.vertices[k].v -= 0.011764706f;
            }
            // A 256-row window that slides from the top of the picture at tick 8350 to its last
            // 256 rows at 9929. For example, a 1024-row picture at L 9139 starts at row 383.
            const uint32_t row = ((rig.greetingsHeight - 256) * (L - 8350)) / 1579;
            // The copy is skipped when the window would run past the picture.
            if (scene.materials[1].texels != nullptr && (row + 256) * 256 <= rig.greetings.size()) {
                std::memcpy(scene.materials[1].texels, rig.greetings.data() + row * 256, 65536);
            }
            // Normals are recomputed after the vertices move, because countSurvivors needs current
            // normals.
            normals(rig);
            break;
        }
        case SceneId::Lattice: {
            const double tick = info.start + T;
            // The catch-up of the show: each sync sets 1040, each tick takes 15 off above 140.
            const uint32_t syncs = latticeSyncs(tick);
            while (rig.heightTick < static_cast<uint32_t>(tick)) {
                ++rig.heightTick;
                if (scene.lightScale > 140.0f) scene.lightScale -= 15.0f;
                // All caught-up ticks in a frame share one sync count, so a new sync resets the
                // scale on the first caught-up tick and the remaining ticks then decay it: 1040,
                // 1025 and so on, back to 140 after 60 ticks.
                if (rig.lastSync != syncs) {
                    rig.lastSync = syncs;
                    scene.lightScale = 1040.0f;
                }
            }
            // For the last 150 ticks this overrides the catch-up. The scale falls from 110 to 1,
            // and light 0 dims to 0.025, 0.025, 0.045.
            if (tick > 12270) {
                const int a = static_cast<int>(tick) - 12270;
                scene.lightScale = static_cast<float>(110 - (a * 109) / 150);
                scene.lights[0].colour.x = scene.lights[0].colour.y = 0.095f - a * 0.07f / 150;
                scene.lights[0].colour.z = 0.145f - a * 0.1f / 150;
            }
            const float t = trackTime(rig, T, 2489.0, 0.08);
            engine::evaluateCameraTrack(view, rig.camera, t);
            const float g =
                t > 30.0f ? 2.0f : static_cast<float>(std::sin(t * kPi / 60) * 1.9 + 0.1);
            view.fovX = static_cast<float>(g * 1.0471975511965976);
            view.fovY = static_cast<float>(g * 0.7853981633974483);
            float* p[3] = {&view.eye.x, &view.eye.y, &view.eye.z};
            const float d[3] = {view.axisZ.x, view.axisZ.y, view.axisZ.z};
            // Wraps each eye coordinate into [-32.5, 32.5) in steps of 65: 100 becomes 35, then
            // -30.
            for (int i = 0; i < 3; ++i) {
                while (*p[i] >= 32.5f) *p[i] -= 65.0f;
                while (*p[i] < -32.5f) *p[i] += 65.0f;
            }
            // On an axis where the view direction leans more than 45 degrees, the eye is moved
            // back two 65-unit steps against that direction.
            for (int i = 0; i < 3; ++i) {
                if (d[i] > 0.707106781f) *p[i] -= 130.0f;
                if (d[i] < -0.707106781f) *p[i] += 130.0f;
            }
            // f drives the sine and cosine orbits of lights 1 to 6.
            const double f = t * 0.5 * kPi;
            const double e = 1e-6;
            auto anchor = [&](double ahead) {
                return model::Vec3{static_cast<float>(view.eye.x + ahead * d[0] + e),
                                   static_cast<float>(view.eye.y + ahead * d[1] + e),
                                   static_cast<float>(view.eye.z + ahead * d[2] + e)};
            };
            // A is a point 100 units ahead along axisZ. Light 0 sits 3.001 units ahead, and lights
            // 1 to 6 orbit A: up to 150 units for 1 to 3, and up to 80 for 4 to 6 with one offset
            // held fixed.
            const model::Vec3 A = anchor(100.0);
            auto at = [&](double x, double y, double z) {
                return model::Vec3{static_cast<float>(A.x - x), static_cast<float>(A.y - y),
                                   static_cast<float>(A.z - z)};
            };
            scene.lights[0].position = anchor(3.001);
            scene.lights[1].position = at(std::sin(f / 50) * 150, std::cos(f / 40) * 150,
                                          std::cos(f / 35) * std::sin(f / 20) * 150);
            scene.lights[2].position =
                at(std::sin(f / 40) * 150, std::sin(f / 35) * std::sin(f / 40) * 150,
                   std::sin(f / 20) * 150);
            scene.lights[3].position =
                at(std::cos(f / 10) * std::cos(f / 30) * 150, std::sin(f / 60) * 150,
                   std::sin(f / 29) * std::sin(f / 80) * 150);
            scene.lights[4].position = at(40, std::cos(f / 100) * 80, std::sin(f / 100) * 80);
            scene.lights[5].position = at(std::sin(f / 40) * 80, 80, std::sin(f / 20) * 80);
            scene.lights[6].position =
                at(std::sin(f / 40) * std::cos(f / 70) * 80, std::cos(f / 60) * 80, 60);
            break;
        }
        case SceneId::Credits: {
            const float t = trackTime(rig, T, 1159.0, 0.1);
            engine::evaluateCameraTrack(view, rig.camera, t);
            if (view.cameraKind == model::CAMERA_TARGET) {
                engine::evaluateLightTrack(scene, rig.lights, t);
            }
            // Adds 0.35 cos(t pi / 200) after the track sets the roll: 0.35 at t 0 and 0 at t 100.
            view.roll = static_cast<float>(view.roll + std::cos(t * kPi / 200) * 0.35);
            break;
        }
        case SceneId::Layers: {
            // t stays at 0 until T 100, reaches 1000 at T 719 and is clamped just under it. At T
            // 409.5, t is 500 and the eye is halfway, at 3.5, -406, -501, which takes it past
            // every layer plane by the end.
            double t = (T - 100.0) * 1000.0 / 619.0;
            if (t < 0) t = 0;
            if (t >= 1000.0) t = 999.91f;
            const float start[3] = {2.0f, -2.0f, -2.0f}, end[3] = {5.0f, -810.0f, -1000.0f};
            view.eye = {static_cast<float>(start[0] + (end[0] - start[0]) * t * 0.001),
                        static_cast<float>(start[1] + (end[1] - start[1]) * t * 0.001),
                        static_cast<float>(start[2] + (end[2] - start[2]) * t * 0.001)};
            // The only light stays 0.1 units ahead of the eye along axisZ.
            scene.lights[0].position = {view.eye.x + 0.1f * view.axisZ.x,
                                        view.eye.y + 0.1f * view.axisZ.y,
                                        view.eye.z + 0.1f * view.axisZ.z};
            break;
        }
        case SceneId::Closing: {
            const uint32_t n = static_cast<uint32_t>(T);
            // Rises by 3 per whole tick and reaches 300 at tick 100.
            scene.lightScale = static_cast<float>(std::min<uint32_t>(300, 3 * n));
            if (scene.materialCount > 12 && scene.materials[12].texels != nullptr) {
                // Ticks up to 150 leave material 12 alone. 151 to 155 show frame 0, 156 to 160
                // frame 1, and later ticks frame 2. A frame is used only if its picture is 256 x
                // 256.
                const int frame = n > 160 ? 2 : n > 155 ? 1 : n > 150 ? 0 : -1;
                if (frame >= 0 && rig.opening[frame].size() == 65536) {
                    std::memcpy(scene.materials[12].texels, rig.opening[frame].data(), 65536);
                    std::copy(rig.openingPalette[frame].begin(), rig.openingPalette[frame].end(),
                              scene.materials[12].palette);
                }
            }
            float t = trackTime(rig, T, 1169.0, 0.11);
            engine::evaluateCameraTrack(view, rig.camera, t);
            if (view.cameraKind == model::CAMERA_TARGET) {
                engine::evaluateLightTrack(scene, rig.lights, t);
            }
            break;
        }
    }
}

void transformFrame(Rig& rig) {
    // Runs after poseFrame for the frame. renderFrame calls it, and countSurvivors needs it to
    // have run.
    engine::updateCamera(rig.view);
    engine::transformScene(rig.scene, rig.view);
}

// Light-point meshes count a face when its first vertex has no clip bits. Triangle meshes drop
// faces whose three vertices share a clip bit, then keep those with (centre - eye) . normal <= 0,
// edge-on faces included. All other mesh kinds are skipped.
int countSurvivors(const Rig& rig) {
    const model::Scene& scene = rig.scene;
    const model::Vec3 eye = rig.view.eye;
    int count = 0;
    for (int m = 0; m < scene.meshCount; ++m) {
        const model::Mesh& mesh = scene.meshes[m];
        const int kind = mesh.flags & model::MESH_KIND_MASK;
        for (const model::Face& f : mesh.faces) {
            const model::Vertex& a = mesh.vertices[f.a];
            if (kind == model::MESH_LIGHTPOINTS) {
                count += a.clipFlags == 0 ? 1 : 0;
                continue;
            }
            if (kind != model::MESH_TRIANGLES) continue;
            const model::Vertex& b = mesh.vertices[f.b];
            const model::Vertex& c = mesh.vertices[f.c];
            if ((a.clipFlags & b.clipFlags & c.clipFlags) != 0) continue;
            const float d = (f.centre.x - eye.x) * f.normal.x + (f.centre.y - eye.y) * f.normal.y +
                            (f.centre.z - eye.z) * f.normal.z;
            if (d <= 0.0f) ++count;
        }
    }
    return count;
}

void renderFrame(Rig& rig, uint32_t* pixels, const uint8_t* flare) {
    // Order matters: transform, then build the render list, draw, and present into pixels. flare
    // may be null.
    transformFrame(rig);
    raster::buildRenderList(rig.scene, rig.view);
    raster::drawScene(rig.scene, rig.view, flare);
    engine::presentView(rig.view, pixels);
}

}  // namespace models_test
