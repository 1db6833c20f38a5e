#include "engine/camera.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "base/fixed.h"
#include "engine/transform.h"

// Arithmetic between stored floats is carried in double; results are rounded back to float
// where a value is stored, and at the roundings the camera model names (lengths, sines, cosines).

namespace engine {

using model::CAMERA_MATRIX;
using model::CAMERA_TARGET;
using model::Cell;
using model::kMaxViewRows;
using model::Mesh;
using model::Scene;
using model::Vec3;
using model::Vertex;
using model::View;

namespace {

// Every cell buffer ever handed out. The scenes keep their Views (and copies of them) until the
// program ends, so the buffers are never freed one by one; the registry frees them all at exit.
std::vector<std::unique_ptr<Cell[]>>& cellRegistry() {
    static std::vector<std::unique_ptr<Cell[]>> buffers;
    return buffers;
}

struct Axes {
    Vec3 x, y, z;
};

bool finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const Axes& a) {
    return finite(a.x) && finite(a.y) && finite(a.z);
}

float lengthOf(const Vec3& v) {
    const double x = v.x, y = v.y, z = v.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

// Divides v by its float length. Fails, leaving v alone, when there is no direction to keep:
// a length of 0, or one that is infinite or not a number.
bool normalise(Vec3& v) {
    const float length = lengthOf(v);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    v = {static_cast<float>(double(v.x) / length), static_cast<float>(double(v.y) / length),
         static_cast<float>(double(v.z) / length)};
    return true;
}

Vec3 scaled(const Vec3& v, float k) {
    return {static_cast<float>(double(v.x) * k), static_cast<float>(double(v.y) * k),
            static_cast<float>(double(v.z) * k)};
}

float lensFactor(float angle) {
    const double half = double(angle) / 2.0;
    const double sine = std::sin(half);
    // An angle of 0 sees nothing: an infinite factor, which updateCamera refuses.
    if (sine == 0.0) return HUGE_VALF;
    return static_cast<float>(std::cos(half) / sine);
}

// The two picture axes of a view direction d, before normalising: the part of world +z
// perpendicular to d, and the horizontal perpendicular.
void pictureAxes(const Vec3& d, Vec3& up, Vec3& side) {
    const double dx = d.x, dy = d.y, dz = d.z;
    up = {static_cast<float>(-dx * dz), static_cast<float>(-dy * dz),
          static_cast<float>(dx * dx + dy * dy)};
    side = {d.y, -d.x, 0.0f};
}

bool targetAxes(const View& view, Axes& out) {
    Vec3 d = {static_cast<float>(double(view.target.x) - view.eye.x),
              static_cast<float>(double(view.target.y) - view.eye.y),
              static_cast<float>(double(view.target.z) - view.eye.z)};
    Vec3 x, y;
    pictureAxes(d, x, y);
    Vec3 z = d;
    // Eye on the target: no direction to look in, so the caller keeps the previous axes.
    if (!normalise(z)) return false;
    if (!normalise(x) || !normalise(y)) {
        // Looking (almost) straight along world z, the up reference vanishes. First try the
        // unit direction, which does not underflow as tiny components of d can; if the picture
        // axes still vanish, the direction is world z itself and we take the basis that a
        // direction leaning towards +x approaches in the limit, so the picture does not jump.
        pictureAxes(z, x, y);
        if (!normalise(x) || !normalise(y)) {
            x = {z.z >= 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f};
            y = {0.0f, -1.0f, 0.0f};
        }
    }
    const double s = static_cast<float>(std::sin(double(view.roll)));
    const double c = static_cast<float>(std::cos(double(view.roll)));
    out.x = {static_cast<float>(s * y.x + c * x.x), static_cast<float>(s * y.y + c * x.y),
             static_cast<float>(s * y.z + c * x.z)};
    out.y = {static_cast<float>(c * y.x - s * x.x), static_cast<float>(c * y.y - s * x.y),
             static_cast<float>(c * y.z - s * x.z)};
    out.z = z;
    return true;
}

// Rotates one axis by the three offset angles: pitch about x, then yaw about y, then roll
// about z. sin/cos pairs are the 32-bit roundings.
Vec3 offsetAxis(const Vec3& a, double sp, double cp, double sw, double cw, double sr, double cr) {
    const double x = a.x, y = a.y, z = a.z;
    const double y1 = y * cp + z * sp;
    const double z1 = z * cp - y * sp;
    const double x2 = x * cw - z1 * sw;
    const double z2 = z1 * cw + x * sw;
    const double x3 = x2 * cr + y1 * sr;
    const double y3 = y1 * cr - x2 * sr;
    return {static_cast<float>(x3), static_cast<float>(y3), static_cast<float>(z2)};
}

Vec3 combine(const Vec3& a, const Vec3 t[3]) {
    const double a0 = a.x, a1 = a.y, a2 = a.z;
    return {static_cast<float>(a0 * t[0].x + a1 * t[1].x + a2 * t[2].x),
            static_cast<float>(a0 * t[0].y + a1 * t[1].y + a2 * t[2].y),
            static_cast<float>(a0 * t[0].z + a1 * t[1].z + a2 * t[2].z)};
}

bool matrixAxes(const View& view, Axes& out, Vec3 rows[3]) {
    for (int r = 0; r < 3; ++r) {
        rows[r] = {view.trackMatrix[3 * r], view.trackMatrix[3 * r + 1],
                   view.trackMatrix[3 * r + 2]};
        // A row of length 0 gives no orientation at all: keep the previous axes.
        if (!normalise(rows[r])) return false;
    }
    const double sp = static_cast<float>(std::sin(double(view.offsetPitch)));
    const double cp = static_cast<float>(std::cos(double(view.offsetPitch)));
    const double sw = static_cast<float>(std::sin(double(view.offsetYaw)));
    const double cw = static_cast<float>(std::cos(double(view.offsetYaw)));
    const double sr = static_cast<float>(std::sin(double(view.offsetRoll)));
    const double cr = static_cast<float>(std::cos(double(view.offsetRoll)));
    const Vec3 x = offsetAxis({1, 0, 0}, sp, cp, sw, cw, sr, cr);
    const Vec3 y = offsetAxis({0, 1, 0}, sp, cp, sw, cw, sr, cr);
    const Vec3 z = offsetAxis({0, 0, 1}, sp, cp, sw, cw, sr, cr);
    out.x = combine(x, rows);
    out.y = combine(y, rows);
    out.z = combine(z, rows);
    return true;
}

// A vertex's screen coordinate when the depth is below the near plane: nothing reads it, but
// it must stay an ordinary number so that no later conversion meets an infinity.
float saturated(double v, float centre) {
    if (std::isnan(v)) return centre;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

}  // namespace

void initView(View& view, int32_t kind, int32_t width, int32_t height) {
    view.cameraKind = kind;
    // Until the first updateCamera, the view looks along world +z with a lens factor of 1,
    // so a scene that reads the axes before its first frame reads numbers, not garbage.
    view.eye = {0, 0, 0};
    view.target = {0, 0, 1};
    view.axisX = {1, 0, 0};
    view.axisY = {0, 1, 0};
    view.axisZ = {0, 0, 1};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(view.trackMatrix, identity, sizeof identity);
    view.offsetYaw = view.offsetPitch = view.offsetRoll = 0.0f;
    view.fovX = view.fovY = static_cast<float>(std::numbers::pi / 2.0);
    view.roll = static_cast<float>(std::numbers::pi / 2.0);

    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (height > kMaxViewRows) {
        std::fprintf(stderr, "lockstep: a view of %d rows is cut to %d\n", height, kMaxViewRows);
        height = kMaxViewRows;
    }
    Cell* cells = nullptr;
    const size_t count = size_t(width) * size_t(height);
    if (count > 0) {
        std::unique_ptr<Cell[]> buffer(new (std::nothrow) Cell[count]);
        if (buffer) {
            cells = buffer.get();
            cellRegistry().push_back(std::move(buffer));
        } else {
            std::fprintf(stderr, "lockstep: no memory for a %d x %d view\n", width, height);
            width = height = 0;
        }
    }
    view.width = width;
    view.height = height;
    view.centreX = static_cast<float>(width >> 1);
    view.centreY = static_cast<float>(height >> 1);
    view.cells = cells;
    for (int32_t y = 0; y < kMaxViewRows; ++y)
        view.rows[y] = y < height ? cells + size_t(width) * size_t(y) : nullptr;
    clearCells(view);
}

void clearCells(View& view) {
    if (view.cells == nullptr) return;
    std::memset(static_cast<void*>(view.cells), 0,
                size_t(view.width) * size_t(view.height) * sizeof(Cell));
}

void updateCamera(View& view) {
    Axes axes;
    Vec3 rows[3];
    bool built = false;
    if (view.cameraKind == CAMERA_TARGET) {
        built = targetAxes(view, axes);
    } else if (view.cameraKind == CAMERA_MATRIX) {
        built = matrixAxes(view, axes, rows);
    }
    // Any other kind has no camera of its own; its axes stay as they are, lens factors
    // included, so that they do not grow by the lens factor every frame.
    if (!built) return;

    const Axes oriented = axes;
    axes.x = scaled(axes.x, lensFactor(view.fovX));
    axes.y = scaled(axes.y, lensFactor(view.fovY));
    // A field of view of 0, or an angle that is not a number, has no lens factor: the view
    // keeps its last good axes rather than carry infinities into every vertex.
    if (!finite(axes)) return;

    view.axisX = axes.x;
    view.axisY = axes.y;
    view.axisZ = axes.z;
    if (view.cameraKind == CAMERA_MATRIX) {
        const Vec3 out[3] = {oriented.x, oriented.y, oriented.z};
        for (int r = 0; r < 3; ++r) {
            view.trackMatrix[3 * r] = out[r].x;
            view.trackMatrix[3 * r + 1] = out[r].y;
            view.trackMatrix[3 * r + 2] = out[r].z;
        }
    }
}

TransformFrame transformFrameOf(const View& view) {
    TransformFrame f;
    f.ex = view.eye.x, f.ey = view.eye.y, f.ez = view.eye.z;
    f.xx = view.axisX.x, f.xy = view.axisX.y, f.xz = view.axisX.z;
    f.yx = view.axisY.x, f.yy = view.axisY.y, f.yz = view.axisY.z;
    f.zx = view.axisZ.x, f.zy = view.axisZ.y, f.zz = view.axisZ.z;
    f.centreX = view.centreX, f.centreY = view.centreY;
    f.scaleX = double(f.centreX) - 1.0, f.scaleY = double(f.centreY) - 1.0;
    return f;
}

namespace scalar {

void transformVertices(const TransformFrame& frame, Vertex* vertex, size_t count) {
    const double ex = frame.ex, ey = frame.ey, ez = frame.ez;
    const double xx = frame.xx, xy = frame.xy, xz = frame.xz;
    const double yx = frame.yx, yy = frame.yy, yz = frame.yz;
    const double zx = frame.zx, zy = frame.zy, zz = frame.zz;
    const float centreX = frame.centreX, centreY = frame.centreY;
    const double scaleX = frame.scaleX, scaleY = frame.scaleY;
    for (size_t i = 0; i < count; ++i, ++vertex) {
        const double dx = vertex->position.x - ex;
        const double dy = vertex->position.y - ey;
        const double dz = vertex->position.z - ez;
        const float x = static_cast<float>(dx * xx + dy * xy + dz * xz);
        const float y = static_cast<float>(dx * yx + dy * yy + dz * yz);
        const float z = static_cast<float>(dx * zx + dy * zy + dz * zz);
        vertex->camera = {x, y, z};

        vertex->clipFlags = model::outcode(x, y, z);

        if (z >= base::kNearPlane) {
            const double q = 1.0 / z;
            vertex->screenX = static_cast<float>(centreX + x * q * scaleX);
            vertex->screenY = static_cast<float>(centreY + y * q * scaleY);
        } else if (z == 0.0f) {
            // In the eye's own plane every direction projects to infinity; the centre is
            // as good a stand-in as any, since a vertex with CLIP_NEAR is never projected.
            vertex->screenX = centreX;
            vertex->screenY = centreY;
        } else {
            const double q = 1.0 / z;
            vertex->screenX = saturated(centreX + x * q * scaleX, centreX);
            vertex->screenY = saturated(centreY + y * q * scaleY, centreY);
        }
    }
}

}  // namespace scalar

TransformVertices chooseTransform() {
    return base::chooseForm<TransformVertices>(scalar::transformVertices, nullptr,
                                               LOCKSTEP_AVX2_FORM(avx2::transformVertices));
}

void transformScene(Scene& scene, const View& view) {
    static const TransformVertices form = chooseTransform();
    const TransformFrame frame = transformFrameOf(view);
    const size_t meshCount = std::min<size_t>(scene.meshCount, scene.meshes.size());
    for (size_t m = 0; m < meshCount; ++m) {
        Mesh& mesh = scene.meshes[m];
        form(frame, mesh.vertices.data(), std::min<size_t>(mesh.vertexCount, mesh.vertices.size()));
    }
}

void presentView(View& view, uint32_t* pixels) {
    Cell* cell = view.cells;
    if (cell == nullptr) return;
    const size_t count = size_t(view.width) * size_t(view.height);
    if (pixels == nullptr) {
        clearCells(view);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        pixels[i] = cell[i].colour;
        cell[i] = Cell{0, 0};
    }
}

void destroyView(View& view) {
    // The cells may still be shown through a copy of this View (a scene's first frame kept for
    // a later one), so the buffer stays with the registry until the program ends.
    (void)view;
}

}  // namespace engine
