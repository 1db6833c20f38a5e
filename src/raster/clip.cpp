// Sutherland-Hodgman against one plane of the view volume at a time.
#include "raster/clip.h"

#include "base/fixed.h"
#include "model/scene.h"

namespace raster {

uint32_t clipUnion = 0;

namespace {

// Parameter of the plane crossing on the edge from s toward r, whichever of the two is inside.
double crossing(uint32_t plane, const ClipVertex& s, const ClipVertex& r) {
    const double sx = s.x, sy = s.y, sz = s.z;
    const double rx = r.x, ry = r.y, rz = r.z;
    switch (plane) {
        case model::CLIP_RIGHT:
            return (sx - sz) / ((sx - sz) - (rx - rz));
        case model::CLIP_LEFT:
            return -(sx + sz) / ((rx + rz) - (sx + sz));
        case model::CLIP_BOTTOM:
            return (sy - sz) / ((sy - sz) - (ry - rz));
        case model::CLIP_TOP:
            return -(sy + sz) / ((ry + rz) - (sy + sz));
        case model::CLIP_NEAR:
            return (static_cast<double>(base::kNearPlane) - sz) / (rz - sz);
        default:
            return (static_cast<double>(base::kFarPlane) - sz) / (rz - sz);
    }
}

inline float lerp(float s, float r, double t) {
    return static_cast<float>(s + t * (static_cast<double>(r) - s));
}

ClipVertex intersect(uint32_t plane, const ClipVertex& s, const ClipVertex& r) {
    const double t = crossing(plane, s, r);
    ClipVertex i;
    i.x = lerp(s.x, r.x, t);
    i.y = lerp(s.y, r.y, t);
    i.z = lerp(s.z, r.z, t);
    i.r = lerp(s.r, r.r, t);
    i.g = lerp(s.g, r.g, t);
    i.b = lerp(s.b, r.b, t);
    i.u = lerp(s.u, r.u, t);
    i.v = lerp(s.v, r.v, t);
    // Rounding may leave the crossing a hair outside the plane just cut; nothing re-cuts it,
    // and its projection stays within a fraction of a pixel of the edge.
    i.flags = model::outcode(i.x, i.y, i.z);
    return i;
}

}  // namespace

int clipPolygon(uint32_t plane, int count, const ClipVertex* input, ClipVertex* output) {
    clipUnion = 0;
    if (count <= 0) return 0;
    if (count > kMaxClipVertices) count = kMaxClipVertices;
    int n = 0;
    auto emit = [&](const ClipVertex& v) {
        if (n == kMaxClipVertices) return;
        output[n++] = v;
        clipUnion |= v.flags;
    };
    const ClipVertex* s = &input[count - 1];
    for (int k = 0; k < count; ++k) {
        const ClipVertex* r = &input[k];
        const bool rInside = (r->flags & plane) == 0;
        const bool sInside = (s->flags & plane) == 0;
        if (rInside != sInside) emit(intersect(plane, *s, *r));
        if (rInside) emit(*r);
        s = r;
    }
    return n;
}

}  // namespace raster
