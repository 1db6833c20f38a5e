// Writes the 3D scenes' meshes, textures and camera and light tracks.
#include <cstdio>

#include "content/content.h"
#include "content/models/scenes.h"

namespace gen {

bool writeModels(const std::string& dir) {
    using namespace models;
    const bool ok = writeRoom(dir) && writeCave(dir) && writeHall(dir) && writeWaves(dir) &&
                    writeLattice(dir) && writeCredits(dir) && writeLayers(dir) && writeClosing(dir);
    if (!ok) std::fprintf(stderr, "lockstep-gen: the 3D scenes could not all be written\n");
    return ok;
}

}  // namespace gen
