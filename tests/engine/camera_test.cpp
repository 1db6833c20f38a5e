/*
 * Tests the camera code: the cell and row tables initView builds, the camera axes updateCamera
 * derives for target and matrix cameras, the projection and clip flags transformScene gives each
 * vertex, and presentView and destroyView. A typical test builds a View with initView and sets its
 * eye, target, roll, lens angles or track matrix. It then calls updateCamera, runs transformScene
 * on a scene made by addMeshAt, and reads each vertex's camera position, screen position and
 * clipFlags. identityView never calls updateCamera; it sets unit axes by hand, so camera space is
 * world space and each expected screen point can be worked out by hand. The helpers compare
 * vectors within a tolerance, or bit for bit with memcmp where any change at all must show.
 */
#include "engine/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "scene_builder.h"

namespace {

using namespace engine;
using namespace model;
using engine_test::addMeshAt;

constexpr double kPi = std::numbers::pi;
// These lens angles give the lens factors cot(pi/6) = 1.7320508 and cot(pi/8) = 2.4142136, the
// lengths the tests expect of axisX and axisY.
const float kFovX = static_cast<float>(kPi / 3);     // 1.0471976
const float kFovY = static_cast<float>(kPi / 4);     // 0.7853982
const float kUpright = static_cast<float>(kPi / 2);  // a track roll of 0, quarter turn included

// Sums in double, so that checks at 1e-6 measure the camera's own rounding and not rounding added
// here.
double dot(const Vec3& a, const Vec3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
double length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}

void expectNear(const Vec3& got, const Vec3& want, double tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// memcmp rather than ==, because == finds a NaN unequal to itself and misses a rewrite of -0 over
// 0; the axes must be left exactly as they were.
void expectSameAxes(const View& a, const View& b) {
    EXPECT_EQ(0, std::memcmp(&a.axisX, &b.axisX, sizeof(Vec3)));
    EXPECT_EQ(0, std::memcmp(&a.axisY, &b.axisY, sizeof(Vec3)));
    EXPECT_EQ(0, std::memcmp(&a.axisZ, &b.axisZ, sizeof(Vec3)));
}

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A view whose camera space is world space: eye at the origin, unit axes.
View identityView() {
    View view;
    // updateCamera is never called on this view, so transformScene uses the hand-set axes. At 320
    // x 240 the centre is (160, 120).
    initView(view, CAMERA_MATRIX, 320, 240);
    view.eye = {0, 0, 0};
    view.axisX = {1, 0, 0};
    view.axisY = {0, 1, 0};
    view.axisZ = {0, 0, 1};
    return view;
}

// updateCamera runs last, after every input it reads has been set.
View targetView(Vec3 eye, Vec3 target, float roll = kUpright) {
    View view;
    initView(view, CAMERA_TARGET, 320, 240);
    view.eye = eye;
    view.target = target;
    view.roll = roll;
    view.fovX = kFovX;
    view.fovY = kFovY;
    updateCamera(view);
    return view;
}

// The centre is the size halved and rounded down (321 gives 160, 1 gives 0). rows has height + 1
// entries: row y starts at cells + y * width, and a null entry follows the last row.
TEST(InitView, SetsCentresRowsAndEmptyCells) {
    struct Case {
        int32_t width, height;
        float centreX, centreY;
    };
    const Case cases[] = {
        {320, 240, 160.0f, 120.0f}, {321, 240, 160.0f, 120.0f}, {1, 1, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        View view;
        initView(view, CAMERA_TARGET, c.width, c.height);
        EXPECT_EQ(view.cameraKind, CAMERA_TARGET);
        EXPECT_EQ(view.width, c.width);
        EXPECT_EQ(view.height, c.height);
        EXPECT_EQ(view.centreX, c.centreX);
        EXPECT_EQ(view.centreY, c.centreY);
        ASSERT_NE(view.cells, nullptr);
        for (int32_t y = 0; y < c.height; ++y) ASSERT_EQ(view.rows[y], view.cells + y * c.width);
        EXPECT_EQ(view.rows[c.height], nullptr);
        for (int32_t i = 0; i < c.width * c.height; ++i) {
            ASSERT_EQ(view.cells[i].depth, 0u);
            ASSERT_EQ(view.cells[i].colour, 0u);
        }
    }
}

TEST(InitView, RefusesSizesItCannotHold) {
    // No size of picture may lead to a write outside the cells or the row table.
    const int32_t sizes[][2] = {{0, 240}, {320, 0}, {-5, 10}, {10, -5}};
    for (const auto& size : sizes) {
        View view;
        initView(view, CAMERA_TARGET, size[0], size[1]);
        EXPECT_EQ(view.cells, nullptr);
        EXPECT_EQ(int64_t(view.width) * view.height, 0);
        // pixel keeps its starting value only if presentView writes nothing for a view without
        // cells. clearCells is called on the same empty view and must not touch memory either.
        uint32_t pixel = 0xDEADBEEF;
        presentView(view, &pixel);
        clearCells(view);
        EXPECT_EQ(pixel, 0xDEADBEEFu);
    }
    // A height over the limit is cut to kMaxViewRows rather than refused, and the last row still
    // lies inside the cells.
    View tall;
    initView(tall, CAMERA_TARGET, 4, 3000);
    EXPECT_EQ(tall.height, kMaxViewRows);
    EXPECT_EQ(tall.rows[kMaxViewRows - 1], tall.cells + 4 * (kMaxViewRows - 1));
}

// The expected screen points fit screen = centre + (centre - 1) * coordinate / z; for (10, 0, 10)
// that is 160 + 159 = 319. A vertex is flagged when x or y passes z or -z, when z is below 1 or
// when z is above 2048. Equality sets no flag.
TEST(TransformScene, ProjectsAndFlagsAgainstTheViewVolume) {
    struct Case {
        Vec3 camera;
        uint32_t flags;
        float screenX, screenY;  // checked only when the vertex is in front of the near plane
        const char* why;
    };
    const Case cases[] = {
        {{0, 0, 10}, 0, 160, 120, "the view direction projects to the centre"},
        {{10, 0, 10}, 0, 319, 120, "right edge: equality sets no flag, x = 2 centreX - 1"},
        {{-10, 0, 10}, 0, 1, 120, "left edge projects to 1"},
        {{0, 10, 10}, 0, 160, 239, "bottom edge projects to 239"},
        {{0, -10, 10}, 0, 160, 1, "top edge projects to 1"},
        {{10.5f, 0, 10}, CLIP_RIGHT, 0, 0, "just beyond the right plane"},
        {{-10.5f, 0, 10}, CLIP_LEFT, 0, 0, "just beyond the left plane"},
        {{0, 10.5f, 10}, CLIP_BOTTOM, 0, 0, "just beyond the bottom plane"},
        {{0, -10.5f, 10}, CLIP_TOP, 0, 0, "just beyond the top plane"},
        {{0, 0, 0.5f}, CLIP_NEAR, 0, 0, "in front of the near plane"},
        {{0, 0, 1}, 0, 160, 120, "on the near plane"},
        {{0, 0, 2048}, 0, 160, 120, "on the far plane"},
        {{0, 0, 2048.5f}, CLIP_FAR, 0, 0, "beyond the far plane"},
        {{0, 0, -5}, 0x1F, 0, 0, "straight behind: all four sides and near"},
        {{3000, 0, 2100}, CLIP_RIGHT | CLIP_FAR, 0, 0, "flags combine"},
    };
    Scene scene;
    initScene(scene);
    Mesh& mesh = addMeshAt(scene, {});
    // The mesh gets one vertex per case, so a single transformScene call checks every case.
    mesh.vertices.resize(std::size(cases));
    mesh.vertexCount = uint16_t(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) mesh.vertices[i].position = cases[i].camera;
    transformScene(scene, identityView());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Vertex& v = mesh.vertices[i];
        SCOPED_TRACE(c.why);
        // With identity axes and the eye at the origin, the camera position must equal the world
        // position exactly.
        EXPECT_EQ(v.camera.x, c.camera.x);
        EXPECT_EQ(v.camera.y, c.camera.y);
        EXPECT_EQ(v.camera.z, c.camera.z);
        EXPECT_EQ(v.clipFlags, c.flags);
        // Screen positions are compared only for unflagged vertices.
        if (c.flags == 0) {
            EXPECT_FLOAT_EQ(v.screenX, c.screenX);
            EXPECT_FLOAT_EQ(v.screenY, c.screenY);
        }
    }
    releaseScene(scene);
}

// The test expects transformScene to process a light-points mesh and a mesh with kind value 5
// alike. Each gets clip flags, and the light point gets a screen position.
TEST(TransformScene, TransformsEveryMeshWhateverItsKind) {
    Scene scene;
    initScene(scene);
    Mesh& points = addMeshAt(scene, {{0, 0, 10}}, 1, MESH_LIGHTPOINTS);
    Mesh& other = addMeshAt(scene, {{0, 0, -5}}, 0, 5);
    transformScene(scene, identityView());
    EXPECT_EQ(points.vertices[0].clipFlags, 0u);
    EXPECT_FLOAT_EQ(points.vertices[0].screenX, 160.0f);
    EXPECT_EQ(other.vertices[0].clipFlags, 0x1Fu);
    releaseScene(scene);
}

// axisZ is the unit direction from eye to target, and axisX and axisY carry the lens factors
// 1.7320508 and 2.4142136 as their lengths.
TEST(UpdateCamera, TargetCameraExample) {
    const View view = targetView({0, 0, 0}, {10, 0, 0});
    expectNear(view.axisZ, {1, 0, 0}, 1e-7, "axisZ");
    expectNear(view.axisX, {0, -1.7320508f, 0}, 2e-7, "axisX");
    // The 32-bit pi/4 is a little above pi/4, so its lens factor rounds to 2.4142134.
    expectNear(view.axisY, {0, 0, -2.4142136f}, 3e-7, "axisY");

    Scene scene;
    initScene(scene);
    // Traced through the axes: camera x = -1.7320508 * -1 = 1.7320508, y = -2.4142136 * 0.5 =
    // -1.2071068 and z = 10. The screen point is then 160 + 159 * 0.1732 = 187.54 and 120 + 119 *
    // -0.1207 = 105.64.
    const Mesh& mesh = addMeshAt(scene, {{10, -1, 0.5f}});
    transformScene(scene, view);
    const Vertex& v = mesh.vertices[0];
    expectNear(v.camera, {1.7320508f, -1.2071068f, 10}, 1e-6, "camera");
    EXPECT_EQ(v.clipFlags, 0u);
    EXPECT_NEAR(v.screenX, 187.54, 0.005);  // right of the centre
    EXPECT_NEAR(v.screenY, 105.64, 0.005);  // above it
    releaseScene(scene);
}

// For an arbitrary eye and target, the axes must be mutually perpendicular and have the lens
// lengths, with axisZ pointing at the target.
TEST(UpdateCamera, TargetCameraIsUprightAtTrackRollZeroAndTurnsWithTheRoll) {
    const Vec3 eye = {1.5f, 2.3f, 4.5f}, target = {-20, 13, -3};
    const View upright = targetView(eye, target);
    const double lensX = 1.7320508, lensY = 2.4142136;
    const Vec3 d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    EXPECT_NEAR(dot(upright.axisZ, d), length(d), 1e-5);
    EXPECT_NEAR(length(upright.axisZ), 1.0, 1e-6);
    EXPECT_NEAR(length(upright.axisX), lensX, 1e-6);
    EXPECT_NEAR(length(upright.axisY), lensY, 1e-6);
    EXPECT_NEAR(dot(upright.axisX, upright.axisZ), 0.0, 1e-6);
    EXPECT_NEAR(dot(upright.axisY, upright.axisZ), 0.0, 1e-6);
    EXPECT_NEAR(dot(upright.axisX, upright.axisY), 0.0, 1e-6);
    EXPECT_NEAR(upright.axisX.z, 0.0, 1e-6) << "picture x is horizontal";
    EXPECT_LT(upright.axisY.z, 0.0f) << "picture y points down the world";

    // A quarter turn more of roll turns the picture: x takes the old y direction, y the old -x.
    const View turned = targetView(eye, target, static_cast<float>(kUpright + kPi / 2));
    // Dividing by the lens factors compares directions alone, since axisX and axisY have different
    // lengths.
    EXPECT_NEAR(turned.axisX.x / lensX, upright.axisY.x / lensY, 1e-6);
    EXPECT_NEAR(turned.axisX.y / lensX, upright.axisY.y / lensY, 1e-6);
    EXPECT_NEAR(turned.axisX.z / lensX, upright.axisY.z / lensY, 1e-6);
    EXPECT_NEAR(turned.axisY.x / lensY, -upright.axisX.x / lensX, 1e-6);
    EXPECT_NEAR(turned.axisY.y / lensY, -upright.axisX.y / lensX, 1e-6);
    EXPECT_NEAR(turned.axisY.z / lensY, -upright.axisX.z / lensX, 1e-6);
}

// The orientation of a matrix camera: picture x along world +z, picture y along world -x,
// looking along world -y. matrixView stores the rows at length 2.5, as a track may.
const Vec3 kRows[3] = {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}};

// The rows are stored at length 2.5 so that a pass shows updateCamera normalising them. A lens
// angle of pi/2 makes the axes the orientation alone. updateCamera is left to the caller.
View matrixView(const Vec3 rows[3], float yaw, float pitch, float roll) {
    View view;
    initView(view, CAMERA_MATRIX, 320, 240);
    for (int r = 0; r < 3; ++r) {
        view.trackMatrix[3 * r] = rows[r].x * 2.5f;
        view.trackMatrix[3 * r + 1] = rows[r].y * 2.5f;
        view.trackMatrix[3 * r + 2] = rows[r].z * 2.5f;
    }
    view.offsetYaw = yaw;
    view.offsetPitch = pitch;
    view.offsetRoll = roll;
    view.fovX = static_cast<float>(kPi / 2);  // lens factor 1 to float precision
    view.fovY = static_cast<float>(kPi / 2);
    return view;
}

// Gives a vector from the track's own frame in world coordinates, as local.x * rows[0] + local.y *
// rows[1] + local.z * rows[2]; for example (0, 0, 1) gives rows[2] = (0, -1, 0).
Vec3 inRows(const Vec3& local, const Vec3 rows[3]) {
    return {local.x * rows[0].x + local.y * rows[1].x + local.z * rows[2].x,
            local.x * rows[0].y + local.y * rows[1].y + local.z * rows[2].y,
            local.x * rows[0].z + local.y * rows[1].z + local.z * rows[2].z};
}

// Each offset alone turns the two axes other than its own by 0.3 in the track frame; yaw, for
// example, takes x to (cos 0.3, 0, sin 0.3).
TEST(UpdateCamera, MatrixCameraAppliesTheOffsetsInsideTheTrackOrientation) {
    const float a = 0.3f;
    const float c = std::cos(a), s = std::sin(a);
    struct Case {
        float yaw, pitch, roll;
        Vec3 x, y, z;  // the axes in the track's own frame
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, "no offset: the normalised rows"},
        {a, 0, 0, {c, 0, s}, {0, 1, 0}, {-s, 0, c}, "yaw turns about y"},
        {0, a, 0, {1, 0, 0}, {0, c, -s}, {0, s, c}, "pitch turns about x"},
        {0, 0, a, {c, -s, 0}, {s, c, 0}, {0, 0, 1}, "roll turns about z"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        View view = matrixView(kRows, k.yaw, k.pitch, k.roll);
        updateCamera(view);
        expectNear(view.axisX, inRows(k.x, kRows), 1e-6, "axisX");
        expectNear(view.axisY, inRows(k.y, kRows), 1e-6, "axisY");
        expectNear(view.axisZ, inRows(k.z, kRows), 1e-6, "axisZ");
        // The orientation without the lens factors is kept in the track matrix.
        expectNear({view.trackMatrix[6], view.trackMatrix[7], view.trackMatrix[8]},
                   inRows(k.z, kRows), 1e-6, "trackMatrix row 2");
    }
}

// updateCamera writes the turned orientation back into trackMatrix, so a second call without a new
// track key applies the offsets again. Two yaws of 0.2 must match one of 0.4; the mixed case is
// checked only for staying unit and perpendicular.
TEST(UpdateCamera, MatrixCameraWithoutATrackTurnsFurtherEachCall) {
    View twice = matrixView(kRows, 0.2f, -0.1f, 0.05f);
    updateCamera(twice);
    updateCamera(twice);
    View once = matrixView(kRows, 0.4f, 0, 0);
    updateCamera(once);
    // Offsets about different axes do not commute, so only the yaw-only case compares simply.
    View yawTwice = matrixView(kRows, 0.2f, 0, 0);
    updateCamera(yawTwice);
    updateCamera(yawTwice);
    expectNear(yawTwice.axisZ, once.axisZ, 1e-6, "two yaws of 0.2 make one of 0.4");
    expectNear(yawTwice.axisX, once.axisX, 1e-6, "two yaws of 0.2 make one of 0.4");
    EXPECT_NEAR(length(twice.axisZ), 1.0, 1e-6);
    EXPECT_NEAR(dot(twice.axisX, twice.axisZ), 0.0, 1e-6);
}

// |axisX| must equal cot(fovX / 2), worked out in double from the float angle, and axisZ must stay
// of unit length.
TEST(UpdateCamera, ScalesPictureAxesByTheLensFactors) {
    View view = matrixView(kRows, 0, 0, 0);
    view.fovX = kFovX;
    view.fovY = kFovY;
    updateCamera(view);
    EXPECT_FLOAT_EQ(static_cast<float>(length(view.axisX)),
                    static_cast<float>(std::cos(double(kFovX) / 2) / std::sin(double(kFovX) / 2)));
    EXPECT_FLOAT_EQ(static_cast<float>(length(view.axisY)), 2.4142136f);
    EXPECT_FLOAT_EQ(static_cast<float>(length(view.axisZ)), 1.0f);
}

// A target straight above or below the eye must still give finite, perpendicular axes with axisZ
// exactly (0, 0, +1) or (0, 0, -1). They must lie within 1e-3 of the axes for a target slightly
// towards +x, and the target itself must project to the centre.
TEST(UpdateCamera, TargetCameraLookingStraightUpOrDownStillHasAPicture) {
    for (float dz : {10.0f, -10.0f}) {
        SCOPED_TRACE(dz);
        const View view = targetView({1, 2, 3}, {1, 2, 3 + dz});
        ASSERT_TRUE(finite(view.axisX) && finite(view.axisY) && finite(view.axisZ));
        expectNear(view.axisZ, {0, 0, dz > 0 ? 1.0f : -1.0f}, 0, "axisZ");
        EXPECT_NEAR(dot(view.axisX, view.axisZ), 0.0, 1e-6);
        EXPECT_NEAR(dot(view.axisY, view.axisZ), 0.0, 1e-6);
        EXPECT_NEAR(dot(view.axisX, view.axisY), 0.0, 1e-6);
        EXPECT_NEAR(length(view.axisX), 1.7320508, 1e-6);
        // The picture is the one a direction leaning slightly towards +x approaches.
        const View near = targetView({1, 2, 3}, {1.001f, 2, 3 + dz});
        expectNear(view.axisX, near.axisX, 1e-3, "axisX");
        expectNear(view.axisY, near.axisY, 1e-3, "axisY");

        Scene scene;
        initScene(scene);
        const Mesh& mesh = addMeshAt(scene, {{1, 2, 3 + dz}});
        transformScene(scene, view);
        EXPECT_EQ(mesh.vertices[0].clipFlags, 0u);
        EXPECT_FLOAT_EQ(mesh.vertices[0].screenX, 160.0f);
        EXPECT_FLOAT_EQ(mesh.vertices[0].screenY, 120.0f);
        releaseScene(scene);
    }
}

// Each case spoils one input. updateCamera must then leave the previous axes bit for bit, and
// restoring the inputs must give again the axes of the first sound call.
TEST(UpdateCamera, KeepsTheLastGoodAxesWhenTheCameraHasNoOrientation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int32_t kind;
        void (*spoil)(View&, float nan, float inf);
        const char* why;
    };
    const Case cases[] = {
        {CAMERA_TARGET, [](View& v, float, float) { v.target = v.eye; }, "eye on the target"},
        {CAMERA_TARGET, [](View& v, float nan, float) { v.roll = nan; }, "roll not a number"},
        {CAMERA_TARGET, [](View& v, float, float) { v.fovX = 0; }, "field of view of 0"},
        {CAMERA_TARGET, [](View& v, float, float inf) { v.target.x = inf; }, "target at infinity"},
        {CAMERA_MATRIX, [](View& v, float, float) { std::fill_n(v.trackMatrix + 3, 3, 0.0f); },
         "matrix row of length 0"},
        {CAMERA_MATRIX, [](View& v, float, float) { std::fill_n(v.trackMatrix, 9, 0.0f); },
         "all-zero matrix key"},
        {CAMERA_MATRIX, [](View& v, float nan, float) { v.trackMatrix[0] = nan; },
         "matrix entry not a number"},
        {CAMERA_MATRIX, [](View& v, float nan, float) { v.fovY = nan; },
         "field of view not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        View sound;
        if (c.kind == CAMERA_TARGET) {
            initView(sound, CAMERA_TARGET, 320, 240);
            sound.eye = {1.5f, 2.3f, 4.5f};
            sound.target = {-20, 13, -3};
            sound.roll = kUpright;
            sound.fovX = kFovX;
            sound.fovY = kFovY;
        } else {
            sound = matrixView(kRows, 0.1f, 0.2f, 0.3f);
        }
        // The call works on a copy, so sound keeps the unspoiled inputs for the restore below.
        View view = sound;
        updateCamera(view);
        const View good = view;

        c.spoil(view, nan, inf);
        updateCamera(view);
        expectSameAxes(view, good);

        // The next frame with a sound camera is not affected by the one before.
        view.eye = sound.eye;
        view.target = sound.target;
        view.roll = sound.roll;
        view.fovX = sound.fovX;
        view.fovY = sound.fovY;
        // The matrix is restored too: a matrix camera's updateCamera rewrites trackMatrix, so the
        // spoiled matrix would otherwise carry over.
        std::copy(sound.trackMatrix, sound.trackMatrix + 9, view.trackMatrix);
        updateCamera(view);
        expectSameAxes(view, good);
    }
}

// Kind 7 is neither target nor matrix, so three calls in a row must leave the hand-set axes
// untouched.
TEST(UpdateCamera, OtherKindsLeaveTheAxesAlone) {
    View view = identityView();
    view.cameraKind = 7;
    view.fovX = kFovX;
    view.fovY = kFovY;
    const View before = view;
    for (int frame = 0; frame < 3; ++frame) updateCamera(view);
    expectSameAxes(view, before);
}

// A vertex with z of 0, or of 1e-30 against huge x and y, must still get finite screen
// coordinates; the one at the origin stays at the centre instead of dividing by 0.
TEST(TransformScene, DepthZeroAndNonNumbersStayContained) {
    Scene scene;
    initScene(scene);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Mesh& mesh =
        addMeshAt(scene, {{0, 0, 0}, {5, 0, 0}, {1e10f, -1e10f, 1e-30f}, {nan, 0, 5}, {0, 0, 10}});
    transformScene(scene, identityView());
    const Vertex* v = mesh.vertices.data();
    EXPECT_EQ(v[0].clipFlags, CLIP_NEAR);
    EXPECT_EQ(v[1].clipFlags, CLIP_RIGHT | CLIP_NEAR);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(v[i].screenX) && std::isfinite(v[i].screenY)) << "vertex " << i;
    }
    EXPECT_EQ(v[0].screenX, 160.0f);
    EXPECT_EQ(v[0].screenY, 120.0f);
    EXPECT_EQ(v[3].clipFlags, 0x3Fu) << "a position that is not a number is outside every plane";
    EXPECT_EQ(v[4].clipFlags, 0u);
    EXPECT_FLOAT_EQ(v[4].screenX, 160.0f);
    releaseScene(scene);
}

