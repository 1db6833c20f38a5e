// Entry 5: placeholder until the scene lands; it draws nothing and keeps the timeline going.
#include "scenes/scenes.h"
#include "driver/sceneloop.h"

namespace scenes {
void setUpCave() {}
uint8_t caveLoop(uint32_t, uint32_t end) {
    while (driver::sceneRunning(end)) {
        driver::waitPass();
        driver::drainKeys();
    }
    return driver::escapeRequested;
}
const uint32_t* cavePreview() { return nullptr; }
}  // namespace scenes
