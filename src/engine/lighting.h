#pragma once
// Face and vertex normals, face centres, and the light reaching a vertex.
#include "model/scene.h"

namespace engine {

// The three visit MESH_TRIANGLES meshes only. A face without area gets the normal (1, 0, 0), as
// does a vertex whose face normals cancel or that no face names; a face naming a vertex beyond
// the mesh's vertices is left out (normal (1, 0, 0), centre at the origin).
void computeFaceNormals(model::Scene& scene);
// Needs the face normals first.
void computeVertexNormals(model::Scene& scene);
void computeFaceCentres(model::Scene& scene);
// Overwrites vertex.light with colour x cos x (lightScale / distance)^2 summed over every light,
// enabled or not. A light on the vertex itself adds nothing.
void accumulateVertexLight(const model::Scene& scene, model::Vertex& vertex);

}  // namespace engine
