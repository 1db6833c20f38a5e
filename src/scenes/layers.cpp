// Entry 10: placeholder until the scene lands; it draws nothing and keeps the timeline going.
#include "scenes/scenes.h"
#include "driver/sceneloop.h"

namespace scenes {
void setUpLayers() {}
uint8_t layersLoop(uint32_t, uint32_t end) {
    while (driver::sceneRunning(end)) {
        driver::waitPass();
        driver::drainKeys();
    }
    return driver::escapeRequested;
}
}  // namespace scenes