TEST(PresentView, CopiesColoursAndEmptiesTheCells) {
    View view;
    initView(view, CAMERA_TARGET, 320, 240);
    const int count = 320 * 240;
    for (int i = 0; i < count; ++i)
        view.cells[i] = {uint32_t(i + 1), uint32_t(i * 2654435761u) & 0xFFFFFF};
    std::vector<uint32_t> pixels(count, 0xDEADBEEF);
    presentView(view, pixels.data());
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(pixels[i], uint32_t(i * 2654435761u) & 0xFFFFFF) << i;
        ASSERT_EQ(view.cells[i].depth, 0u) << i;
        ASSERT_EQ(view.cells[i].colour, 0u) << i;
    }
    // Nothing drawn since: the next picture is black.
    std::fill(pixels.begin(), pixels.end(), 0xDEADBEEF);
    presentView(view, pixels.data());
    for (int i = 0; i < count; ++i) ASSERT_EQ(pixels[i], 0u) << i;
}

// After destroyView on the original, presenting the copy must still read colour 0x123456 from cell
// 5.
TEST(DestroyView, LeavesTheCellsToCopiesOfTheView) {
    View view;
    initView(view, CAMERA_TARGET, 8, 8);
    view.cells[5].colour = 0x123456;
    View copy = view;
    destroyView(view);
    std::vector<uint32_t> pixels(64);
    presentView(copy, pixels.data());
    EXPECT_EQ(pixels[5], 0x123456u);
}

}  // namespace
