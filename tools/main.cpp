// lockstep-gen <dir>: writes every data file of the show into <dir>, the same bytes every run.
#include <cstdio>
#include <filesystem>
#include <string>

#include "content/content.h"
#include "music/music.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lockstep-gen <output directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "lockstep-gen: cannot create %s: %s\n", dir.c_str(),
                     error.message().c_str());
        return 1;
    }
    if (!gen::writeMusic(dir)) return 1;
    if (!gen::writeContent(dir)) return 1;
    return 0;
}
