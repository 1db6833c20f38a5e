/*
 * Builds meshes out of triangles. addVertex and addTriangle append to a MeshBuilder's parallel
 * point and uv lists, addQuad and addGrid are built from them, and addMaterial appends a material
 * and returns its index. finishMesh then walks the builder's faces in order and copies them into
 * one or more MeshDefs, renumbering the vertices within each so that no part exceeds 65535 points
 * or faces.
 */
#include "content/models/model.h"

#include <unordered_map>

namespace gen::models {

int addMaterial(Model& model, const MaterialDef& material) {
    model.materials.push_back(material);
    return static_cast<int>(model.materials.size()) - 1;
}

// Points and uv grow together, so the returned index is valid in both.
uint32_t addVertex(MeshBuilder& mesh, V3 p, Uv uv) {
    mesh.points.push_back(p);
    mesh.uv.push_back(uv);
    return static_cast<uint32_t>(mesh.points.size() - 1);
}

void addTriangle(MeshBuilder& mesh, uint32_t a, uint32_t b, uint32_t c, int material) {
    mesh.faces.push_back({a, b, c, material});
}

void addQuad(MeshBuilder& mesh, uint32_t p00, uint32_t p10, uint32_t p11, uint32_t p01,
             int material) {
    addTriangle(mesh, p00, p10, p11, material);
    addTriangle(mesh, p00, p11, p01, material);
}

void addGrid(MeshBuilder& mesh, V3 origin, V3 u, V3 v, int nu, int nv, int material,
             const GridMapping& mapping) {
    // Grid indices are offset by the points already present, so several grids can share one
    // builder.
    const uint32_t first = static_cast<uint32_t>(mesh.points.size());
    for (int j = 0; j <= nv; ++j) {
        const double fv = static_cast<double>(j) / nv;
        for (int i = 0; i <= nu; ++i) {
            const double fu = static_cast<double>(i) / nu;
            const Uv uv{mapping.origin.s + mapping.alongU.s * fu + mapping.alongV.s * fv,
                        mapping.origin.t + mapping.alongU.t * fu + mapping.alongV.t * fv};
            addVertex(mesh, origin + u * fu + v * fv, uv);
        }
    }
    // Each row holds nu + 1 points; for nu = 2, the quad at i = 1, j = 0 uses first+1, first+2,
    // first+5 and first+4.
    const uint32_t row = static_cast<uint32_t>(nu + 1);
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const uint32_t p00 = first + j * row + i;
            addQuad(mesh, p00, p00 + 1, p00 + row + 1, p00 + row, material);
        }
    }
}

int finishMesh(Model& model, const std::string& name, const MeshBuilder& mesh) {
    constexpr size_t kLimit = 65535;
    int added = 0;
    size_t next = 0;
    while (next < mesh.faces.size()) {
        MeshDef part;
        part.name = added == 0 ? name : name + std::to_string(added + 1);
        // This map is fresh for each part, so a vertex shared across a split is copied into both
        // parts.
        std::unordered_map<uint32_t, uint32_t> remap;
        while (next < mesh.faces.size() && part.faces.size() < kLimit) {
            const Triangle& f = mesh.faces[next];
            size_t fresh = 0;
            for (uint32_t index : {f.a, f.b, f.c}) fresh += remap.count(index) == 0 ? 1 : 0;
            // The triangle is checked before any of its points are added, so a part never
            // overflows; the triangle then opens the next part.
            if (part.points.size() + fresh > kLimit) break;
            Triangle out = f;
            for (uint32_t* index : {&out.a, &out.b, &out.c}) {
                auto [it, inserted] =
                    remap.try_emplace(*index, static_cast<uint32_t>(part.points.size()));
                if (inserted) {
                    part.points.push_back(mesh.points[*index]);
                    // Mapping coordinates are copied only for mapped builders, so an unmapped part
                    // keeps an empty uv list.
                    if (mesh.mapped) part.uv.push_back(mesh.uv[*index]);
                }
                *index = it->second;
            }
            part.faces.push_back(out);
            ++next;
        }
        model.meshes.push_back(std::move(part));
        ++added;
    }
    return added;
}

}  // namespace gen::models
