// Golden images: small scenes built here, rendered through the whole engine and draw pass, and
// compared with the table in golden.csv and the reference PNGs in golden/ (support/golden.h says
// how to regenerate them and what a mismatch leaves behind).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/lighting.h"
#include "raster/raster.h"
#include "raster/view_fixture.h"
#include "support/golden.h"

namespace {

using model::Vec3;

// The view size, shared by renderFrame's picture buffer and the golden comparison.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The golden table and the reference images are read from this directory, under the source tree.
const std::string kSourceDir = std::string(LOCKSTEP_SOURCE_DIR) + "/tests/raster/";

Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed cross product. build compares its sign with the facing direction to decide a face's
// winding.
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Collects points and faces, then turns every face so that its front looks the way `facing`
// says (a direction at the face's centre) and stores the mesh in the scene.
struct MeshBuilder {
    // A vertex as given to the builder: a position and its texture coordinates.
    struct Point {
        Vec3 position;
        float u, v;
    };
    // Indices into points. Being uint16_t, they limit a mesh to 65536 points.
    struct Tri {
        uint16_t a, b, c;
        model::Material* material;
    };
    std::vector<Point> points;
    std::vector<Tri> faces;

    // Returns the new point's index, which callers pass to face and quad.
    uint16_t point(Vec3 p, float u = 0, float v = 0) {
        points.push_back({p, u, v});
        return static_cast<uint16_t>(points.size() - 1);
    }
    void face(uint16_t a, uint16_t b, uint16_t c, model::Material* m) {
        faces.push_back({a, b, c, m});
    }
    // Splits a-b-c-d into a-b-c and a-c-d, so the four corners must go around the quad in order.
    // Their direction does not matter, because build fixes the winding.
    void quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d, model::Material* m) {
        face(a, b, c, m);
        face(a, c, d, m);
    }
    // Allocates the mesh with exactly the builder's point and face counts, then copies positions,
    // texture coordinates and faces in the same order, so face indices stay valid.
    model::Mesh& build(model::Scene& scene, uint16_t flags,
                       const std::function<Vec3(Vec3)>& facing) {
        model::Mesh& mesh =
            *model::addMesh(scene, static_cast<int>(points.size()), static_cast<int>(faces.size()));
        mesh.flags = flags;
        for (size_t i = 0; i < points.size(); ++i) {
            // Resets every other vertex field before the engine fills the vertices in during
            // renderFrame.
            mesh.vertices[i] = model::Vertex{};
            mesh.vertices[i].position = points[i].position;
            mesh.vertices[i].u = points[i].u;
            mesh.vertices[i].v = points[i].v;
        }
        for (size_t i = 0; i < faces.size(); ++i) {
            Tri t = faces[i];
            const Vec3 a = points[t.a].position, b = points[t.b].position, c = points[t.c].position;
            const Vec3 centre = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3,
                                 (a.z + b.z + c.z) / 3};
            // If the normal from cross(b - a, c - a) points against facing at the centre, swapping
            // b and c reverses the winding. For the floor, corners (-200,-200,0), (200,-200,0) and
            // (200,200,0) give normal (0,0,160000), whose dot with (0,0,1) is positive, so that
            // face is kept.
            if (dot(cross(b - a, c - a), facing(centre)) < 0) std::swap(t.b, t.c);
            model::Face& f = mesh.faces[i];
            f = model::Face{};
            f.a = t.a;
            f.b = t.b;
            f.c = t.c;
            f.material = t.material;
        }
        return mesh;
    }
};

// Outward from centre, for closed shapes built around it. toward instead turns a face to a fixed
// point, such as the eye.
std::function<Vec3(Vec3)> awayFrom(Vec3 centre) {
    return [centre](Vec3 p) { return p - centre; };
}
std::function<Vec3(Vec3)> toward(Vec3 target) {
    return [target](Vec3 p) { return target - p; };
}

// Bit 0 of i picks the x side, bit 1 the y side and bit 2 the z side. k[0], k[1], k[3], k[2] is
// therefore the face at z - h.z, and the other five quads follow the same scheme.
void addBox(model::Scene& scene, Vec3 c, Vec3 h, model::Material* m) {
    MeshBuilder b;
    uint16_t k[8];
    for (int i = 0; i < 8; ++i) {
        k[i] = b.point({c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y),
                        c.z + ((i & 4) ? h.z : -h.z)});
    }
    b.quad(k[0], k[1], k[3], k[2], m);
    b.quad(k[4], k[5], k[7], k[6], m);
    b.quad(k[0], k[1], k[5], k[4], m);
    b.quad(k[2], k[3], k[7], k[6], m);
    b.quad(k[0], k[2], k[6], k[4], m);
    b.quad(k[1], k[3], k[7], k[5], m);
    b.build(scene, model::MESH_TRIANGLES, awayFrom(c));
}

