// The exit-time clean-up: every 3D scene's Scene is released once more, whether or not its
// entry released it already (a released Scene is empty, so the second release frees nothing).
#include "model/scene.h"
#include "scenes/cave.h"
#include "scenes/closing.h"
#include "scenes/credits.h"
#include "scenes/lattice.h"
#include "scenes/layers.h"
#include "scenes/room.h"
#include "scenes/scenes.h"
#include "scenes/wander.h"
#include "scenes/waves.h"

namespace scenes {

void releaseAllScenes() {
    s3d::Stage* const stages[] = {&room::stage,   &cave::stage,    &wander::stage,
                                  &waves::stage,  &lattice::stage, &credits::stage,
                                  &layers::stage, &closing::stage};
    for (s3d::Stage* stage : stages) s3d::release(*stage);
}

}  // namespace scenes
