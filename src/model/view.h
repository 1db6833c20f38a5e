#pragma once
// The View: camera, projection and the cell buffer the draw pass writes into.
#include <cstdint>

#include "model/scene.h"

namespace model {

constexpr int32_t CAMERA_TARGET = 0;
constexpr int32_t CAMERA_MATRIX = 1;
constexpr int kMaxViewRows = 2048;

// One pixel of the draw target: depth word first (0 = empty, behind everything), then the
// colour 0x00RRGGBB.
struct Cell {
    uint32_t depth;
    uint32_t colour;
};

struct View {
    int32_t cameraKind;
    Vec3 eye;
    Vec3 target;
    Vec3 axisX;            // camera x in world space, times the horizontal lens factor
    Vec3 axisY;            // camera y (down the picture), times the vertical lens factor
    Vec3 axisZ;            // unit view direction
    float trackMatrix[9];  // rows: camera x, y, z axes (CAMERA_MATRIX)
    float offsetYaw;
    float offsetPitch;
    float offsetRoll;
    float fovX;
    float fovY;
    float roll;  // CAMERA_TARGET roll, quarter turn included
    int32_t width;
    int32_t height;
    float centreX;
    float centreY;
    Cell* rows[kMaxViewRows];
    Cell* cells;  // width x height; allocated by initView, kept until the program ends
};

}  // namespace model
