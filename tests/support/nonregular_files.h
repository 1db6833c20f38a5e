#pragma once
// Files that a loader must refuse without opening them for reading, made in place of a data
// file: a reader that opens one blocks for ever (a FIFO without a writer) or reads without end.
#include <span>
#include <string>

namespace fixtures {

struct SpecialFile {
    const char* name;
    bool (*make)(const std::string& path);
    const char* described;  // how the refusal names it
};

std::span<const SpecialFile> specialFiles();

}  // namespace fixtures
