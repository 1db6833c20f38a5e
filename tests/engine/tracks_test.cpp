/*
 * Tests evaluateCameraTrack and evaluateLightTrack on tracks written in memory with the
 * track_bytes helpers. A target key is eight fixed pairs (64 bytes: eye, target, roll in degrees
 * and an unread pair), a matrix key is fourteen floats (56 bytes: eye, nine matrix entries, two
 * lens angles), and a light record is six fixed pairs (48 bytes: position, then red, green and
 * blue). At time t the evaluation clamps t into the whole keys present and interpolates from key
 * floor(t) towards the next; trailing bytes short of a key are ignored. Light colours step at keys
 * rather than gliding, and a points mesh, when passed, is refreshed from the enabled lights.
 */
#include "engine/tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "engine/camera.h"
#include "scene_builder.h"
#include "track_bytes.h"

namespace {

using namespace engine;
using namespace model;
using namespace engine_test;

constexpr double kPi = std::numbers::pi;

// Key k: eye (10k, -20k, 5 + k), target (100 + k, 200 - 3k, 7k), all rolls 0.
Track linearTrack(int keys) {
    Track track;
    for (int k = 0; k < keys; ++k) {
        // At time t the eye's x is therefore 10t; t = 3.25 gives 32.5.
        putKey(track, {{10.0 * k, -20.0 * k, 5.0 + k}, {100.0 + k, 200.0 - 3 * k, 7.0 * k}, 0});
    }
    return track;
}

Track rollTrack(double first, double second) {
    Track track;
    putKey(track, {{0, 0, 0}, {1, 0, 0}, first});
    putKey(track, {{0, 0, 0}, {1, 0, 0}, second});
    return track;
}

View freshView(int32_t kind) {
    View view;
    initView(view, kind, 32, 24);
    return view;
}

// The angle a stored roll becomes before the shortest-path step.
float keyAngle(double degrees) {
    // Degrees become radians plus a quarter turn, and whole turns are taken off only from above.
    // 350 gives 6.1087 + 1.5708 = 7.6794, then 1.3963. A negative angle such as -400 gives -5.4105
    // and is never raised.
    float r = static_cast<float>(degrees * kPi / 180.0 + kPi / 2.0);
    while (r >= 2 * kPi) r = static_cast<float>(r - 2 * kPi);
    return r;
}

// Other values traced: target.y = 200 - 3 * 3.25 = 190.25 and target.z = 7 * 3.25 = 22.75. fovX is
// set before the call and must stay the same.
TEST(EvaluateCameraTrack, InterpolatesBetweenTheKeysAroundT) {
    const Track track = linearTrack(6);
    View view = freshView(CAMERA_TARGET);
    view.fovX = 1.25f;
    evaluateCameraTrack(view, track, 3.25f);
    // A quarter of the way from key 3 to key 4.
    EXPECT_EQ(view.eye.x, 32.5f);
    EXPECT_EQ(view.eye.y, -65.0f);
    EXPECT_EQ(view.eye.z, 8.25f);
    EXPECT_EQ(view.target.x, 103.25f);
    EXPECT_EQ(view.target.y, 190.25f);
    EXPECT_EQ(view.target.z, 22.75f);
    EXPECT_EQ(view.roll, static_cast<float>(kPi / 2)) << "a stored roll of 0 is the quarter turn";
    EXPECT_EQ(view.fovX, 1.25f) << "the lens angles are the scene's";
}

TEST(EvaluateCameraTrack, AtTimeZeroGivesKeyZero) {
    Track track;
    putKey(track, {{1, -2, 3}, {4, 5, -6}, 350});
    putKey(track, {{100, 100, 100}, {200, 200, 200}, 10});
    View view = freshView(CAMERA_TARGET);
    evaluateCameraTrack(view, track, 0.0f);
    EXPECT_EQ(view.eye.x, 1.0f);
    EXPECT_EQ(view.eye.y, -2.0f);
    EXPECT_EQ(view.eye.z, 3.0f);
    EXPECT_EQ(view.target.x, 4.0f);
    EXPECT_EQ(view.target.y, 5.0f);
    EXPECT_EQ(view.target.z, -6.0f);
    EXPECT_EQ(view.roll, keyAngle(350));
}

// When the two angles differ by more than pi, the larger loses 2 pi before interpolating. 170 and
// -170 become 4.5379 and -1.3963, which are 5.93 apart, so 4.5379 becomes -1.7453 and the midpoint
// is -pi/2.
TEST(EvaluateCameraTrack, RollTakesTheShortWayRound) {
    struct Case {
        double first, second;       // stored rolls in degrees
        double start, middle, end;  // roll at f = 0, 0.5 and just below 1, radians
        const char* why;
    };
    const double a350 = 7.6794487 - 2 * kPi, a10 = 1.7453293;
    const Case cases[] = {
        {350, 10, a350, (a350 + a10) / 2, a10, "through the 20-degree gap"},
        {10, 350, a10, (a350 + a10) / 2, a350, "the same gap backwards"},
        {-120, 30, -0.5235988, (-0.5235988 + 2.0943951) / 2, 2.0943951,
         "negative angles are not raised; passes through 0"},
        {170, -170, 4.5378561 - 2 * kPi, -kPi / 2, -1.3962634,
         "the larger angle gives up a turn to cross 180 degrees"},
        {-30, 200, 1.0471976, (1.0471976 + 5.0614548 - 2 * kPi) / 2, 5.0614548 - 2 * kPi,
         "the second key gives up the turn when it is the larger"},
        {765, 45, 2.3561945, 2.3561945, 2.3561945, "whole turns are dropped"},
        {-400, -400, -5.4105207, -5.4105207, -5.4105207, "a roll below -270 degrees stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Track track = rollTrack(c.first, c.second);
        View view = freshView(CAMERA_TARGET);
        evaluateCameraTrack(view, track, 0.0f);
        EXPECT_NEAR(view.roll, c.start, 2e-6);
        evaluateCameraTrack(view, track, 0.5f);
        EXPECT_NEAR(view.roll, c.middle, 2e-6);
        evaluateCameraTrack(view, track, 0.999f);
        // The tolerance is wider here because t = 0.999 still stops 0.1% short of the second key.
        EXPECT_NEAR(view.roll, c.end, 1e-2);
        // Every step of the way stays between the two ends.
        for (float t = 0.0f; t < 1.0f; t += 0.0625f) {
            evaluateCameraTrack(view, track, t);
            ASSERT_GE(view.roll, std::min(c.start, c.end) - 1e-6) << t;
            ASSERT_LE(view.roll, std::max(c.start, c.end) + 1e-6) << t;
        }
    }
}

// Negative and NaN times give key 0, times at or past the last key hold it, and a one-key track
// holds key 0 for any t.
TEST(EvaluateCameraTrack, ClampsTimeIntoTheKeysItHolds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int keys;
        float t;
        float eyeX;
        const char* why;
    };
    const Case cases[] = {
        {6, -1.0f, 0.0f, "before the first key"},
        {6, nan, 0.0f, "not a number"},
        {6, 4.5f, 45.0f, "inside the last interval"},
        {6, 5.0f, 50.0f, "on the last key"},
        {6, 7.25f, 50.0f, "past the last key"},
        {6, 1e30f, 50.0f, "far past the last key"},
        {6, inf, 50.0f, "infinitely far"},
        {1, 0.0f, 0.0f, "a one-key track at 0"},
        {1, 0.5f, 0.0f, "a one-key track holds key 0"},
        {1, 3.0f, 0.0f, "a one-key track far out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Track track = linearTrack(c.keys);
        View view = freshView(CAMERA_TARGET);
        evaluateCameraTrack(view, track, c.t);
        EXPECT_EQ(view.eye.x, c.eyeX);
        // A partial key at the end is not a key.
        track.resize(track.size() + 40, 0xFF);
        evaluateCameraTrack(view, track, c.t);
        EXPECT_EQ(view.eye.x, c.eyeX);
    }
}

// The camera fields a track evaluation may write, compared bit for bit.
void expectSameCamera(const View& a, const View& b) {
    EXPECT_EQ(0, std::memcmp(&a.eye, &b.eye, sizeof a.eye));
    EXPECT_EQ(0, std::memcmp(&a.target, &b.target, sizeof a.target));
    EXPECT_EQ(0, std::memcmp(a.trackMatrix, b.trackMatrix, sizeof a.trackMatrix));
    EXPECT_EQ(0, std::memcmp(&a.roll, &b.roll, sizeof a.roll));
    EXPECT_EQ(0, std::memcmp(&a.fovX, &b.fovX, sizeof a.fovX));
    EXPECT_EQ(0, std::memcmp(&a.fovY, &b.fovY, sizeof a.fovY));
}

// Kinds 2 and -1 are handled by neither path. 55 bytes is one short of the 56-byte matrix key and
// well short of the 64-byte target key.
TEST(EvaluateCameraTrack, EmptyTrackOrOtherKindChangesNothing) {
    const int32_t kinds[] = {CAMERA_TARGET, CAMERA_MATRIX, 2, -1};
    for (int32_t kind : kinds) {
        SCOPED_TRACE(kind);
        View view = freshView(kind);
        view.eye = {1, 2, 3};
        const View before = view;
        evaluateCameraTrack(view, Track{}, 0.5f);
        expectSameCamera(view, before);
        evaluateCameraTrack(view, Track(55, 0), 0.5f);  // shorter than a key of either kind
        expectSameCamera(view, before);
        if (kind != CAMERA_TARGET && kind != CAMERA_MATRIX) {
            evaluateCameraTrack(view, linearTrack(4), 1.5f);
            expectSameCamera(view, before);
        }
    }
}

TEST(EvaluateCameraTrack, MatrixKindInterpolatesFourteenFloats) {
    Track track;
    for (int k = 0; k < 3; ++k) {
        // Three keys of fourteen floats each, read as eye, nine matrix entries, fovX and fovY. The
        // target and roll belong to the target kind and must stay as set.
        for (int i = 0; i < 14; ++i) putFloat(track, float(i) * (k + 1) - 0.5f * k);
    }
    View view = freshView(CAMERA_MATRIX);
    view.target = {7, 8, 9};
    view.roll = 0.125f;
    evaluateCameraTrack(view, track, 1.25f);
    // Value i of key k is i(k + 1) - k/2, so at k = 1.25: 2.25 i - 0.625.
    auto want = [](int i) { return 2.25f * i - 0.625f; };
    EXPECT_EQ(view.eye.x, want(0));
    EXPECT_EQ(view.eye.y, want(1));
    EXPECT_EQ(view.eye.z, want(2));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(view.trackMatrix[i], want(3 + i)) << i;
    EXPECT_EQ(view.fovX, want(12));
    EXPECT_EQ(view.fovY, want(13));
    EXPECT_EQ(view.target.x, 7.0f) << "the target belongs to the other kind";
    EXPECT_EQ(view.roll, 0.125f);
}

// A light record as stored; colours given as explicit fixed pairs.
struct Pair {
    // The two parts putFixed writes; the stored value is whole + fraction / 65535.
    int32_t whole, fraction;
};
// Written in stored order: position, then red, green and blue.
void putLight(Track& track, Vec3 position, Pair r, Pair g, Pair b) {
    putFixed(track, position.x);
    putFixed(track, position.y);
    putFixed(track, position.z);
    for (Pair p : {r, g, b}) putFixed(track, p.whole, p.fraction);
}

// The stored value is doubled, and the byte is trunc(colour * 256) clamped to 0..255, packed red
// lowest, then green, then blue. For 6553 stored: 6553 / 65535 * 2 = 0.19998, times 256 is 51.2,
// so 51.
TEST(EvaluateLightTrack, DoublesColoursAndPacksThemRedLow) {
    struct Case {
        Pair stored;
        float colour;
        uint32_t byte;
        const char* why;
    };
    const Case cases[] = {
        {{0, 32768}, 1.0000153f, 255, "0.5 stored is full strength"},
        {{0, 32767}, 0.99998474f, 255, "just below 1.0 truncates to 255"},
        {{0, 16384}, 0.50000763f, 128, "0.25 stored is half strength"},
        {{0, 6553}, 0.19998474f, 51, "trunc(channel x 256)"},
        {{1, 0}, 2.0f, 255, "above full clamps"},
        {{0, 0}, 0.0f, 0, "black"},
        {{-1, -32767}, -2.9999847f, 0, "negative clamps to 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scene scene;
        initScene(scene);
        addLight(scene, 0, 0, 0, 0.1f, 0.1f, 0.1f);
        Track track;
        // With green 0, the packed word holds only the red and blue bytes: c.byte | c.byte << 16.
        putLight(track, {1, 2, 3}, c.stored, {0, 0}, c.stored);
        evaluateLightTrack(scene, track, 0.0f);
        EXPECT_FLOAT_EQ(scene.lights[0].colour.x, c.colour);
        EXPECT_FLOAT_EQ(scene.lights[0].colour.z, c.colour);
        EXPECT_EQ(scene.lightColours[0], c.byte | c.byte << 16);
        releaseScene(scene);
    }
    Scene scene;
    initScene(scene);
    addLight(scene, 0, 0, 0, 0, 0, 0);
    Track track;
    putLight(track, {0, 0, 0}, {0, 32768}, {0, 16384}, {0, 0});
    evaluateLightTrack(scene, track, 0.0f);
    // Red 0.5 stored gives 0xFF in the low byte, and green 0.25 stored gives 0x80 above it.
    EXPECT_EQ(scene.lightColours[0], 0x000080FFu);
    releaseScene(scene);
}

// Three keys of three lights: light j at key k sits at (100j + 10k, -k, 3j) with red
// (k + 1) / 8 stored, green j / 8, blue 0.
Track threeLightTrack(int lights = 3, int keys = 3) {
    // Records are grouped by key: all lights of key 0, then all of key 1, and so on.
    Track track;
    for (int k = 0; k < keys; ++k) {
        for (int j = 0; j < lights; ++j) {
            putLight(track, {100.0f * j + 10.0f * k, -1.0f * k, 3.0f * j},
                     {0, int32_t(std::lround((k + 1) * 65535.0 / 8))},
                     {0, int32_t(std::lround(j * 65535.0 / 8))}, {0, 0});
        }
    }
    return track;
}

float storedRed(int key) {
    // Light 0's red at a key as it should come out: the rounded stored fraction, doubled. Key 0
    // gives 2 * 8192 / 65535 = 0.25.
    return static_cast<float>(2.0 * (std::lround((key + 1) * 65535.0 / 8) / 65535.0));
}

// Three lights with the middle one disabled, plus a points mesh sized by countActiveLights and
// filled by fillLightPoints. The destructor releases the scene.
struct LitScene {
    Scene scene;
    Mesh* points;
    LitScene() {
        initScene(scene);
        addLight(scene, 0, 0, 0, 1, 1, 1);
        addLight(scene, 0, 0, 0, 1, 1, 1)->enabled = 0;
        addLight(scene, 0, 0, 0, 1, 1, 1);
        points = addMesh(scene, countActiveLights(scene));
        points->flags = MESH_LIGHTPOINTS;
        fillLightPoints(scene, *points);
    }
    ~LitScene() { releaseScene(scene); }
};

TEST(EvaluateLightTrack, PositionsGlideWhileColoursStepAtKeys) {
    LitScene lit;
    Scene& scene = lit.scene;
    const Track track = threeLightTrack();
    struct Case {
        float t;
        float x0;  // light 0's x
        int colourKey;
    };
    // Positions glide, so t = 0.5 puts light 0 at x 5. Colours take key floor(t), so t = 0.999
    // still shows key 0's red. t = 9 is clamped to the last key, at x 20.
    const Case cases[] = {{0.0f, 0.0f, 0},   {0.5f, 5.0f, 0},  {0.999f, 9.99f, 0}, {1.0f, 10.0f, 1},
                          {1.75f, 17.5f, 1}, {2.0f, 20.0f, 2}, {9.0f, 20.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        evaluateLightTrack(scene, track, c.t, *lit.points);
        EXPECT_FLOAT_EQ(scene.lights[0].position.x, c.x0);
        EXPECT_FLOAT_EQ(scene.lights[2].position.x, 200 + c.x0);
        EXPECT_FLOAT_EQ(scene.lights[0].colour.x, storedRed(c.colourKey));
        EXPECT_EQ(scene.lights[1].enabled, 0) << "enabled is the scene's";
        // The points follow the enabled lights: light 0 and light 2.
        const Vertex* p = lit.points->vertices.data();
        // Light 1 is disabled, so point 1 follows light 2, and face 1 names vertex 1.
        EXPECT_EQ(0, std::memcmp(&p[0].position, &scene.lights[0].position, sizeof(Vec3)));
        EXPECT_EQ(0, std::memcmp(&p[1].position, &scene.lights[2].position, sizeof(Vec3)));
        EXPECT_EQ(0, std::memcmp(&p[1].light, &scene.lights[2].colour, sizeof(Vec3)));
        EXPECT_EQ(lit.points->faces[1].a, 1);
    }
}

TEST(EvaluateLightTrack, FormWithoutPointsLeavesThePointsAlone) {
    LitScene lit;
    const Vec3 before = lit.points->vertices[0].position;
    // Without a points mesh only the lights move: light 0 at t = 1.5 is at x 15.
    evaluateLightTrack(lit.scene, threeLightTrack(), 1.5f);
    EXPECT_FLOAT_EQ(lit.scene.lights[0].position.x, 15.0f);
    EXPECT_EQ(0, std::memcmp(&lit.points->vertices[0].position, &before, sizeof(Vec3)));
}

TEST(EvaluateLightTrack, CountFormUpdatesOnlyTheFileLights) {
    LitScene lit;
    Scene& scene = lit.scene;
    // Two lights added by the scene after loading; the track knows only the first three.
    addLight(scene, -7, -8, -9, 0.25f, 0.5f, 0.75f);
    addLight(scene, -1, -2, -3, 0.5f, 0.5f, 0.5f);
    Mesh* all = addMesh(scene, countActiveLights(scene));
    all->flags = MESH_LIGHTPOINTS;
    const uint32_t packed3 = scene.lightColours[3];
    // With a count of 3, the track writes only lights 0 to 2, and lights 3 and 4 keep their
    // positions and packed colour. The points cover the four enabled lights 0, 2, 3 and 4, so
    // point 1 is light 2 (200 + 5 at t = 0.5) and points 2 and 3 are the added lights.
    evaluateLightTrack(scene, threeLightTrack(), 0.5f, *all, 3);
    EXPECT_FLOAT_EQ(scene.lights[2].position.x, 205.0f);
    EXPECT_EQ(scene.lights[3].position.x, -7.0f);
    EXPECT_EQ(scene.lights[3].colour.y, 0.5f);
    EXPECT_EQ(scene.lightColours[3], packed3);
    EXPECT_EQ(all->vertices[2].position.x, -7.0f) << "points cover every enabled light";
    EXPECT_EQ(all->vertices[3].position.x, -1.0f);
    EXPECT_FLOAT_EQ(all->vertices[1].position.x, 205.0f);
}

TEST(EvaluateLightTrack, OddRecordCountsAndEmptyTracksStayInBounds) {
    struct Case {
        Track track;
        int n;
        float wantX2;  // light 2's x afterwards (it starts at 0)
        const char* why;
    };
    Track partial = threeLightTrack();
    partial.resize(partial.size() + 40, 0xAB);
    Track fiveLights = threeLightTrack(5, 2);
    // At t = 1 light 2 should take key 1's x of 210, or 200 when only one key exists. The 40 extra
    // bytes are less than a 48-byte record. A count of 0 or below changes no light. With five
    // records per key, the key stride is five records even though the scene has three lights.
    const Case cases[] = {
        {Track{}, 3, 0.0f, "empty track changes no light"},
        {Track(47, 0), 3, 0.0f, "less than one record"},
        {threeLightTrack(3, 1), 3, 200.0f, "one key holds for every t"},
        {partial, 3, 210.0f, "a partial record at the end is dropped"},
        {threeLightTrack(), 0, 0.0f, "no records per key"},
        {threeLightTrack(), -10, 0.0f, "a negative count of records"},
        {fiveLights, 5, 210.0f, "more records per key than the scene has lights"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LitScene lit;
        evaluateLightTrack(lit.scene, c.track, 1.0f, *lit.points, c.n);
        EXPECT_FLOAT_EQ(lit.scene.lights[2].position.x, c.wantX2);
    }
}

TEST(EvaluateLightTrack, PointsFollowLightsTheSceneMovesEvenWithoutKeys) {
    LitScene lit;
    lit.scene.lights[2].position = {4, 5, 6};
    // Even an empty track refreshes the points, so light 2 moved by the scene shows at point 1.
    evaluateLightTrack(lit.scene, Track{}, 0.0f, *lit.points);
    EXPECT_EQ(lit.points->vertices[1].position.y, 5.0f);
}

}  // namespace
