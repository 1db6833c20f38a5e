#pragma once
// The View: camera, projection and the cell buffer the draw pass writes into.
#include <cstdint>

#include "engine/scene.h"

namespace engine {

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

// Allocates width x height empty cells (kept until the program ends) and fills rows. The camera
// starts as a unit basis looking along world +z with 90-degree fields of view, so axes read
// before the first updateCamera are defined. A size below 1 gives a view without cells, which
// every operation accepts; more than kMaxViewRows rows are cut to kMaxViewRows.
void initView(View& view, int32_t kind, int32_t width, int32_t height);
void clearCells(View& view);
// Builds axisX, axisY and axisZ from the camera fields. When the camera has no orientation (eye
// on the target, a matrix row of length 0, a field of view of 0, a value that is not a number)
// the view keeps its previous axes. A target camera looking straight along world z gets the
// picture that a direction leaning slightly towards +x approaches. Kinds other than
// CAMERA_TARGET and CAMERA_MATRIX leave the axes alone.
void updateCamera(View& view);
// Camera position, clip flags and screen position of every vertex of every mesh. A camera
// coordinate that is not a number sets every flag; a vertex in front of the near plane gets a
// finite screen position (the centre at depth 0), which nothing should read.
void transformScene(Scene& scene, const View& view);
// Copies every cell's colour to pixels (height rows of width pixels) and empties the cell.
void presentView(View& view, uint32_t* pixels);
// The scenes' "destroy the View": the cells stay allocated until the program ends.
void destroyView(View& view);

}  // namespace engine
