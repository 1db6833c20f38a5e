/*
 * Writes each fuzz input to a file named input.<extension> inside a directory that mkdtemp creates
 * on the first call and an atexit handler removes. The path strings live in a static map keyed by
 * extension, so each extension keeps one file that every later input overwrites.
 */
#include "fuzz/fuzz_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace fuzzing {

namespace {

std::string& directory() {
    static std::string path;
    return path;
}

void removeDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(directory(), ignored);
}

}  // namespace

const std::string& writeInput(const uint8_t* data, size_t size, const char* extension) {
    // The directory name is kept in a function-local static so removeDirectory can still find it
    // at exit.
    if (directory().empty()) {
        // Memory-backed when the machine has it: every execution writes a file.
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/lockstep-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        directory() = pattern;
        std::atexit(removeDirectory);
    }
    static std::map<std::string, std::string> paths;
    // Map elements never move when others are inserted, so a reference returned for "png" stays
    // valid after a first call for "bmp".
    std::string& path = paths[extension];
    if (path.empty()) path = directory() + "/input." + extension;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size)) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(file);
    return path;
}

}  // namespace fuzzing
