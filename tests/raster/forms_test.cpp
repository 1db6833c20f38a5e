// The vector forms of the rasterizer's inner loops against their plain scalar twins, on many
// random inputs: the same bits out, or the show would change. Each test draws its inputs from
// ranges the show reaches and from the edges around them (values out of range, NaN, lights on
// the vertex).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/fixed.h"
#include "base/vector_forms.h"
#include "engine/lighting.h"
#include "model/scene.h"
#include "raster/corner_light.h"
#include "raster/drawpass.h"
#include "raster/fill.h"
#include "raster/raster.h"
#include "raster/span_forms.h"
#include "raster/view_fixture.h"

namespace {

using rastertest::TestRandom;
using rastertest::TestView;

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// --- Corner lighting ---------------------------------------------------------------------------

model::Vec3 randomDirection(TestRandom& random) {
    const float x = random.uniform(-1, 1), y = random.uniform(-1, 1), z = random.uniform(-1, 1);
    const float length = std::sqrt(x * x + y * y + z * z);
    return length > 0.01f ? model::Vec3{x / length, y / length, z / length} : model::Vec3{1, 0, 0};
}

TEST(CornerLighting, EveryFormGivesTheLightOfAccumulateVertexLight) {
    TestRandom random(11);
    model::Scene scene;
    model::initScene(scene);
    raster::LightSet lights;
    // A cache per form, kept over every round: each round is a pass, whose lights have moved
    // since the last, over the same six vertex slots.
    raster::DistanceCache caches[2];
    constexpr int kVertices = 6;
    model::Vertex vertices[kVertices];
    for (int round = 0; round < 400; ++round) {
        // From no light to all 100, so that every padding of the lanes occurs, with and without
        // the kept distances.
        const int count = round < 16 ? round : static_cast<int>(random.next() % 101);
        scene.lightCount = 0;
        scene.lightScale = random.uniform(0, 1100);
        for (model::Vertex& v : vertices) {
            if (round % 3 != 0) break;  // vertices move every third pass only
            v = model::Vertex{};
            v.position = {random.uniform(-800, 800), random.uniform(-800, 800),
                          random.uniform(-800, 800)};
        }
        for (int i = 0; i < count; ++i) {
            model::Vec3 at = {random.uniform(-800, 800), random.uniform(-800, 800),
                              random.uniform(-800, 800)};
            const model::Vertex& near = vertices[random.next() % kVertices];
            switch (random.next() % 16) {
                case 0:  // on a vertex: no direction, adds nothing
                    at = near.position;
                    break;
                case 1:  // a hair away: a huge contribution
                    at = near.position;
                    at.x = std::nextafter(at.x, 1e9f);
                    break;
                default:
                    break;
            }
            const float r = random.uniform(-0.2f, 12), g = random.uniform(0, 2),
                        b = random.uniform(0, 1);
            model::addLight(scene, at.x, at.y, at.z, r, g, b);
        }
        raster::gatherLights(scene, lights);
        for (raster::DistanceCache& cache : caches) raster::beginPass(cache, kVertices, lights);

        // Faces over the six vertices, most of them flat (one normal for three corners, a
        // light in the face's plane now and then), some naming a vertex twice.
        for (int face = 0; face < 8; ++face) {
            uint32_t slot[3] = {random.next() % kVertices, random.next() % kVertices,
                                random.next() % kVertices};
            const model::Vec3 n = randomDirection(random);
            for (uint32_t k : slot) {
                vertices[k].normal = face % 4 == 3 ? randomDirection(random) : n;
            }
            model::Vertex want[3] = {vertices[slot[0]], vertices[slot[1]], vertices[slot[2]]};
            for (model::Vertex& v : want) engine::accumulateVertexLight(scene, v);

            model::Vertex plain[3] = {want[0], want[1], want[2]};
            raster::scalar::lightCorners(lights, plain[0], plain[1], plain[2]);
            std::vector<std::pair<const char*, model::Vertex*>> got = {{"scalar", plain}};
#if defined(LOCKSTEP_HAVE_SSE2)
            using Form = void (*)(const raster::LightSet&, raster::DistanceCache&,
                                  raster::LitCorner, raster::LitCorner, raster::LitCorner);
            std::vector<std::pair<const char*, Form>> forms = {
                {"sse2", raster::sse2::lightCorners}};
#if defined(LOCKSTEP_HAVE_AVX2)
            if (base::runsForm(base::VectorForm::kAvx2))
                forms.push_back({"avx2", raster::avx2::lightCorners});
#endif
            model::Vertex lit[2][3];
            for (size_t f = 0; f < forms.size(); ++f) {
                // The forms light the scene's vertices themselves, as the draw pass does; the
                // results are copied out before the next form overwrites them.
                forms[f].second(lights, caches[f], {&vertices[slot[0]], slot[0]},
                                {&vertices[slot[1]], slot[1]}, {&vertices[slot[2]], slot[2]});
                for (int k = 0; k < 3; ++k) lit[f][k] = vertices[slot[k]];
                got.push_back({forms[f].first, lit[f]});
            }
#endif
            for (const auto& [name, corners] : got) {
                for (int k = 0; k < 3; ++k) {
                    ASSERT_TRUE(sameBits(corners[k].light.x, want[k].light.x) &&
                                sameBits(corners[k].light.y, want[k].light.y) &&
                                sameBits(corners[k].light.z, want[k].light.z))
                        << name << " round " << round << " face " << face << " corner " << k << " ("
                        << count << " lights): " << corners[k].light.x << " " << corners[k].light.y
                        << " " << corners[k].light.z << " want " << want[k].light.x << " "
                        << want[k].light.y << " " << want[k].light.z;
                }
            }
        }
    }
    model::releaseScene(scene);
}

// --- Triangle set-up ---------------------------------------------------------------------------

raster::Corner randomCorner(TestRandom& random) {
    raster::Corner c{};
    // Mostly on the view, sometimes well off it or degenerate.
    const bool wild = random.next() % 16 == 0;
    c.y = wild ? random.uniform(-5000, 5000) : random.uniform(0.5f, 239.5f);
    c.a[raster::kX] = wild ? random.uniform(-5000, 5000) : random.uniform(0.5f, 319.5f);
    c.a[raster::kU] = random.uniform(-600, 900);
    c.a[raster::kV] = random.uniform(-600, 900);
    for (int i : {raster::kR, raster::kG, raster::kB}) c.a[i] = random.uniform(0, 0.9999f);
    c.a[raster::kQ] = 32767.0f / random.uniform(1, 2048);
    if (random.next() % 64 == 0) c.a[random.next() % raster::kAttributes] = NAN;
    c.row = base::fix16Ceil(base::fix16FromFloat(static_cast<float>(c.y)));
    return c;
}

// Three corners ordered by row, as the fills hand them over.
void orderCorners(raster::Corner (&c)[3]) {
    if (c[1].row < c[0].row) std::swap(c[0], c[1]);
    if (c[2].row < c[0].row) std::swap(c[0], c[2]);
    if (c[2].row < c[1].row) std::swap(c[1], c[2]);
}

void expectSameSetup(bool drawsA, const raster::SpanSetup& a, bool drawsB,
                     const raster::SpanSetup& b, const char* what, int round) {
    ASSERT_EQ(drawsA, drawsB) << what << " round " << round;
    if (!drawsA) return;
    EXPECT_EQ(a.step.dr, b.step.dr);
    EXPECT_EQ(a.step.dg, b.step.dg);
    EXPECT_EQ(a.step.db, b.step.db);
    EXPECT_EQ(a.step.dq, b.step.dq);
    EXPECT_EQ(a.step.du, b.step.du);
    EXPECT_EQ(a.step.dv, b.step.dv);
    ASSERT_EQ(a.halfCount, b.halfCount) << what << " round " << round;
    for (int h = 0; h < a.halfCount; ++h) {
        EXPECT_EQ(a.halves[h].y, b.halves[h].y);
        EXPECT_EQ(a.halves[h].rows, b.halves[h].rows);
        EXPECT_EQ(std::memcmp(&a.halves[h].left, &b.halves[h].left, sizeof(raster::EdgeRecord)), 0)
            << what << " round " << round << " half " << h << " left record";
        EXPECT_EQ(std::memcmp(&a.halves[h].right, &b.halves[h].right, sizeof(raster::EdgeRecord)),
                  0)
            << what << " round " << round << " half " << h << " right record";
    }
}

TEST(TriangleSetup, VectorFormsMatchTheScalarOneOnRandomTriangles) {
    using SetUp = bool (*)(const raster::Corner&, const raster::Corner&, const raster::Corner&,
                           raster::SpanSetup&);
    struct Form {
        const char* name;
        SetUp textured, gouraud;
    };
    std::vector<Form> forms;
#if defined(LOCKSTEP_HAVE_SSE2)
    forms.push_back({"sse2", raster::sse2::setUpTextured, raster::sse2::setUpGouraud});
#endif
#if defined(LOCKSTEP_HAVE_AVX2)
    if (base::runsForm(base::VectorForm::kAvx2))
        forms.push_back({"avx2", raster::avx2::setUpTextured, raster::avx2::setUpGouraud});
#endif
    if (forms.empty()) GTEST_SKIP() << "no vector form on this processor";
    TestRandom random(21);
    int drawn = 0;
    for (int round = 0; round < 20000; ++round) {
        raster::Corner c[3] = {randomCorner(random), randomCorner(random), randomCorner(random)};
        if (round % 50 == 0) c[1].y = c[0].y;  // a flat top
        orderCorners(c);
        raster::SpanSetup a{}, d{};
        const bool drawsA = raster::scalar::setUpTextured(c[0], c[1], c[2], a);
        const bool drawsD = raster::scalar::setUpGouraud(c[0], c[1], c[2], d);
        drawn += drawsA;
        for (const Form& form : forms) {
            // Filled with a pattern, so that a field a form leaves unwritten shows.
            raster::SpanSetup b, e;
            std::memset(&b, 0xA5, sizeof b);
            std::memset(&e, 0xA5, sizeof e);
            const std::string textured = std::string(form.name) + " textured";
            const std::string gouraud = std::string(form.name) + " gouraud";
            expectSameSetup(drawsA, a, form.textured(c[0], c[1], c[2], b), b, textured.c_str(),
                            round);
            expectSameSetup(drawsD, d, form.gouraud(c[0], c[1], c[2], e), e, gouraud.c_str(),
                            round);
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_GT(drawn, 10000) << "the random triangles should mostly draw";
}

// --- Spans -------------------------------------------------------------------------------------

struct SpanCase {
    raster::SpanSetup setup;
    std::vector<model::Cell> cells;  // the cells before the spans
};

#if defined(LOCKSTEP_HAVE_AVX2)
using SpanRoutine = void (*)(model::View&, raster::Span&);

// A random texture, palette and cell contents, and the three pixel operations in both forms.
struct SpanBench {
    std::vector<uint8_t> texels = std::vector<uint8_t>(65536);
    uint32_t palette[256];
    struct Routine {
        const char* name;
        SpanRoutine plain, wide;
    };
    Routine routines[3] = {
        {"replace", raster::scalar::spanTextured, raster::avx2::spanTextured},
        {"add", raster::scalar::spanTexturedAdd, raster::avx2::spanTexturedAdd},
        {"keyed", raster::scalar::spanTexturedKeyed, raster::avx2::spanTexturedKeyed},
    };

    explicit SpanBench(TestRandom& random) {
        for (uint8_t& t : texels) t = static_cast<uint8_t>(random.next());
        for (uint32_t& p : palette) p = random.next() & 0x00FFFFFF;
        palette[0] = 0x00123456;
    }

    // Draws the triangle with every operation in both forms over the same cells (half of them
    // nearer than the triangle and half farther; some empty) and expects the same cells and
    // records. Returns the cells compared, 0 when the triangle draws nothing.
    int compare(TestRandom& random, raster::Corner (&c)[3], int width, int height, const char* what,
                int round) {
        orderCorners(c);
        raster::SpanSetup setup{};
        if (!raster::scalar::setUpTextured(c[0], c[1], c[2], setup)) return 0;
        TestView plain(width, height), wide(width, height);
        for (size_t i = 0; i < plain.cells.size(); ++i) {
            const uint32_t r = random.next();
            const uint32_t depth = r % 5 == 0 ? 0 : random.next();
            plain.cells[i] = wide.cells[i] = {depth, random.next() & 0x00FFFFFF};
        }
        int compared = 0;
        for (const Routine& routine : routines) {
            for (int h = 0; h < setup.halfCount; ++h) {
                raster::Span p = raster::spanOf(setup, h, texels.data(), palette);
                raster::Span w = p;
                routine.plain(*plain.view, p);
                routine.wide(*wide.view, w);
                EXPECT_EQ(std::memcmp(&p.half, &w.half, sizeof p.half), 0)
                    << routine.name << " " << what << " round " << round
                    << ": the records walked apart";
            }
            for (size_t i = 0; i < plain.cells.size(); ++i) {
                if (plain.cells[i].depth != wide.cells[i].depth ||
                    plain.cells[i].colour != wide.cells[i].colour) {
                    ADD_FAILURE() << routine.name << " " << what << " round " << round << " cell "
                                  << i << " (" << i % width << ", " << i / width << "): depth "
                                  << wide.cells[i].depth << " colour " << wide.cells[i].colour
                                  << ", want " << plain.cells[i].depth << " "
                                  << plain.cells[i].colour;
                    return compared;
                }
            }
            compared += static_cast<int>(plain.cells.size());
        }
        return compared;
    }
};

TEST(TexturedSpans, EightAtATimeLeaveTheCellsAndRecordsOfThePlainForm) {
    if (!base::runsForm(base::VectorForm::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
    TestRandom random(31);
    SpanBench bench(random);
    // Views of the show's size and of odd sizes, so that spans meet the buffer's last cell.
    const int sizes[][2] = {{320, 240}, {37, 23}, {8, 3}};
    int pixelsCompared = 0;
    for (int round = 0; round < 900; ++round) {
        const int* size = sizes[round % 3];
        raster::Corner c[3] = {randomCorner(random), randomCorner(random), randomCorner(random)};
        for (raster::Corner& k : c) {
            k.a[raster::kX] *= size[0] / 320.0;
            k.y *= size[1] / 240.0;
            k.row = base::fix16Ceil(base::fix16FromFloat(static_cast<float>(k.y)));
            if (std::isnan(k.a[raster::kQ])) k.a[raster::kQ] = 100;
        }
        pixelsCompared += bench.compare(random, c, size[0], size[1], "large", round);
        if (HasFailure()) return;
    }
    EXPECT_GT(pixelsCompared, 300000);
}

// Small and thin triangles: rows of a few pixels, which the wide form draws two rows to a
// group, next to rows it draws alone, empty rows, rows cut at the view's edges and the
// buffer's last rows.
TEST(TexturedSpans, ShortRowsLeaveTheCellsAndRecordsOfThePlainForm) {
    if (!base::runsForm(base::VectorForm::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
    TestRandom random(32);
    SpanBench bench(random);
    const struct {
        const char* what;
        int width, height;
        float wide, tall;  // the triangle's greatest extent in pixels
        float x0, x1;      // where its corners may lie across the view
    } cases[] = {
        {"specks", 320, 240, 3, 3, 0.5f, 319.5f},
        {"slivers", 320, 240, 5, 40, 0.5f, 319.5f},
        {"needles", 320, 240, 1.5f, 60, 0.5f, 319.5f},
        {"small", 320, 240, 12, 12, 0.5f, 319.5f},
        {"left edge", 320, 240, 6, 20, -4, 6},
        {"right edge", 320, 240, 6, 20, 314, 324},
        {"small view", 9, 7, 6, 8, -2, 11},
    };
    for (const auto& t : cases) {
        int drawn = 0;
        for (int round = 0; round < 300; ++round) {
            const float cx = random.uniform(t.x0, t.x1);
            const float cy = random.uniform(-2, t.height + 2.0f);
            raster::Corner c[3] = {randomCorner(random), randomCorner(random),
                                   randomCorner(random)};
            for (raster::Corner& k : c) {
                k.a[raster::kX] = cx + random.uniform(-t.wide, t.wide) / 2;
                k.y = cy + random.uniform(-t.tall, t.tall) / 2;
                k.row = base::fix16Ceil(base::fix16FromFloat(static_cast<float>(k.y)));
                if (std::isnan(k.a[raster::kQ])) k.a[raster::kQ] = 100;
            }
            drawn += bench.compare(random, c, t.width, t.height, t.what, round) != 0;
            if (HasFailure()) return;
        }
        EXPECT_GT(drawn, 100) << t.what << ": most of the triangles should draw";
    }
}
#endif

// --- Sort --------------------------------------------------------------------------------------

TEST(RenderListSort, CountingPassesGiveTheOrderOfTwelveOneBitPartitions) {
    TestRandom random(41);
    model::Scene scene;
    model::initScene(scene);
    for (int round = 0; round < 60; ++round) {
        const int count =
            round == 0 ? 0 : static_cast<int>(random.next() % model::kMaxRenderEntries);
        std::vector<model::RenderEntry> want(count);
        for (int i = 0; i < count; ++i) {
            // Keys from the draw pass's range, with many ties, and a few with high bits set.
            uint32_t key = 2 + random.next() % (round % 2 ? 60 : 4095);
            if (random.next() % 32 == 0) key |= random.next() << 12;
            want[i] = {key, static_cast<uint32_t>(i)};
            scene.renderList[i] = want[i];
        }
        scene.renderCount = static_cast<uint16_t>(count);
        // The reference: one stable partition per bit, set bits first, least significant first.
        std::vector<model::RenderEntry> next(count);
        for (int bit = 0; bit < 12; ++bit) {
            size_t k = 0;
            for (const auto& e : want)
                if (e.key >> bit & 1) next[k++] = e;
            for (const auto& e : want)
                if (!(e.key >> bit & 1)) next[k++] = e;
            want.swap(next);
        }
        raster::sortRenderList(scene);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(scene.renderList[i].id, want[i].id) << "round " << round << " entry " << i;
            ASSERT_EQ(scene.renderList[i].key, want[i].key);
        }
    }
    model::releaseScene(scene);
}

}  // namespace