// One pole at +z, seven rings of 16 points at angles of pi x i / 8 from +z, and a pole at -z: 114
// points in all.
void addSphere(model::Scene& scene, Vec3 c, float r, model::Material* m) {
    MeshBuilder b;
    constexpr int kRings = 8, kSegments = 16;
    const uint16_t top = b.point({c.x, c.y, c.z + r});
    for (int i = 1; i < kRings; ++i) {
        const double a = M_PI * i / kRings;
        for (int j = 0; j < kSegments; ++j) {
            const double o = 2 * M_PI * j / kSegments;
            b.point({c.x + float(r * std::sin(a) * std::cos(o)),
                     c.y + float(r * std::sin(a) * std::sin(o)), c.z + float(r * std::cos(a))});
        }
    }
    const uint16_t bottom = b.point({c.x, c.y, c.z - r});
    auto at = [&](int ring, int segment) {
        // Ring i's points start at 1 + (i - 1) x 16. The segment is taken mod 16, so segment 16
        // wraps back to 0 and closes each ring.
        return static_cast<uint16_t>(1 + (ring - 1) * kSegments + segment % kSegments);
    };
    // Per segment: one triangle at each pole and six quads between rings, 224 triangles in all.
    for (int j = 0; j < kSegments; ++j) {
        b.face(top, at(1, j), at(1, j + 1), m);
        b.face(bottom, at(kRings - 1, j), at(kRings - 1, j + 1), m);
        for (int i = 1; i + 1 < kRings; ++i)
            b.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), m);
    }
    b.build(scene, model::MESH_TRIANGLES | model::MESH_SMOOTH, awayFrom(c));
}

// A quad with corners p0..p3 and texture coordinates over [0, repeat) in both directions.
void addPanel(model::Scene& scene, const std::array<Vec3, 4>& p, float repeat, uint16_t flags,
              model::Material* m, Vec3 viewer) {
    MeshBuilder b;
    // Corners p0 to p3 get texture coordinates (0,0), (repeat,0), (repeat,repeat) and (0,repeat).
    const uint16_t a = b.point(p[0], 0, 0);
    const uint16_t c = b.point(p[1], repeat, 0);
    const uint16_t d = b.point(p[2], repeat, repeat);
    const uint16_t e = b.point(p[3], 0, repeat);
    b.quad(a, c, d, e, m);
    b.build(scene, flags, toward(viewer));
}

// Named after the scene's current material count, so that successive calls on one scene ask for
// different names.
model::Material& material(model::Scene& scene, Vec3 colour, int32_t transparency) {
    const std::string name = "golden" + std::to_string(scene.materialCount);
    model::Material& m = *model::addMaterial(scene, name.c_str());
    m.colour = {colour.x, colour.y, colour.z};
    m.transparency = transparency;
    return m;
}

// Texture planes live as long as the test program: materials point into them.
std::vector<std::vector<uint8_t>>& texturePlanes() {
    // Static, so the texels outlive every scene; each material keeps a pointer into one of these
    // planes.
    static std::vector<std::vector<uint8_t>> planes;
    return planes;
}

model::Material& texturedMaterial(model::Scene& scene, int32_t transparency,
                                  const std::function<uint8_t(int, int)>& index,
                                  const std::function<uint32_t(int)>& palette) {
    model::Material& m = material(scene, {1, 1, 1}, transparency);
    std::vector<uint8_t> plane(65536);
    for (int v = 0; v < 256; ++v) {
        // The plane is laid out 256 texels to a row, v-major: texel (u, v) sits at v x 256 + u.
        for (int u = 0; u < 256; ++u) plane[v * 256 + u] = index(u, v);
    }
    texturePlanes().reserve(16);
    texturePlanes().push_back(std::move(plane));
    // Binds the plane stored in texturePlanes, not the local one, which was moved from.
    rastertest::bindTexture(m, texturePlanes().back().data());
    for (int i = 0; i < 256; ++i) m.palette[i] = palette(i);
    return m;
}

