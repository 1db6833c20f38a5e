#pragma once
// 3D Studio mesh files. The chunk tree is the one modelling programs write (main 0x4D4D with a
// version, editor 0x3D3D with a mesh version, materials, master scale, then the named objects),
// so that other 3DS readers open the files too; the show reads materials (name, diffuse colour,
// transparency, texture map), meshes (points, faces with material groups, mapping coordinates)
// and omni lights from it.
#include <cstdint>
#include <string>
#include <vector>

#include "content/models/model.h"

namespace gen::models {

// The file's bytes. Fails (empty result, with a message naming `what`) when the model breaks a
// limit of the format: more than 65535 points or faces in a mesh, a face naming a missing
// point or material, an object name longer than 10 characters, a material name longer than 16,
// a map file name not in 8.3 form, an empty name or one holding a zero byte.
std::vector<uint8_t> build3ds(const Model& model, const std::string& what);

bool write3ds(const std::string& path, const Model& model);

}  // namespace gen::models
