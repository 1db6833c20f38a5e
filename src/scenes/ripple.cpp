// Entry 2, the picture ripple (ticks 2400 to 2979). The frame left by entry 1 cross-fades into
// the face; from tick 2540 waves seeded at the centre run outward through a ring of phases and
// displace and shade the face, each frame mixed a quarter into the last for a soft trail; from
// tick 2871 the face itself darkens away. The entry ends on a black frame.
#include "scenes/ripple.h"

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

namespace scenes::ripple {

State state{100, 0, 0, false};

namespace {

// The warp source: the face in a plane of 512-pixel rows (the row length darkenWindow walks)
// with a black border. The displacements reach at most 20 pixels past each edge of the face,
// so every sample lands in the plane and outside the face it is black.
constexpr int kPlaneWidth = 512;
constexpr int kBorder = 24;
constexpr int kPlaneRows = base::kFrameHeight + 2 * kBorder;
constexpr int kFaceLeft = (kPlaneWidth - base::kFrameWidth) / 2;

constexpr uint32_t kMaxFadeAmount = 254;
constexpr uint16_t kNoMoreWaves = 10000;

std::vector<uint32_t> face;        // the picture as 76800 pixels, for the cross-fade
std::vector<uint32_t> savedFrame;  // the frame the entry started from
std::vector<uint32_t> warpPlane;
std::vector<RippleRecord> table;

uint32_t* faceInPlane() {
    return warpPlane.data() + static_cast<size_t>(kBorder) * kPlaneWidth + kFaceLeft;
}

template <typename T>
void freeBuffer(std::vector<T>& buffer) {
    std::vector<T>().swap(buffer);
}

}  // namespace

void setUp(const assets::Image& picture, uint32_t now) {
    face.resize(base::kFramePixels);
    if (!fitTruecolour(picture, base::kFrameWidth, base::kFrameHeight, face.data())) {
        reportPictureForm(picture, "ksicht.png", "320 x 240 truecolour",
                          "showing what fits, black elsewhere");
    }
    savedFrame.assign(base::kFramePixels, 0);
    warpPlane.assign(static_cast<size_t>(kPlaneWidth) * kPlaneRows, 0);
    for (int y = 0; y < base::kFrameHeight; ++y) {
        std::copy_n(face.data() + y * base::kFrameWidth, base::kFrameWidth,
                    faceInPlane() + static_cast<size_t>(y) * kPlaneWidth);
    }
    buildRippleTable(table, 60, nullptr);
    buildRamps(rippleField, RampBrightness::Shade);
    resetRing(rippleField);
    state.countdown = 100;
    state.lastTick = now;
    state.ready = true;
}

void tick(uint32_t now) {
    if (now <= kCrossFadeEnd) return;
    RippleField& field = rippleField;
    if (state.countdown == 0) {
        field.seed = field.ring[0];
        state.countdown = nextCountdown();
    }
    if (now > kDarkenAfter) {
        state.countdown = kNoMoreWaves;
        state.fadeAmount = std::min(state.fadeAmount + 2, kMaxFadeAmount);
    }
    // Two passes per tick: the waves travel two distance steps per tick.
    propagate(field);
    propagate(field);
    --state.countdown;
    rebuildTables(field);
}

uint32_t crossFadeWeight(uint32_t now) {
    // A sync anchor may set the clock back before the entry's start; the weight then stays at
    // its first value instead of wrapping.
    if (now <= kCrossFadeStart) return 1;
    if (now >= kCrossFadeEnd) return 255;
    return 254 * (now - kCrossFadeStart) / (kCrossFadeEnd - kCrossFadeStart) + 1;
}

void saveFrame(const uint32_t* frame) {
    savedFrame.assign(frame, frame + base::kFramePixels);
}

void drawFrame(uint32_t* frame, uint32_t now) {
    if (!state.ready) return;
    if (now > kDarkenAfter && state.fadeAmount != 0) {
        // The whole face darkens, its last column included, so that it fades evenly to black.
        effects::darkenWindow(reinterpret_cast<uint8_t*>(faceInPlane()), state.fadeAmount);
        state.fadeAmount = 0;
    }
    if (now > kCrossFadeEnd) {
        composePicture(table.data(), rippleField, faceInPlane(), kPlaneWidth, frame);
    } else {
        effects::blendFrames(face.data(), savedFrame.data(), frame, crossFadeWeight(now));
    }
}

void release() {
    freeBuffer(face);
    freeBuffer(savedFrame);
    freeBuffer(warpPlane);
    freeBuffer(table);
    state.ready = false;
}

}  // namespace scenes::ripple

namespace scenes {

void setUpRipple() {
    ripple::setUp(runtime::picture(runtime::Picture::Ksicht), runtime::currentTick());
}

uint8_t rippleLoop(uint32_t start, uint32_t end) {
    if (!ripple::state.ready) setUpRipple();
    // Started inside this entry: the ticks before are counted one by one, each with the
    // reading it would have had, as frames at every tick would have counted them.
    for (const uint32_t to = runtime::startedInside(start); ripple::state.lastTick < to;) {
        ++ripple::state.lastTick;
        ripple::tick(ripple::state.lastTick);
    }
    ripple::saveFrame(runtime::lockFrame());
    while (runtime::sceneRunning(end)) {
        // The update compares the tick read here, the same for every tick this catch-up
        // counts, so the thresholds hold for a whole run of late ticks.
        const uint32_t now = runtime::currentTick();
        while (ripple::state.lastTick < now) {
            ++ripple::state.lastTick;
            ripple::tick(now);
        }
        ripple::drawFrame(runtime::lockFrame(), now);
        runtime::unlockFrame();
        runtime::presentFrame();
        runtime::drainKeys();
    }
    uint32_t* frame = runtime::lockFrame();
    std::fill(frame, frame + base::kFramePixels, 0u);
    runtime::unlockFrame();
    runtime::presentFrame();
    ripple::release();
    return runtime::escapeRequested;
}

}  // namespace scenes