// Clamps each channel to [0, 1], scales by 255 with truncation, and packs red in the high byte.
// For example, rgb(1, 0, 1) is 0xFF00FF and 0.25 becomes 63.
uint32_t rgb(double r, double g, double b) {
    auto byte = [](double x) { return static_cast<uint32_t>(std::clamp(x, 0.0, 1.0) * 255.0); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// The flare image of these scenes: a soft glow with a thin cross, black at the border.
const std::vector<uint8_t>& glowImage() {
    // Built once on first use. The radius is scaled by 124, so every pixel farther than 124 from
    // the centre (127.5, 127.5), including the whole border, is 0.
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> pixels(65536);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const double dx = x - 127.5, dy = y - 127.5;
                const double r = std::sqrt(dx * dx + dy * dy) / 124.0;
                double glow = r < 1 ? std::pow(1 - r, 2.2) : 0;
                // Near 1 close to either axis and fading with distance from it; multiplied by (1 -
                // r), it draws the cross. Near the centre the sum passes 1, for example about 1.36
                // at (127, 127), and the min clamps it to 255.
                const double ray = std::exp(-std::min(std::fabs(dx), std::fabs(dy)) * 0.6);
                if (r < 1) glow += 0.5 * ray * (1 - r);
                pixels[y * 256 + x] = static_cast<uint8_t>(std::min(255.0, glow * 255.0));
            }
        }
        return pixels;
    }();
    return image;
}

// Runs one frame of a scene and returns the presented picture.
std::vector<uint32_t> renderFrame(model::Scene& scene, Vec3 eye, Vec3 target,
                                  const uint8_t* flare = nullptr) {
    model::View view{};
    engine::initView(view, model::CAMERA_TARGET, kWidth, kHeight);
    view.eye = eye;
    view.target = target;
    view.roll = 1.5707964f;  // a track roll of 0 with the quarter turn
    view.fovX = 1.0471976f;
    view.fovY = 0.7853982f;
    // The scene's geometry is prepared before the camera is updated and the scene transformed. The
    // render list is built from the transformed scene and then drawn, and the view is destroyed
    // only after presentView has written the picture into frame.
    engine::computeFaceNormals(scene);
    engine::computeVertexNormals(scene);
    engine::computeFaceCentres(scene);
    engine::updateCamera(view);
    engine::transformScene(scene, view);
    raster::buildRenderList(scene, view);
    raster::drawScene(scene, view, flare);
    std::vector<uint32_t> frame(kWidth * kHeight);
    engine::presentView(view, frame.data());
    engine::destroyView(view);
    return frame;
}

// Each scene owns its Scene for the length of one render.
struct SceneHolder {
    SceneHolder() { model::initScene(scene); }
    ~SceneHolder() { model::releaseScene(scene); }
    model::Scene scene;
};

std::vector<uint32_t> litCube() {
    SceneHolder h;
    model::Scene& s = h.scene;
    s.lightScale = 150.0f;
    model::Material& ground = material(s, {0.55f, 0.6f, 0.5f}, 0);
    model::Material& brick = material(s, {0.9f, 0.35f, 0.25f}, 0);
    model::Material& ball = material(s, {0.3f, 0.55f, 0.95f}, 0);
    MeshBuilder floor;
    floor.quad(floor.point({-200, -200, 0}), floor.point({200, -200, 0}),
               floor.point({200, 200, 0}), floor.point({-200, 200, 0}), &ground);
    // The floor faces +z everywhere. The box and sphere sit on it: the box spans z 0 to 60 and the
    // sphere z 0 to 64.
    floor.build(s, model::MESH_TRIANGLES, [](Vec3) { return Vec3{0, 0, 1}; });
    addBox(s, {-30, 10, 30}, {30, 30, 30}, &brick);
    addSphere(s, {55, -35, 32}, 32, &ball);
    model::addLight(s, 120, -120, 140, 1.2f, 0.95f, 0.7f);
    model::addLight(s, -150, -60, 60, 0.25f, 0.35f, 0.8f);
    return renderFrame(s, {150, -170, 120}, {0, 0, 25});
}

