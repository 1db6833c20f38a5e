/*
 * Builds small scenes for raster tests and draws them through the engine's full path. The
 * constructor sets a view at the origin along the unit axes. The add methods put meshes, materials
 * and lights into the scene. render() then transforms the scene, builds the render list and draws
 * it, in that order. Textured materials point into texture buffers that the fixture owns for as
 * long as it lives.
 */
#include "raster/scene_fixture.h"

#include <cmath>
#include <cstdio>

#include "engine/camera.h"
#include "raster/raster.h"

namespace rastertest {

TestScene::TestScene(int32_t width, int32_t height) : view(width, height) {
    model::initScene(scene);
    model::View& v = *view.view;
    v.eye = {0, 0, 0};
    v.axisX = {1, 0, 0};
    v.axisY = {0, 1, 0};
    v.axisZ = {0, 0, 1};
    // 1.5707964 radians is a quarter turn, so each field of view spans 90 degrees.
    v.fovX = 1.5707964f;
    v.fovY = 1.5707964f;
}

TestScene::~TestScene() {
    model::releaseScene(scene);
}

model::Mesh& TestScene::addTriangles(uint16_t flags, const std::vector<Corner3>& corners,
                                     model::Material* material) {
    // Integer division drops any leftover corners; seven corners make two faces.
    const int faces = static_cast<int>(corners.size() / 3);
    model::Mesh& mesh = *model::addMesh(scene, faces * 3, faces);
    mesh.flags = flags;
    for (int i = 0; i < faces * 3; ++i) {
        model::Vertex& v = mesh.vertices[i];
        v = model::Vertex{};
        v.position = {corners[i].x, corners[i].y, corners[i].z};
        v.u = corners[i].u;
        v.v = corners[i].v;
        v.normal = {0, 0, -1};
    }
    for (int f = 0; f < faces; ++f) {
        model::Face& face = mesh.faces[f];
        // Each face owns three consecutive vertices of its own; the indices are 16-bit, so a mesh
        // holds at most 65536 vertices.
        face.a = static_cast<uint16_t>(3 * f);
        face.b = static_cast<uint16_t>(3 * f + 1);
        face.c = static_cast<uint16_t>(3 * f + 2);
        face.material = material;
        face.normal = {0, 0, -1};
        const model::Vec3& a = mesh.vertices[face.a].position;
        const model::Vec3& b = mesh.vertices[face.b].position;
        const model::Vec3& c = mesh.vertices[face.c].position;
        face.centre = {(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    }
    return mesh;
}

model::Material& TestScene::addMaterial(model::Vec3 colour, int32_t transparency) {
    char name[16];
    std::snprintf(name, sizeof name, "m%d", scene.materialCount);
    model::Material& material = *model::addMaterial(scene, name);
    material.colour = {colour.x, colour.y, colour.z};
    material.transparency = transparency;
    return material;
}

model::Material& TestScene::addTexturedMaterial(int32_t transparency, uint8_t index,
                                                uint32_t colour) {
    model::Material& material = addMaterial({1, 1, 1}, transparency);
    // Each texture sits behind a unique_ptr, so its buffer keeps its address as `textures` grows
    // and the pointer bound below stays valid. Every texel holds `index` and every palette entry
    // is `colour`, so the whole texture draws one colour.
    textures.push_back(std::make_unique<std::vector<uint8_t>>(65536, index));
    for (uint32_t& entry : material.palette) entry = colour;
    bindTexture(material, textures.back()->data());
    return material;
}

void TestScene::addFloodLight() {
    model::addLight(scene, 0, 0, 0, 1, 1, 1);
    scene.lightScale = 100000.0f;
}

model::Mesh& TestScene::addLightPoints() {
    model::Mesh& mesh = *model::addMesh(scene, model::countActiveLights(scene));
    mesh.flags = model::MESH_LIGHTPOINTS;
    model::fillLightPoints(scene, mesh);
    return mesh;
}

void TestScene::render(const uint8_t* flare) {
    // The render list is built from the transformed scene, so these three calls must run in this
    // order.
    engine::transformScene(scene, *view.view);
    raster::buildRenderList(scene, *view.view);
    raster::drawScene(scene, *view.view, flare);
}

const std::vector<uint8_t>& testFlareImage() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> pixels(65536);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const double d = std::hypot(x - 127.5, y - 127.5);
                // Brightness falls by 2.5 for each pixel of distance from the centre: 255 at the
                // centre, 130 at distance 50, and 0 from distance 100 outward.
                pixels[y * 256 + x] = d < 100 ? static_cast<uint8_t>(255 - d * 2.5) : 0;
            }
        }
        return pixels;
    }();
    return image;
}

}  // namespace rastertest
