#pragma once
// The working form of a 3D scene before it is written as a 3D Studio file: materials, triangle
// meshes with mapping coordinates, omni lights. Geometry is built in double precision and
// rounded to floats only when written.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/colour.h"

namespace gen::models {

struct V3 {
    double x, y, z;
};

inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator-(V3 a) {
    return {-a.x, -a.y, -a.z};
}
inline V3 operator*(V3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline V3 operator*(double s, V3 a) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(V3 a) {
    return std::sqrt(dot(a, a));
}
inline V3 normalised(V3 a) {
    const double l = length(a);
    return l > 0.0 ? a * (1.0 / l) : V3{0, 0, 0};
}
inline V3 lerp(V3 a, V3 b, double t) {
    return a + (b - a) * t;
}

// Texture position in texture widths: s runs along the picture's rows, t down its columns
// (t = 0 is the top row). The writer turns t into 3D Studio's upward v.
struct Uv {
    double s, t;
};

struct Triangle {
    uint32_t a, b, c;  // seen from the front, (b - a) x (c - a) points to the viewer
    int material;      // index into Model::materials, -1 for none
};

struct MeshDef {
    std::string name;
    std::vector<V3> points;
    std::vector<Uv> uv;  // empty, or one per point
    std::vector<Triangle> faces;
};

struct MaterialDef {
    std::string name;
    uint32_t diffuse = 0xFFFFFF;  // 0xRRGGBB
    std::string texture;          // file name, empty for none
    uint16_t transparency = 0;    // 0 opaque, 50 added or averaged, 100 colour-keyed
};

struct LightDef {
    std::string name;
    V3 position;
    Rgb colour;  // 1.0 is full
    bool off = false;
};

struct Model {
    std::vector<MaterialDef> materials;
    std::vector<MeshDef> meshes;
    std::vector<LightDef> lights;
};

int addMaterial(Model& model, const MaterialDef& material);

// Collects triangles with their own vertices; finish() hands them to the model as one or more
// meshes, split where a mesh would outgrow 16-bit vertex or face counts.
struct MeshBuilder {
    std::vector<V3> points;
    std::vector<Uv> uv;
    std::vector<Triangle> faces;
    bool mapped = false;
};

uint32_t addVertex(MeshBuilder& mesh, V3 p, Uv uv = {0, 0});
void addTriangle(MeshBuilder& mesh, uint32_t a, uint32_t b, uint32_t c, int material);
// Two triangles; the front is the side from which p00, p10, p11, p01 run counter-clockwise.
void addQuad(MeshBuilder& mesh, uint32_t p00, uint32_t p10, uint32_t p11, uint32_t p01,
             int material);

// A flat grid of nu x nv quads spanning origin .. origin + u + v, front towards u x v. The
// texture position of a point is mapping(origin-relative fractions fu, fv) in texture widths.
struct GridMapping {
    Uv origin{0, 0};
    Uv alongU{1, 0};  // texture change over the whole u side
    Uv alongV{0, 1};  // over the whole v side
};
void addGrid(MeshBuilder& mesh, V3 origin, V3 u, V3 v, int nu, int nv, int material,
             const GridMapping& mapping = {});

// The builder's triangles as meshes named name, name2, name3, ... (at most 65535 vertices and
// faces each). Returns the number of meshes added.
int finishMesh(Model& model, const std::string& name, const MeshBuilder& mesh);

}  // namespace gen::models
