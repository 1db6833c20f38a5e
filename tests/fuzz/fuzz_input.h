#pragma once
// The loaders read files by name: each fuzz input is written to a file of this process first.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// Writes the bytes to a file with the given extension in a directory private to this process
// (removed at exit) and returns its path.
const std::string& writeInput(const uint8_t* data, size_t size, const char* extension);

}  // namespace fuzzing
