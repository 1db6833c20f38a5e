#pragma once
#include <string>

namespace gen {
// Writes every picture, mesh, texture and track of the show into dir; prints what went wrong
// and returns false on failure.
bool writeContent(const std::string& dir);
}  // namespace gen
