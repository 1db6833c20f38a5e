/*
 * Implements the setup and frame pipeline that the 3D entries share. setUp loads the tracks first,
 * then the mesh, the scene's additions, the light points, the normals and the View, and marks the
 * stage ready. Each frame, evaluateTracks places the camera and lights at track time t. renderView
 * then sets the camera axes and passes the remaining steps to runtime::drawFrameOrDefer through
 * the one file-level Undrawn record. That record holds raw pointers into a stage, so release
 * cancels any deferred frame aimed at its stage before destroying the view and scene.
 */
#include "scenes/scene3d.h"

#include <cstdio>

#include "assets/load3ds.h"
#include "assets/textures.h"
#include "assets/track_file.h"
#include "base/frame.h"
#include "engine/lighting.h"
#include "raster/raster.h"
#include "runtime/images.h"

namespace scenes::s3d {

namespace {

// The frame renderView left out: its camera axes set, everything after them still to do.
struct Undrawn {
    model::Scene* scene;
    model::View* view;
    uint32_t* pixels;
};
// renderView overwrites this single record on every call, so it always describes the latest frame
// handed to drawFrameOrDefer.
Undrawn undrawn;

// Steps 5 to 8: everything after the camera axes.
void drawView(model::Scene& scene, model::View& view, uint32_t* pixels) {
    engine::transformScene(scene, view);
    raster::buildRenderList(scene, view);
    raster::drawScene(scene, view, runtime::flarePlane());
    engine::presentView(view, pixels);
}

void drawUndrawn(const void* context) {
    const Undrawn& frame = *static_cast<const Undrawn*>(context);
    drawView(*frame.scene, *frame.view, frame.pixels);
}

void loadModel(Stage& stage, const char* meshFile) {
    model::initScene(stage.scene);
    // Reset before loading, so a stage that is set up again never keeps a light-point slot from
    // its previous model.
    stage.pointMesh = -1;
    assets::load3ds(stage.scene, meshFile);
    assets::bindTextures(stage.scene);
}

void loadTracks(Stage& stage, const char* cameraFile, const char* lightFile, LightHeader header) {
    stage.lightTrack.clear();
    // Cleared first, so a missing camera file leaves kind 0 instead of a stale kind; lights are
    // read only beside a target camera.
    stage.kind = 0;
    stage.cameraTrack = assets::loadCameraTrack(cameraFile, stage.keyCount, stage.kind);
    if (lightFile == nullptr || stage.kind != model::CAMERA_TARGET) return;
    uint32_t keyCount = 0;
    uint8_t kind = 0;
    model::Track track = assets::loadLightTrack(lightFile, keyCount, kind);
    if (track.empty()) return;
    // On a mismatch the light track stays empty, because it was cleared above, and the lights keep
    // their loaded places.
    if (kind != stage.kind) {
        std::fprintf(stderr,
                     "%s: camera kind %u, but %s has kind %u; the lights keep their places\n",
                     lightFile, unsigned(kind), cameraFile, unsigned(stage.kind));
        return;
    }
    stage.lightTrack = std::move(track);
    // With KindOnly the camera's key count stands; the kinds already match at this point.
    if (header == LightHeader::Replaces) stage.keyCount = keyCount;
}

void addLightPoints(Stage& stage) {
    model::Scene& scene = stage.scene;
    // Sized to the active-light count; a null mesh, for example from a full scene, leaves
    // pointMesh at -1, so evaluateTracks takes the plain light path.
    model::Mesh* mesh = model::addMesh(scene, model::countActiveLights(scene));
    if (mesh == nullptr) return;
    mesh->flags = model::MESH_LIGHTPOINTS;
    model::fillLightPoints(scene, *mesh);
    stage.pointMesh = scene.meshCount - 1;
}

void buildView(Stage& stage, const Lens& lens) {
    model::View& view = stage.view;
    // For example, a Lens kind of kKindOfTrack (-1) with a track kind of CAMERA_TARGET builds a
    // target View.
    const int32_t kind = lens.kind == kKindOfTrack ? int32_t(stage.kind) : lens.kind;
    engine::initView(view, kind, base::kFrameWidth, base::kFrameHeight);
    view.eye = lens.eye;
    view.offsetYaw = 0.0f;
    view.offsetPitch = 0.0f;
    view.offsetRoll = 0.0f;
    view.fovX = lens.fovX;
    view.fovY = lens.fovY;
}

}  // namespace

void setUp(Stage& stage, const Setting& setting) {
    if (setting.cameraFile != nullptr) {
        loadTracks(stage, setting.cameraFile, setting.lightFile, setting.lightHeader);
        // For example, 101 keys with unusedKeys 1 gives a trackLength of 100; without a camera
        // file the stage's trackLength is left untouched.
        stage.trackLength = trackLengthOf(stage.keyCount, setting.unusedKeys);
    }
    loadModel(stage, setting.meshFile);
    // Runs before the light points and the normals, so added lights get flares and added meshes
    // get normals.
    if (setting.addToModel != nullptr) setting.addToModel(stage.scene);
    if (setting.lightPoints) addLightPoints(stage);
    computeNormals(stage.scene);
    buildView(stage, setting.lens);
    stage.scene.lightScale = setting.lightScale;
    stage.ready = true;
}

void computeNormals(model::Scene& scene) {
    engine::computeFaceNormals(scene);
    engine::computeVertexNormals(scene);
    engine::computeFaceCentres(scene);
}

uint32_t trackLengthOf(uint32_t keyCount, uint32_t unusedKeys) {
    // For example, 0 keys with 1 unused key gives 0 instead of wrapping round.
    return keyCount > unusedKeys ? keyCount - unusedKeys : 0;
}

base::Extended limitTrackTime(base::Extended t, uint32_t trackLength, double margin) {
    if (trackLength == 0) return 0.0;
    if (t >= static_cast<base::Extended>(trackLength)) {
        // For example, trackLength 100 with margin 0.01 and t = 130 gives 99.99 as a float, which
        // leaves a next key to blend toward.
        return static_cast<float>(static_cast<double>(trackLength) - margin);
    }
    return t;
}

base::Extended trackTime(base::Extended T, uint32_t trackLength, uint32_t duration, double margin) {
    const base::Extended t =
        T * static_cast<base::Extended>(trackLength) / static_cast<base::Extended>(duration);
    return limitTrackTime(t, trackLength, margin);
}

void evaluateTracks(Stage& stage, float t) {
    engine::evaluateCameraTrack(stage.view, stage.cameraTrack, t);
    if (stage.view.cameraKind != model::CAMERA_TARGET) return;
    // The bounds check keeps a missing or stale slot from indexing past meshes.
    if (stage.pointMesh >= 0 && stage.pointMesh < stage.scene.meshCount) {
        engine::evaluateLightTrack(stage.scene, stage.lightTrack, t,
                                   stage.scene.meshes[stage.pointMesh]);
    } else {
        engine::evaluateLightTrack(stage.scene, stage.lightTrack, t);
    }
}

void renderView(model::Scene& scene, model::View& view, uint32_t* pixels) {
    engine::updateCamera(view);
    // These pointers must stay valid until the frame is drawn or cancelled.
    undrawn = {&scene, &view, pixels};
    runtime::drawFrameOrDefer(drawUndrawn, &undrawn);
}

void standardFrame(Stage& stage, float t, uint32_t* pixels) {
    evaluateTracks(stage, t);
    renderView(stage.scene, stage.view, pixels);
}

void release(Stage& stage) {
    // Its frame can no longer be drawn.
    if (undrawn.scene == &stage.scene) runtime::cancelDeferred(&undrawn);
    // The frame is cancelled before this, so a deferred draw never reads a destroyed view.
    engine::destroyView(stage.view);
    model::releaseScene(stage.scene);
    stage.pointMesh = -1;
    stage.ready = false;
}

}  // namespace scenes::s3d
