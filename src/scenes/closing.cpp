// Entry 11, the closing fly-through (ticks 14300 to 15269).
#include "scenes/closing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/clock.h"
#include "runtime/images.h"
#include "runtime/start.h"
#include "scenes/picture_forms.h"
#include "scenes/scenes.h"

namespace scenes::closing {

s3d::Stage stage;
// Starts with the counter at 0 and no step opened; each opened flag is set once and never cleared,
// so each picture is copied at most once per run.
State state{0, {false, false, false}};

namespace {

// Dark at first: the light fades in tick by tick.
constexpr s3d::Setting kSetting = {.meshFile = "koniec.3ds",
                                   .cameraFile = "koniec.3pz",
                                   .lightFile = "koniec.3lz",
                                   .lightScale = 0.0f};

constexpr int kSize = 256;
// File names for the reports, in the same order as kStepAfter and Openings::frames.
const char* const kFiles[kSteps] = {"k1.png", "k2.png", "otvorene.png"};

// Index 12 needs at least 13 materials; with 12 or fewer this gives nullptr and tick opens
// nothing.
model::Material* openingMaterial() {
    if (stage.scene.materialCount <= kOpeningMaterial) return nullptr;
    return &stage.scene.materials[kOpeningMaterial];
}

}  // namespace

// bytePlane gives nullptr for a picture of another form, and both failures return before anything
// is written, so the old texture stays whole.
bool replaceTexture(model::Material& material, const assets::Image& picture) {
    const uint8_t* plane = bytePlane(picture, kSize, kSize);
    if (plane == nullptr || material.texels == nullptr) return false;
    if (picture.palette.size() == 256) {
        std::copy(picture.palette.begin(), picture.palette.end(), material.palette);
    } else {
        // Without a 256-entry palette each byte i reads as grey, e.g. 128 becomes 0x808080.
        for (uint32_t i = 0; i < 256; ++i) material.palette[i] = i << 16 | i << 8 | i;
    }
    std::memcpy(material.texels, plane, size_t(kSize) * kSize);
    return true;
}

// The light scale rises by 3 per counted tick from 0, so it reaches 300 after 100 ticks. The
// unsigned n - kStart makes step 0 fire first at tick 14451 (151 > 150), step 1 at 14456 and step
// 2 at 14461.
void tick(const Openings& openings) {
    const uint32_t n = state.lastTick;
    if (stage.scene.lightScale < kFullScale) stage.scene.lightScale += kScaleStep;
    for (int step = 0; step < kSteps; ++step) {
        if (n - kStart > kStepAfter[step] && !state.opened[step]) {
            const assets::Image& picture = *openings.frames[step];
            model::Material* material = openingMaterial();
            if (material == nullptr) {
                // The count message is tied to step 0 so it prints once rather than three times.
                if (step == 0 && stage.scene.materialCount > 0) {
                    std::fprintf(stderr, "koniec.3ds: %u materials, not 13; nothing opens\n",
                                 unsigned(stage.scene.materialCount));
                }
            } else if (!replaceTexture(*material, picture)) {
                if (material->texels == nullptr) {
                    std::fprintf(stderr,
                                 "koniec.3ds: material 12 has no texture; %s is not shown\n",
                                 kFiles[step]);
                } else {
                    reportPictureForm(picture, kFiles[step], "256 x 256 8-bit",
                                      "the texture stays as it was");
                }
            }
            // Set even when nothing was copied, so a failure is reported once, not on every later
            // tick.
            state.opened[step] = true;
        }
    }
}

float trackTime() {
    return static_cast<float>(
        s3d::trackTime(runtime::preciseTick(kStart), stage.trackLength, kDuration, 0.11));
}

void drawFrame(uint32_t* pixels) {
    s3d::standardFrame(stage, trackTime(), pixels);
}

}  // namespace scenes::closing

namespace scenes {

void setUpClosing() {
    s3d::setUp(closing::stage, closing::kSetting);
}

uint8_t closingLoop(uint32_t start, uint32_t end) {
    using namespace closing;
    // Built on the first call and kept for later runs.
    static const Openings openings = {{&runtime::picture(runtime::Picture::K1),
                                       &runtime::picture(runtime::Picture::K2),
                                       &runtime::picture(runtime::Picture::Otvorene)}};
    state.lastTick = runtime::countFrom(start);
    // Each iteration catches the counter up to the clock, running tick once per elapsed tick, then
    // draws a frame.
    const uint8_t escape = s3d::runLoop(
        end, 1, [] { runtime::catchUp(state.lastTick, [] { tick(openings); }); }, drawFrame);
    // Released after the loop ends, whether by reaching end or by escape.
    s3d::release(stage);
    return escape;
}

}  // namespace scenes
