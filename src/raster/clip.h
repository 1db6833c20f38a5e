#pragma once
// Cutting a polygon, in camera space, against one plane of the view volume.
#include <cstdint>

namespace raster {

// One corner of a clip polygon: nine 32-bit words, copied as a whole.
struct ClipVertex {
    float x, y, z;   // camera space (x and y already times the lens factors)
    float r, g, b;   // light received
    float u, v;      // texture coordinates (0 for untextured meshes)
    uint32_t flags;  // model::outcode, as a vertex's clipFlags
};

// Room of each clip polygon. A triangle cut by all six planes has at most 9 corners.
constexpr int kMaxClipVertices = 20;

// OR of the outcodes of the polygon being drawn; every clipPolygon call replaces it with the OR
// over its own output.
extern uint32_t clipUnion;

// Keeps the part of the polygon (count corners of input) inside the plane of one outcode bit
// (CLIP_RIGHT ... CLIP_FAR) and writes it to output, returning its corner count. Inside and
// outside are read from the stored flags alone. Never writes more than kMaxClipVertices.
int clipPolygon(uint32_t plane, int count, const ClipVertex* input, ClipVertex* output);

}  // namespace raster
