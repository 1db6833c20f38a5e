#pragma once
// The vertex transform of transformScene in its forms: a plain scalar one, the reference, and
// one for processors with AVX2 that takes four vertices at a time in double lanes. Every lane
// goes through the scalar form's operations in the same order (a multiply, then an add: never
// fused), so the forms leave the same bits. Internal to the engine.
#include <cstddef>

#include "base/vector_forms.h"
#include "model/scene.h"
#include "model/view.h"

namespace engine {

// The view's numbers as the transform reads them, widened once per frame.
struct TransformFrame {
    double ex, ey, ez;              // the eye
    double xx, xy, xz;              // axisX (times the lens factor)
    double yx, yy, yz;              // axisY (times the lens factor)
    double zx, zy, zz;              // axisZ
    float centreX, centreY;         // the screen's centre, pixels
    double scaleX, scaleY;          // the centre less one: the projection's scale
};

TransformFrame transformFrameOf(const model::View& view);

// Camera position, outcode and screen position of `count` vertices.
namespace scalar {
void transformVertices(const TransformFrame& frame, model::Vertex* vertices, size_t count);
}
namespace avx2 {
void transformVertices(const TransformFrame& frame, model::Vertex* vertices, size_t count);
}

using TransformVertices = void (*)(const TransformFrame&, model::Vertex*, size_t);
// The form this processor runs best.
TransformVertices chooseTransform();

}  // namespace engine
