// The vector form of the vertex transform against its scalar twin: the same camera positions,
// outcodes and screen positions to the bit, for vertices of every kind the show meets and the
// edges around them (behind the eye, in its plane, beyond the far plane, not a number).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/vector_forms.h"
#include "engine/transform.h"
#include "model/scene.h"

namespace {

// What the transform writes into a vertex, as bytes.
bool sameResult(const model::Vertex& a, const model::Vertex& b) {
    return std::memcmp(&a.camera, &b.camera, sizeof a.camera) == 0 && a.clipFlags == b.clipFlags &&
           std::memcmp(&a.screenX, &b.screenX, sizeof a.screenX) == 0 &&
           std::memcmp(&a.screenY, &b.screenY, sizeof a.screenY) == 0;
}

engine::TransformFrame randomFrame(std::mt19937& random) {
    std::uniform_real_distribution<double> eye(-500.0, 500.0);
    std::uniform_real_distribution<double> axis(-2.0, 2.0);
    engine::TransformFrame f;
    f.ex = eye(random), f.ey = eye(random), f.ez = eye(random);
    f.xx = axis(random), f.xy = axis(random), f.xz = axis(random);
    f.yx = axis(random), f.yy = axis(random), f.yz = axis(random);
    f.zx = axis(random), f.zy = axis(random), f.zz = axis(random);
    f.centreX = 160.0f, f.centreY = 120.0f;
    f.scaleX = double(f.centreX) - 1.0, f.scaleY = double(f.centreY) - 1.0;
    return f;
}

struct PositionCase {
    const char* name;
    float spread;  // positions drawn from -spread .. spread around the eye
    float special; // every fifth vertex gets this x, y and z (0: none)
};

TEST(TransformForms, TheVectorFormGivesTheScalarFormsBits) {
    if (!base::runsForm(base::VectorForm::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    const PositionCase cases[] = {
        {"near the eye, many behind the near plane", 4.0f, 0.0f},
        {"the show's distances", 2500.0f, 0.0f},
        {"beyond the far plane", 1e6f, 0.0f},
        {"with coordinates that are not numbers", 800.0f, nan},
        {"with the largest floats", 800.0f, huge},
    };
    std::mt19937 random(17);
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts that are not whole groups of four leave a remainder to the scalar tail.
        for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{64},
                             size_t{1001}}) {
            const engine::TransformFrame f = randomFrame(random);
            std::uniform_real_distribution<float> offset(-c.spread, c.spread);
            std::vector<model::Vertex> scalarOut(count), vectorOut(count);
            for (size_t i = 0; i < count; ++i) {
                model::Vertex& v = scalarOut[i];
                v.position = {static_cast<float>(f.ex) + offset(random),
                              static_cast<float>(f.ey) + offset(random),
                              static_cast<float>(f.ez) + offset(random)};
                if (c.special != 0.0f && i % 5 == 2) v.position.z = c.special;
                if (c.special != 0.0f && i % 5 == 4) v.position = {c.special, 0.0f, c.special};
                // The eye itself: camera z exactly 0.
                if (i % 97 == 50) v.position = {static_cast<float>(f.ex), static_cast<float>(f.ey),
                                                static_cast<float>(f.ez)};
            }
            vectorOut = scalarOut;
            engine::scalar::transformVertices(f, scalarOut.data(), count);
            engine::avx2::transformVertices(f, vectorOut.data(), count);
            for (size_t i = 0; i < count; ++i) {
                ASSERT_TRUE(sameResult(scalarOut[i], vectorOut[i]))
                    << "vertex " << i << " of " << count << " at (" << scalarOut[i].position.x
                    << ", " << scalarOut[i].position.y << ", " << scalarOut[i].position.z << ")";
            }
        }
    }
}

}  // namespace
