// Placeholder until the 3D scenes land: nothing is owned yet.
#include "scenes/scenes.h"

namespace scenes {
void releaseAllScenes() {}
}  // namespace scenes
