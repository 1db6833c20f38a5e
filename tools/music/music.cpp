// The soundtrack "hudba.xm": composed, encoded and written in one go, the same bytes every run.
#include "music/music.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "music/score.h"
#include "music/xm.h"

namespace gen {

bool writeMusic(const std::string& dir) {
    const std::string path = (std::filesystem::path(dir) / "hudba.xm").string();
    xm::Module module;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!music::composeSoundtrack(module, error) || !xm::encode(module, bytes, error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    // Written beside the target and renamed, so a reader never sees half a module.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot create the file\n", temporary.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    std::error_code renameError;
    if (written && closed) std::filesystem::rename(temporary, path, renameError);
    if (!written || !closed || renameError) {
        std::fprintf(stderr, "%s: cannot write the file\n", path.c_str());
        std::filesystem::remove(temporary, renameError);
        return false;
    }
    return true;
}

}  // namespace gen
