#pragma once
// 3D Studio mesh files: materials, triangle meshes with mapping coordinates, omni lights.
namespace model {
struct Scene;
}

namespace assets {

// 0 on success, 1 when the file cannot be opened, 2 when it is not a 3DS mesh (or is damaged:
// the scene is then left exactly as it was and one message names the file and the fault).
int load3ds(model::Scene& scene, const char* fileName);

}  // namespace assets
