#include "engine/lighting.h"

#include <algorithm>
#include <cmath>

namespace engine {

using model::Face;
using model::Light;
using model::Mesh;
using model::MESH_KIND_MASK;
using model::MESH_TRIANGLES;
using model::Scene;
using model::Vec3;
using model::Vertex;

namespace {

bool isTriangleMesh(const Mesh& mesh) {
    return (mesh.flags & MESH_KIND_MASK) == MESH_TRIANGLES;
}

// The meshes in use, as far as their slots exist.
size_t meshesInUse(const Scene& scene) {
    return std::min<size_t>(scene.meshCount, scene.meshes.size());
}

size_t facesOf(const Mesh& mesh) {
    return std::min<size_t>(mesh.faceCount, mesh.faces.size());
}

size_t verticesOf(const Mesh& mesh) {
    return std::min<size_t>(mesh.vertexCount, mesh.vertices.size());
}

// A face naming a vertex the mesh does not have is left out of every computation rather than
// read outside the vertex array.
bool indicesValid(const Face& face, size_t vertexCount) {
    return face.a < vertexCount && face.b < vertexCount && face.c < vertexCount;
}

constexpr Vec3 kNoDirection = {1.0f, 0.0f, 0.0f};

// Calls each(face, a, b, c) with the corner positions of every face of every triangle mesh, and
// broken(face) for a face naming a vertex its mesh does not have.
template <typename Each, typename Broken>
void forEachFace(Scene& scene, Each&& each, Broken&& broken) {
    for (size_t m = 0; m < meshesInUse(scene); ++m) {
        Mesh& mesh = scene.meshes[m];
        if (!isTriangleMesh(mesh)) continue;
        const Vertex* vertices = mesh.vertices.data();
        const size_t vertexCount = verticesOf(mesh);
        const size_t faceCount = facesOf(mesh);
        for (size_t i = 0; i < faceCount; ++i) {
            Face& face = mesh.faces[i];
            if (!indicesValid(face, vertexCount)) {
                broken(face);
                continue;
            }
            each(face, vertices[face.a].position, vertices[face.b].position,
                 vertices[face.c].position);
        }
    }
}

}  // namespace

void computeFaceNormals(Scene& scene) {
    forEachFace(
        scene,
        [](Face& face, const Vec3& a, const Vec3& b, const Vec3& c) {
            const double abx = double(b.x) - a.x, aby = double(b.y) - a.y, abz = double(b.z) - a.z;
            const double acx = double(c.x) - a.x, acy = double(c.y) - a.y, acz = double(c.z) - a.z;
            const float nx = static_cast<float>(aby * acz - abz * acy);
            const double ny = abz * acx - abx * acz;
            const double nz = abx * acy - aby * acx;
            const float length = static_cast<float>(std::sqrt(double(nx) * nx + ny * ny + nz * nz));
            // A face with no area has no direction; an infinite length means corners too far
            // apart for a float, whose quotient would not be a unit vector either.
            if (length > 0.0f && std::isfinite(length)) {
                face.normal = {static_cast<float>(nx / double(length)),
                               static_cast<float>(ny / length), static_cast<float>(nz / length)};
            } else {
                face.normal = kNoDirection;
            }
        },
        [](Face& face) { face.normal = kNoDirection; });
}

void computeVertexNormals(Scene& scene) {
    for (size_t m = 0; m < meshesInUse(scene); ++m) {
        Mesh& mesh = scene.meshes[m];
        if (!isTriangleMesh(mesh)) continue;
        Vertex* vertices = mesh.vertices.data();
        const size_t vertexCount = verticesOf(mesh);
        const size_t faceCount = facesOf(mesh);
        for (size_t v = 0; v < vertexCount; ++v) vertices[v].normal = {0.0f, 0.0f, 0.0f};
        for (size_t i = 0; i < faceCount; ++i) {
            const Face& face = mesh.faces[i];
            if (!indicesValid(face, vertexCount)) continue;
            // Plain sum: no weighting by area or angle, and a vertex named twice by one face
            // takes that face's normal twice. Each sum is a float store.
            for (uint16_t index : {face.a, face.b, face.c}) {
                Vec3& n = vertices[index].normal;
                n = {n.x + face.normal.x, n.y + face.normal.y, n.z + face.normal.z};
            }
        }
        for (size_t v = 0; v < vertexCount; ++v) {
            Vec3& n = vertices[v].normal;
            const double x = n.x, y = n.y, z = n.z;
            const float length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
            // Normals that (nearly) cancel, and vertices of no face, get a fixed direction
            // instead of an amplified rounding error.
            if (length > 0.01f && std::isfinite(length)) {
                const double inverse = 1.0 / length;
                n = {static_cast<float>(x * inverse), static_cast<float>(y * inverse),
                     static_cast<float>(z * inverse)};
            } else {
                n = kNoDirection;
            }
        }
    }
}

void computeFaceCentres(Scene& scene) {
    forEachFace(
        scene,
        [](Face& face, const Vec3& a, const Vec3& b, const Vec3& c) {
            face.centre = {static_cast<float>((double(a.x) + b.x + c.x) / 3.0),
                           static_cast<float>((double(a.y) + b.y + c.y) / 3.0),
                           static_cast<float>((double(a.z) + b.z + c.z) / 3.0)};
        },
        [](Face& face) {
            face.centre = {0.0f, 0.0f, 0.0f};
        });
}

void accumulateVertexLight(const Scene& scene, Vertex& vertex) {
    const double px = vertex.position.x, py = vertex.position.y, pz = vertex.position.z;
    const double nx = vertex.normal.x, ny = vertex.normal.y, nz = vertex.normal.z;
    const double scale = scene.lightScale;
    const Light* light = scene.lights.data();
    const size_t count = std::min<size_t>(scene.lightCount, scene.lights.size());
    double r = 0.0, g = 0.0, b = 0.0;
    for (size_t i = 0; i < count; ++i, ++light) {
        const double lx = light->position.x - px;
        const double ly = light->position.y - py;
        const double lz = light->position.z - pz;
        // The reciprocal distance is positive, so the cosine has the sign of this dot product:
        // a light behind the surface or in its plane adds nothing, and costs no square root.
        const double dot = lx * nx + ly * ny + lz * nz;
        if (!(dot > 0.0)) continue;
        const double distance = std::sqrt(lx * lx + ly * ly + lz * lz);
        // A light on the vertex itself (distance 0, or too small for a float reciprocal) has
        // no direction to shine from: it adds nothing rather than an infinity.
        if (!(distance > 0.0)) continue;
        const float inverse = static_cast<float>(1.0 / distance);
        if (!std::isfinite(inverse)) continue;
        const double cosine = dot * inverse;
        if (cosine > 0.0) {
            const double k = inverse * scale;
            const double w = k * k * cosine;
            r += light->colour.x * w;
            g += light->colour.y * w;
            b += light->colour.z * w;
        }
    }
    vertex.light = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)};
}

}  // namespace engine
