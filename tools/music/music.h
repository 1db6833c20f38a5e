#pragma once
#include <string>

namespace gen {
// Writes "hudba.xm" into dir; prints what went wrong and returns false on failure.
bool writeMusic(const std::string& dir);
}  // namespace gen