std::vector<uint32_t> tunnel() {
    SceneHolder h;
    model::Scene& s = h.scene;
    s.lightScale = 70.0f;
    model::Material& wall = texturedMaterial(
        s, 0,
        [](int u, int v) {
            // Bricks are 32 texels tall and 64 wide, with every odd row shifted by 32. Mortar
            // lines are 3 texels wide and use index 8; brick texels use indices 32 to 159.
            const int row = v / 32;
            const int shifted = (u + (row & 1) * 32) & 0xFF;
            if (v % 32 < 3 || shifted % 64 < 3) return 8;  // mortar
            return 32 + ((row * 37 + (shifted / 64) * 53 + (u ^ v) / 16) & 0x7F);
        },
        [](int i) {
            if (i < 32) return rgb(0.25, 0.24, 0.22);
            // t runs from 0 at index 32 to 1 at index 159. Indices 160 and up are unused by the
            // index function, and rgb would clamp them anyway.
            const double t = (i - 32) / 127.0;
            return rgb(0.55 + 0.4 * t, 0.3 + 0.25 * t, 0.18 + 0.1 * t);
        });
    model::Material& grating = texturedMaterial(
        s, 100, [](int u, int v) { return (u % 64 < 10 || v % 64 < 10) ? 200 : 0; },
        [](int i) { return i ? rgb(0.7, 0.75, 0.8) : rgb(1, 0, 1); });
    model::Material& glow = texturedMaterial(
        s, 50,
        [](int u, int v) {
            // Index 255 at the centre, falling linearly to 0 at radius 128 and beyond.
            const double r = std::hypot(u - 127.5, v - 127.5) / 128.0;
            return static_cast<uint8_t>(r < 1 ? 255 * (1 - r) : 0);
        },
        [](int i) { return rgb(i / 255.0 * 0.3, i / 255.0 * 0.8, i / 255.0); });

    // A tube along +y, radius 40, from behind the eye to far ahead; textures wrap twice around
    // and once every 64 units along it.
    MeshBuilder tube;
    // 15 rings of 17 points along y from -60 to 430. The 17th point of a ring repeats the first
    // position with u = 2, so the texture runs up to 2 at the seam instead of jumping back to 0.
    constexpr int kSides = 16, kSlices = 14;
    for (int i = 0; i <= kSlices; ++i) {
        const float y = -60.0f + 35.0f * i;
        for (int j = 0; j <= kSides; ++j) {
            const double a = 2 * M_PI * j / kSides;
            tube.point({float(40 * std::cos(a)), y, float(40 * std::sin(a))}, 2.0f * j / kSides,
                       y / 64.0f);
        }
    }
    for (int i = 0; i < kSlices; ++i) {
        for (int j = 0; j < kSides; ++j) {
            const auto at = [](int slice, int side) {
                return static_cast<uint16_t>(slice * (kSides + 1) + side);
            };
            tube.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), &wall);
        }
    }
    // The facing direction points from each face toward the tube's axis, so the faces turn inward,
    // toward the eye inside the tube.
    tube.build(s, model::MESH_TRIANGLES | model::MESH_TEXTURED | model::MESH_SMOOTH, [](Vec3 p) {
        return Vec3{-p.x, 0, -p.z};
    });

    // At distance sqrt(12 x 12 + 14 x 14), about 18.4, from the axis: inside the radius of 40 and
    // past the tube's start at y -60.
    const Vec3 eye = {12, 0, -14};
    // Panels across the tube at y 170 and y 90, between the eye and the third light at y 330.
    addPanel(s, {Vec3{-40, 170, -40}, {40, 170, -40}, {40, 170, 40}, {-40, 170, 40}}, 1.5f,
             model::MESH_TRIANGLES | model::MESH_TEXTURED, &grating, eye);
    addPanel(s, {Vec3{-25, 90, -10}, {5, 90, -10}, {5, 90, 20}, {-25, 90, 20}}, 1.0f,
             model::MESH_TRIANGLES | model::MESH_TEXTURED, &glow, eye);
    model::addLight(s, 0, 30, 10, 1.1f, 0.9f, 0.7f);
    model::addLight(s, 10, 140, -10, 0.6f, 0.7f, 1.2f);
    model::addLight(s, -15, 330, 0, 1.4f, 0.5f, 0.3f);
    return renderFrame(s, eye, {0, 200, 4});
}

