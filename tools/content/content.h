#pragma once
#include <string>

namespace gen {
// Writes every picture, mesh, texture and track of the show into dir; prints what went wrong
// and returns false on failure.
bool writeContent(const std::string& dir);

// The two halves of the content: the pictures that the program loads at start-up, and the 3D
// scenes' meshes, textures and tracks.
bool writePictures(const std::string& dir);
bool writeModels(const std::string& dir);
}  // namespace gen
