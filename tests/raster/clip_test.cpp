// Cutting polygons against the planes of the view volume.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/scene.h"
#include "raster/clip.h"

namespace {

using raster::ClipVertex;

// A corner with its outcode computed from its position, as transformScene would set it.
ClipVertex corner(float x, float y, float z, float r = 0, float u = 0, float v = 0) {
    return {x, y, z, r, r, r, u, v, model::outcode(x, y, z)};
}

bool sameBits(const ClipVertex& a, const ClipVertex& b) {
    return std::memcmp(&a, &b, sizeof(ClipVertex)) == 0;
}

TEST(ClipPolygon, OneCornerBeyondTheRightPlaneMakesAQuadrilateral) {
    const ClipVertex in[3] = {corner(0, 0, 10), corner(15, 0, 10), corner(0, 5, 10)};
    ClipVertex out[raster::kMaxClipVertices];
    ASSERT_EQ(raster::clipPolygon(model::CLIP_RIGHT, 3, in, out), 4);
    EXPECT_TRUE(sameBits(out[0], in[0])) << "inside corners keep their place";
    EXPECT_FLOAT_EQ(out[1].x, 10.0f) << "the crossings replace the outside corner";
    EXPECT_FLOAT_EQ(out[1].y, 0.0f);
    EXPECT_FLOAT_EQ(out[2].x, 10.0f);
    EXPECT_FLOAT_EQ(out[2].y, 5.0f / 3.0f);
    EXPECT_TRUE(sameBits(out[3], in[2]));
    EXPECT_EQ(raster::clipUnion, 0u);
}

TEST(ClipPolygon, TwoCornersBehindTheNearPlaneLeaveASmallerTriangle) {
    // S = B, R = C crosses at t = 0.25: light, u and v a quarter of the way from B to C.
    const ClipVertex in[3] = {corner(0, 0, -2, 0.0f, 0, 0), corner(0, 0, 0, 0.5f, 0, 1),
                              corner(0, 2, 4, 1.0f, 1, 0)};
    ClipVertex out[raster::kMaxClipVertices];
    ASSERT_EQ(raster::clipPolygon(model::CLIP_NEAR, 3, in, out), 3);
    EXPECT_EQ(out[0].z, 1.0f);
    EXPECT_EQ(out[0].y, 1.0f);
    EXPECT_EQ(out[1].z, 1.0f);
    EXPECT_EQ(out[1].y, 0.5f);
    EXPECT_EQ(out[1].r, 0.625f);
    EXPECT_EQ(out[1].u, 0.25f);
    EXPECT_EQ(out[1].v, 0.75f);
    EXPECT_TRUE(sameBits(out[2], in[2]));
    EXPECT_EQ(out[0].flags & model::CLIP_NEAR, 0u) << "the crossings lie on the plane";
    EXPECT_EQ(out[1].flags & model::CLIP_NEAR, 0u);
}

TEST(ClipPolygon, EachPlaneCutsWhereItsOwnTestChangesSide) {
    struct Case {
        uint32_t plane;
        ClipVertex inside, outside;
        float x, y, z;  // where the crossing lies
    };
    const Case cases[] = {
        {model::CLIP_RIGHT, corner(0, 0, 10), corner(30, 0, 10), 10, 0, 10},
        {model::CLIP_LEFT, corner(0, 0, 10), corner(-30, 0, 10), -10, 0, 10},
        {model::CLIP_BOTTOM, corner(0, 0, 10), corner(0, 30, 10), 0, 10, 10},
        {model::CLIP_TOP, corner(0, 0, 10), corner(0, -30, 10), 0, -10, 10},
        {model::CLIP_NEAR, corner(0, 0, 3), corner(0, 0, -1), 0, 0, 1},
        {model::CLIP_FAR, corner(0, 0, 1048), corner(0, 0, 3048), 0, 0, 2048},
    };
    for (const Case& c : cases) {
        const ClipVertex in[3] = {c.inside, c.outside, c.inside};
        ClipVertex out[raster::kMaxClipVertices];
        ASSERT_EQ(raster::clipPolygon(c.plane, 3, in, out), 4) << c.plane;
        EXPECT_FLOAT_EQ(out[1].x, c.x) << c.plane;
        EXPECT_FLOAT_EQ(out[1].y, c.y) << c.plane;
        EXPECT_FLOAT_EQ(out[1].z, c.z) << c.plane;
    }
}

TEST(ClipPolygon, CopiesACornerOnThePlaneAndTrustsTheStoredFlags) {
    ClipVertex onPlane = corner(10, 0, 10);
    ASSERT_EQ(onPlane.flags, 0u);
    ClipVertex in[3] = {onPlane, corner(20, 0, 10), corner(0, 5, 10)};
    ClipVertex out[raster::kMaxClipVertices];
    raster::clipPolygon(model::CLIP_RIGHT, 3, in, out);
    EXPECT_TRUE(sameBits(out[0], onPlane));

    // A corner flagged outside is cut away even where its position is inside, and one left
    // unflagged is kept even where it is outside.
    in[1] = corner(5, 0, 10);
    in[1].flags = model::CLIP_RIGHT;
    in[2] = corner(50, 0, 10);
    in[2].flags = 0;
    const int n = raster::clipPolygon(model::CLIP_RIGHT, 3, in, out);
    ASSERT_EQ(n, 4);
    EXPECT_TRUE(sameBits(out[3], in[2]));
    for (int k = 0; k < n; ++k) EXPECT_NE(out[k].x, 5.0f);
}

TEST(ClipPolygon, APolygonWhollyOutsideComesOutEmptyAndStaysEmpty) {
    const ClipVertex in[3] = {corner(0, 0, -1), corner(5, 0, -2), corner(0, 5, -3)};
    ClipVertex out[raster::kMaxClipVertices];
    ClipVertex again[raster::kMaxClipVertices];
    raster::clipUnion = 0xFF;
    EXPECT_EQ(raster::clipPolygon(model::CLIP_NEAR, 3, in, out), 0);
    EXPECT_EQ(raster::clipUnion, 0u) << "no later plane is visited";
    EXPECT_EQ(raster::clipPolygon(model::CLIP_FAR, 0, out, again), 0);
}

TEST(ClipPolygon, ClipUnionCollectsTheFlagsOfTheOutput) {
    // Cut at the right plane; the corner below the view keeps its bottom bit for the next cut.
    const ClipVertex in[3] = {corner(0, 0, 10), corner(30, 0, 10), corner(0, 30, 10)};
    ClipVertex out[raster::kMaxClipVertices];
    raster::clipPolygon(model::CLIP_RIGHT, 3, in, out);
    EXPECT_EQ(raster::clipUnion, model::CLIP_BOTTOM);
}

TEST(ClipPolygon, NeverWritesPastItsRoom) {
    // Flags that zig-zag in and out would add a crossing pair per outside corner; the output
    // stops at the polygon's room instead of running past it.
    std::vector<ClipVertex> in(raster::kMaxClipVertices);
    for (int k = 0; k < raster::kMaxClipVertices; ++k) {
        in[k] = corner(static_cast<float>(k), 0, 10);
        in[k].flags = (k % 2) ? model::CLIP_RIGHT : 0u;
    }
    std::vector<ClipVertex> out(raster::kMaxClipVertices);
    EXPECT_EQ(
        raster::clipPolygon(model::CLIP_RIGHT, raster::kMaxClipVertices, in.data(), out.data()),
        raster::kMaxClipVertices);
}

}  // namespace
