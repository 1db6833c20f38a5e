#pragma once
// Small scenes for the 3D scenes' tests: a scratch working directory (the scenes read their
// files by name from it), a lit square the camera looks at, straight camera paths, and the
// clock set to a tick.
#include <cstdint>
#include <string>
#include <vector>

#include "assets/image.h"
#include "support/model_fixtures.h"

namespace scenes3dtest {

// A fresh scratch directory that is the working directory while the object lives.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    fixtures::ScratchDir dir_;
    std::string previous_;
};

// A 100 x 100 square in the plane y = 0, centred on the origin and facing -y, in two faces of
// material "wall" (textured with "wall.png" when `texture` is given), and the lights.
fixtures::ModelDesc squareModel(const std::vector<fixtures::LightDesc>& lights = {},
                                const char* texture = nullptr);
// A white light 60 units in front of the square.
fixtures::LightDesc frontLight(const std::string& name = "lamp");
// A 256 x 256 palette texture: index (x + y) & 255, palette entry i = 0x00RRGGBB of grey i
// unless `palette` is given.
void writeTexture(const std::string& path, const std::vector<uint32_t>& palette = {});

// `count` keys of a target camera 100 units in front of the square looking at it, moving
// `stepX` along x per key; key k's eye is (k * stepX, -100, 0).
std::vector<fixtures::CameraKey> straightPath(int count, double stepX = 1.0, double roll = 0.0);
// Writes a target camera track of `count` straightPath keys.
void writePath(const std::string& path, int count, double stepX = 1.0, double roll = 0.0);
// A light track of `keys` keys for `lights` lights, light j of key k at (k, -60 - j, 0), in front
// of the square, with colour stored 0.25 (shown 0.5).
void writeLightPath(const std::string& path, int keys, int lights);

// The clock at `tick` with no fraction.
void clockAt(uint32_t tick);

// An 8-bit picture of the given size, pixel (x, y) = value(x, y); a palette when asked.
assets::Image bytePicture(int width, int height, uint8_t (*value)(int x, int y),
                          bool withPalette = true);

// Pixels of the frame that are not black.
long litPixels(const uint32_t* frame);

}  // namespace scenes3dtest
