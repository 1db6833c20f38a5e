#pragma once
// The camera and view transform: the View's camera axes, every vertex's camera position,
// outcode and screen position, and the View's cells copied to the frame.
#include <cstdint>

#include "model/scene.h"
#include "model/view.h"

namespace engine {

// Allocates width x height empty cells (kept until the program ends) and fills rows. The camera
// starts as a unit basis looking along world +z with 90-degree fields of view, so axes read
// before the first updateCamera are defined. A size below 1 gives a view without cells, which
// every operation accepts; more than kMaxViewRows rows are cut to kMaxViewRows.
void initView(model::View& view, int32_t kind, int32_t width, int32_t height);
void clearCells(model::View& view);
// Builds axisX, axisY and axisZ from the camera fields. When the camera has no orientation (eye
// on the target, a matrix row of length 0, a field of view of 0, a value that is not a number)
// the view keeps its previous axes. A target camera looking straight along world z gets the
// picture that a direction leaning slightly towards +x approaches. Kinds other than
// CAMERA_TARGET and CAMERA_MATRIX leave the axes alone.
void updateCamera(model::View& view);
// Camera position, clip flags and screen position of every vertex of every mesh. A camera
// coordinate that is not a number sets every flag; a vertex in front of the near plane gets a
// finite screen position (the centre at depth 0), which nothing should read.
void transformScene(model::Scene& scene, const model::View& view);
// Copies every cell's colour to pixels (height rows of width pixels) and empties the cell.
void presentView(model::View& view, uint32_t* pixels);
// The scenes' "destroy the View": the cells stay allocated until the program ends.
void destroyView(model::View& view);

}  // namespace engine
