// Entry 12, the closing picture (ticks 15270 to 15894). The fade runs on counted ticks, so a
// slow frame skips weights but never goes back; the first frame, drawn before any tick is
// counted, has weight 0 and is black.
#include "scenes/finale.h"

#include <algorithm>
#include <vector>

#include "base/frame.h"
#include "effects/pixels.h"
#include "runtime/images.h"
#include "runtime/sceneloop.h"
#include "runtime/start.h"
#include "scenes/picture_forms.h"
#include "scenes/ripple_field.h"
#include "scenes/scenes.h"

namespace scenes::finale {

State state{0, 0};

void begin(uint32_t* frame, uint32_t now) {
    state.lastTick = now;
    std::fill(frame, frame + base::kFramePixels, kWhite);
}

void tick() {
    ++state.fadeCount;
}

bool drawFrame(uint32_t* frame, const uint32_t* picture) {
    if (state.fadeCount > kLastWeight) return false;
    effects::fadeToColour(picture, kWhite, frame, state.fadeCount);
    return true;
}

}  // namespace scenes::finale

namespace scenes {

uint8_t finaleLoop(uint32_t start, uint32_t end) {
    std::vector<uint32_t> picture(base::kFramePixels);
    const assets::Image& image = runtime::picture(runtime::Picture::Konec);
    if (!fitTruecolour(image, base::kFrameWidth, base::kFrameHeight, picture.data())) {
        reportPictureForm(image, "konec.png", "320 x 240 truecolour",
                          "showing what fits, black elsewhere");
    }
    finale::begin(runtime::lockFrame(), runtime::countFrom(start));
    while (runtime::sceneRunning(end)) {
        runtime::catchUp(finale::state.lastTick, finale::tick);
        runtime::lockFrame();
        // Locks nest and always give the same address: the second lock only fetches it.
        if (finale::state.fadeCount <= finale::kLastWeight)
            finale::drawFrame(runtime::lockFrame(), picture.data());
        runtime::presentFrame();
        runtime::unlockFrame();
        runtime::presentFrame();
        runtime::drainKeys();
    }
    return runtime::escapeRequested;
}

}  // namespace scenes
