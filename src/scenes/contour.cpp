// Entry 4, the contour ripples (ticks 3670 to 4749). The ripple machinery of entry 2 with other
// inputs: distances are a map's grey levels, so the rings follow its contour lines; brightness
// is zero at rest, so "whot.png" shows only inside the waves, over the backdrop.
#include "scenes/contour.h"

#include <vector>

#include "base/frame.h"
#include "runtime/images.h"
#include "runtime/sceneloop.h"
#include "runtime/start.h"
#include "scenes/picture_forms.h"
#include "scenes/scenes.h"

namespace scenes::contour {

State state{0, 1, 1};

namespace {

constexpr long double kFalloff = 160;

std::vector<RippleRecord> rippleTable;

}  // namespace

void setUp(const uint8_t* firstMap, uint32_t now) {
    state.lastTick = now;
    buildRippleTable(rippleTable, kFalloff, firstMap);
    buildRamps(rippleField, RampBrightness::Light);
    // Quieting the ring also rebuilds the tables from it, so a frame drawn before the first
    // counted tick shows no waves rather than entry 2's last ones.
    resetRing(rippleField);
}

void tick() {
    RippleField& field = rippleField;
    if (state.lastTick > kMorphAfter) ++state.mapStep;
    if (state.countdown == 0) {
        field.seed = field.ring[0];
        state.countdown = nextCountdown();
    }
    propagate(field);  // one pass per tick: these waves travel half as fast as entry 2's
    --state.countdown;
    rebuildTables(field);
}

uint32_t targetMap(uint32_t lastTick) {
    return ((lastTick - 1575) / 200 + 1) % kMapCount;
}

void morph(const uint8_t* target, uint32_t step) {
    const int s = static_cast<int>(step);
    RippleRecord* record = rippleTable.data();
    for (int i = 0; i < base::kFramePixels; ++i, ++record) {
        const int a = record->distance;
        const int m = target[i];
        if (a > m) {
            record->distance = static_cast<uint8_t>(a < m + s ? m : a - s);
        } else if (a < m) {
            record->distance = static_cast<uint8_t>(a > m - s ? m : a + s);
        }
    }
}

void revealMask(uint32_t* frame, const uint8_t* mask, const uint32_t* preview, uint32_t syncCount) {
    // The first event anchors the clock before this entry; each one after it uncovers the next
    // grey level. A count of 0 wraps and uncovers everything.
    const uint32_t r = syncCount - 1;
    if (r == 0) return;
    for (int i = 0; i < base::kFramePixels; ++i) {
        if (mask[i] < r) frame[i] = preview[i];
    }
}

void morphOwed(const Inputs& inputs) {
    if (state.mapStep == 0) return;
    morph(inputs.maps[targetMap(state.lastTick)], state.mapStep);
    state.mapStep = 0;
}

void drawFrame(uint32_t* frame, const Inputs& inputs, uint32_t syncCount) {
    if (rippleTable.empty()) return;
    morphOwed(inputs);
    composeContour(rippleTable.data(), rippleField, inputs.whot, inputs.overlay, frame);
    revealMask(frame, inputs.mask, inputs.preview, syncCount);
}

const std::vector<RippleRecord>& table() {
    return rippleTable;
}

void release() {
    std::vector<RippleRecord>().swap(rippleTable);
}

}  // namespace scenes::contour

namespace scenes {

namespace {

const uint8_t* mapOrZeros(runtime::Picture which, const std::vector<uint8_t>& zeros) {
    const assets::Image& image = runtime::picture(which);
    if (const uint8_t* plane = bytePlane(image, base::kFrameWidth, base::kFrameHeight))
        return plane;
    reportPictureForm(image, runtime::pictureFile(which), "320 x 240 8-bit",
                      "reading it as flat 0");
    return zeros.data();
}

}  // namespace

void contour::gatherInputs(ShowInputs& show) {
    show.zeros.assign(base::kFramePixels, 0);
    show.black.assign(base::kFramePixels, 0);
    show.overlay.resize(base::kFramePixels);
    const assets::Image& backdrop = runtime::picture(runtime::Picture::Pozadie1);
    if (!fitTruecolour(backdrop, base::kFrameWidth, base::kFrameHeight, show.overlay.data())) {
        reportPictureForm(backdrop, "pozadie1.png", "320 x 240 truecolour",
                          "showing what fits, black elsewhere");
    }

    contour::Inputs& inputs = show.inputs;
    inputs = {};
    const assets::Image& whot = runtime::picture(runtime::Picture::Whot);
    if (isTruecolour(whot)) {
        if (whot.width != contour::kWhotWidth || whot.height < contour::kWhotMinRows) {
            reportPictureForm(whot, "whot.png", "truecolour 512 x 422 or taller",
                              "sampling it only inside its bounds");
        }
        inputs.whot = {reinterpret_cast<const uint32_t*>(whot.pixels.data()), whot.width,
                       whot.height};
    } else {
        reportPictureForm(whot, "whot.png", "truecolour 512 x 422 or taller", "drawing no waves");
        inputs.whot = {nullptr, 0, 0};
    }
    inputs.overlay = show.overlay.data();
    const runtime::Picture maps[contour::kMapCount] = {
        runtime::Picture::Mapa0, runtime::Picture::Mapa1, runtime::Picture::Mapa2,
        runtime::Picture::Mapa3, runtime::Picture::Mapa4};
    for (int i = 0; i < contour::kMapCount; ++i) inputs.maps[i] = mapOrZeros(maps[i], show.zeros);
    inputs.mask = mapOrZeros(runtime::Picture::Mask, show.zeros);
    inputs.preview = cavePreview() != nullptr ? cavePreview() : show.black.data();
}

uint8_t contourLoop(uint32_t start, uint32_t end) {
    contour::ShowInputs show;
    contour::gatherInputs(show);
    const contour::Inputs& inputs = show.inputs;

    contour::setUp(inputs.maps[1], runtime::countFrom(start));
    // Started inside this entry: each tick before is replayed as if a frame had followed it,
    // so that the map has morphed as far as the frames would have taken it.
    for (const uint32_t to = runtime::startedInside(start); contour::state.lastTick < to;) {
        ++contour::state.lastTick;
        contour::tick();
        contour::morphOwed(inputs);
    }
    while (runtime::sceneRunning(end)) {
        runtime::catchUp(contour::state.lastTick, contour::tick);
        contour::drawFrame(runtime::lockFrame(), inputs, runtime::syncCount());
        runtime::unlockFrame();
        runtime::presentFrame();
        runtime::drainKeys();
    }
    contour::release();
    return runtime::escapeRequested;
}

}  // namespace scenes
