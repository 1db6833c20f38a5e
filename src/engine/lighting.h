#pragma once
// Face and vertex normals, face centres, and the light reaching a vertex.
#include "engine/scene.h"

namespace engine {

void computeFaceNormals(Scene& scene);
void computeVertexNormals(Scene& scene);
void computeFaceCentres(Scene& scene);
void accumulateVertexLight(const Scene& scene, Vertex& vertex);

}  // namespace engine