std::vector<uint32_t> halfTransparent() {
    SceneHolder h;
    model::Scene& s = h.scene;
    s.lightScale = 160.0f;
    const Vec3 eye = {0, -200, 40};
    model::Material& wall = material(s, {0.85f, 0.85f, 0.8f}, 0);
    model::Material& red = material(s, {1.0f, 0.2f, 0.15f}, 50);
    model::Material& green = material(s, {0.2f, 1.0f, 0.3f}, 50);
    model::Material& light = texturedMaterial(
        s, 50,
        [](int u, int v) { return static_cast<uint8_t>(((u / 32) + (v / 32)) & 1 ? 255 : 90); },
        [](int i) { return rgb(i / 400.0, i / 300.0, i / 255.0); });
    // From the eye at y -200 the panels lie at increasing distance: the light panel at y -50, the
    // green one from -30 to 30, the red one at 0 and the wall at 60.
    addPanel(s, {Vec3{-150, 60, -60}, {150, 60, -60}, {150, 60, 150}, {-150, 60, 150}}, 1,
             model::MESH_TRIANGLES, &wall, eye);
    addPanel(s, {Vec3{-70, 0, 0}, {20, 0, 0}, {20, 0, 90}, {-70, 0, 90}}, 1, model::MESH_TRIANGLES,
             &red, eye);
    // Leans through the red one, so that each is in front of the other on one side.
    addPanel(s, {Vec3{-20, -30, -10}, {70, 30, -10}, {70, 30, 80}, {-20, -30, 80}}, 1,
             model::MESH_TRIANGLES | model::MESH_SMOOTH, &green, eye);
    addPanel(s, {Vec3{-40, -50, 30}, {40, -50, 30}, {40, -50, 110}, {-40, -50, 110}}, 2,
             model::MESH_TRIANGLES | model::MESH_TEXTURED, &light, eye);
    model::addLight(s, -60, -120, 140, 1.0f, 0.9f, 0.8f);
    model::addLight(s, 120, -80, -20, 0.3f, 0.4f, 0.9f);
    return renderFrame(s, eye, {0, 0, 40});
}

std::vector<uint32_t> flares() {
    SceneHolder h;
    model::Scene& s = h.scene;
    s.lightScale = 140.0f;
    const Vec3 eye = {0, -220, 30};
    model::Material& slab = material(s, {0.5f, 0.55f, 0.7f}, 0);
    addPanel(s, {Vec3{-60, 0, -30}, {60, 0, -30}, {60, 0, 90}, {-60, 0, 90}}, 1,
             model::MESH_TRIANGLES, &slab, eye);
    model::addLight(s, -25, -90, 45, 0.9f, 0.55f, 0.2f);  // in front of the slab
    model::addLight(s, 0, 60, 30, 1.0f, 1.0f, 1.0f);      // behind its centre: hidden
    model::addLight(s, 70, 15, 62, 0.3f, 0.55f, 1.0f);    // behind it, beside it: shows
    // A fourth light, disabled. The light-point mesh is sized by countActiveLights, and
    // fillLightPoints fills it.
    model::addLight(s, -40, -60, -200, 1.0f, 0.0f, 0.0f)->enabled = 0;
    model::Mesh& points = *model::addMesh(s, model::countActiveLights(s));
    points.flags = model::MESH_LIGHTPOINTS;
    model::fillLightPoints(s, points);
    // Only this scene passes a flare image; the other scenes leave renderFrame's argument null.
    return renderFrame(s, eye, {0, 0, 30}, glowImage().data());
}

// Names the table file, its header row and the directory of reference images.
const golden::Table kTable{kSourceDir + "golden.csv", "scene,sha256", kSourceDir + "golden"};

// Compares the frame with the table row under name, at the view's size.
void checkGolden(const std::string& name, const std::vector<uint32_t>& frame) {
    golden::check(kTable, name, frame.data(), kWidth, kHeight);
}

// The cases are standard SHA-256 test values.
TEST(Golden, HashIsSha256) {
    // The tables hold SHA-256 digests: a hash that changed algorithm would fail every row.
    struct Case {
        std::string bytes;
        const char* digest;
    } const kCases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // A tail too long for the length field: two final blocks.
        {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(golden::sha256Hex(c.bytes.data(), c.bytes.size()), c.digest) << c.bytes.size();
    }
}

TEST(Golden, LitCube) {
    checkGolden("lit_cube", litCube());
}
// The tube starts at y -60, behind the eye at y 0, so some of its faces reach behind the camera.
TEST(Golden, TexturedTunnelThroughTheNearPlane) {
    checkGolden("tunnel", tunnel());
}
TEST(Golden, OverlappingHalfTransparentFaces) {
    checkGolden("half_transparent", halfTransparent());
}
TEST(Golden, FlaresBehindAndInFrontOfAFace) {
    checkGolden("flares", flares());
}

// Compares the stored reference images with the table, without rendering anything.
TEST(Golden, StoredReferencesMatchTheTable) {
    // The reference PNGs are for looking at; the table decides. They must not drift apart.
    golden::checkReferences(kTable);
}

}  // namespace
