/*
 * Builds the small inputs the 3D scene tests hand to the scenes: a working directory switched to a
 * fresh scratch directory for the fixture's lifetime, a described square model with lights, a
 * grey-ramp palette texture, straight camera and light tracks written through the fixtures'
 * writers, and helpers for 8-bit pictures and lit-pixel counts. A WorkDir must exist before files
 * are written by name and a scene is set up, because the scenes read their files by name from the
 * working directory. Apart from the directory change, only clockAt touches shared state, writing
 * the global demo clock.
 */
#include "scenes/3d/stage_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "base/frame.h"
#include "runtime/clock.h"
#include "runtime/sceneloop.h"
#include "support/png_io.h"

namespace scenes3dtest {

// The scratch directory member is built before this body runs, so chdir can enter it at once.
WorkDir::WorkDir() {
    char buffer[PATH_MAX];
    // If getcwd fails, previous_ stays empty and the destructor leaves the directory as it is.
    if (getcwd(buffer, sizeof buffer) != nullptr) previous_ = buffer;
    // When entering the scratch directory fails, the remembered directory is dropped so the
    // destructor makes no chdir at all.
    if (chdir(dir_.path().c_str()) != 0) previous_.clear();
}

WorkDir::~WorkDir() {
    // A failing return to the old directory is ignored; a destructor has no way to report it.
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
        // Nothing sensible is left to do: the scratch directory goes all the same.
    }
}

fixtures::ModelDesc squareModel(const std::vector<fixtures::LightDesc>& lights,
                                const char* texture) {
    fixtures::ModelDesc model;
    fixtures::MaterialDesc wall;
    wall.name = "wall";
    if (texture != nullptr) wall.texture = texture;
    model.materials.push_back(wall);
    fixtures::MeshDesc square;
    square.name = "square";
    square.points = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
    // Two triangles sharing the diagonal 0-2 cover the quad; the group below puts both faces, 0
    // and 1, under "wall".
    square.faces = {{0, 1, 2}, {0, 2, 3}};
    square.groups = {{"wall", {0, 1}}};
    if (texture != nullptr) {
        // One corner of the texture per corner of the square, so the whole image spans it exactly
        // once.
        square.mapping = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        square.hasMapping = true;
    }
    model.meshes.push_back(square);
    model.lights = lights;
    return model;
}

fixtures::LightDesc frontLight(const std::string& name) {
    fixtures::LightDesc light;
    light.name = name;
    light.position = {0, -60, 0};
    return light;
}

void writeTexture(const std::string& path, const std::vector<uint32_t>& palette) {
    std::vector<uint8_t> indices(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) indices[y * 256 + x] = uint8_t(x + y);
    std::vector<uint32_t> colours = palette;
    if (colours.empty()) {
        // Grey i fills all three channels, e.g. i = 0x80 gives 0x808080.
        for (uint32_t i = 0; i < 256; ++i) colours.push_back(i << 16 | i << 8 | i);
    }
    fixtures::writePalettePng(path, 256, 256, indices, colours);
}

std::vector<fixtures::CameraKey> straightPath(int count, double stepX, double roll) {
    std::vector<fixtures::CameraKey> keys(count);
    for (int k = 0; k < count; ++k) {
        // Eye and target share x and z, so the camera always looks straight along +y; with stepX =
        // 300, key 3 has its eye at (900, -100, 0).
        keys[k].eye = {k * stepX, -100.0, 0.0};
        keys[k].target = {k * stepX, 0.0, 0.0};
        keys[k].roll = roll;
    }
    return keys;
}

void writePath(const std::string& path, int count, double stepX, double roll) {
    fixtures::writeTrackFile(path, fixtures::cameraTrackBytes(straightPath(count, stepX, roll)));
}

void writeLightPath(const std::string& path, int keys, int lights) {
    std::vector<fixtures::LightRecord> records;
    for (int k = 0; k < keys; ++k) {
        for (int j = 0; j < lights; ++j) {
            fixtures::LightRecord record;
            // Light j of every key sits 60 + j units in front of the square, so the lights of one
            // key never coincide.
            record.position = {double(k), -60.0 - j, 0.0};
            record.colour = {0.25, 0.25, 0.25};
            records.push_back(record);
        }
    }
    fixtures::writeTrackFile(path, fixtures::lightTrackBytes(0, uint32_t(keys), records));
}

void clockAt(uint32_t tick) {
    runtime::demoClock.currentTick.store(tick);
    // A cyclesPerTick of 0 leaves no fraction of a tick on top of the whole tick.
    runtime::demoClock.cyclesPerTick.store(0);
}

assets::Image bytePicture(int width, int height, uint8_t (*value)(int x, int y), bool withPalette) {
    assets::Image image{};
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 8;
    image.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels[size_t(y) * width + x] = value(x, y);
    if (withPalette) {
        // Entry i is 0x010203 * i cut to 24 bits; i = 2 gives 0x020406, and i = 255 gives 0x0100FD
        // because the products carry between channels.
        for (uint32_t i = 0; i < 256; ++i) image.palette.push_back(0x010203u * i & 0xFFFFFF);
    }
    return image;
}

long litPixels(const uint32_t* frame) {
    // Only the low 24 colour bits count, so a pixel with nothing but high-byte bits is still
    // black.
    return std::count_if(frame, frame + base::kFramePixels,
                         [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
}

}  // namespace scenes3dtest
