/*
 * Drives the show's scenes outside the program loop. load enters the content directory and repeats
 * the loading screen's steps. Tests then set the clock and, per table entry, call enter, catchUp
 * and frame, which dispatch by index to the scenes' own functions. What the 2D loops gather on
 * entry is kept in namespace-scope variables that later frames read, and the entered flags make
 * each entry's set-up run only once. keepOwedWork and restoreOwedWork save and put back the three
 * values a frame consumes, so a frame can be repeated at the same tick.
 */
#include "support/tour/tour.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/image.h"
#include "base/frame.h"
#include "runtime/clock.h"
#include "runtime/images.h"
#include "runtime/sceneloop.h"
#include "scenes/cave.h"
#include "scenes/closing.h"
#include "scenes/contour.h"
#include "scenes/credits.h"
#include "scenes/drift.h"
#include "scenes/finale.h"
#include "scenes/lattice.h"
#include "scenes/layers.h"
#include "scenes/picture_forms.h"
#include "scenes/ripple.h"
#include "scenes/room.h"
#include "scenes/scenes.h"
#include "scenes/wander.h"
#include "scenes/waves.h"
#include "show/loading.h"

namespace tour {

namespace {

// Indices here are the ones the switches in stage, enter, catchUp and frame use. The entries
// marked threeD are exactly those stage gives a Stage for. Layers starts drawing at
// scenes::layers::kFlyFrom rather than at its start tick.
const Entry kTable[kEntries] = {
    {"room", 0, 2330, 0, true},
    {"ripple", 2400, 2979, 2400, false},
    {"drift", 2980, 3669, 2980, false},
    {"contour", 3670, 4749, 3670, false},
    {"cave", 4750, 6486, 4750, true},
    {"wander", 6487, 8349, 6487, true},
    {"waves", 8350, 9929, 8350, true},
    {"lattice", 9930, 12419, 9930, true},
    {"credits", 12420, 13579, 12420, true},
    {"layers", 13580, 14299, scenes::layers::kFlyFrom, true},
    {"closing", 14300, 15269, 14300, true},
    {"finale", 15270, 15894, 15270, false},
};

// What the 2D loops gather before their first frame, kept for the walk.
scenes::drift::Pictures driftPictures;
scenes::contour::ShowInputs contourInputs;
std::vector<uint32_t> finalePicture;
scenes::closing::Openings openings{};
// One flag per table entry; enter sets it, and load clears all of them so a later load enters
// every entry afresh.
bool entered[kEntries] = {};

// The three values a frame uses up: the contour's map step and the drift and ripple fade amounts.
struct OwedWork {
    uint8_t mapStep;
    uint32_t driftFade;
    uint32_t rippleFade;
};
OwedWork owed{};

uint32_t now() {
    return runtime::currentTick();
}

}  // namespace

// No bounds check: index must be 0 to kEntries - 1.
const Entry& entry(int index) {
    return kTable[index];
}

bool load(const char* dataDir) {
    // Changes the process's working directory, so every later relative name, such as "load.png",
    // resolves inside dataDir.
    if (chdir(dataDir) != 0) {
        std::fprintf(stderr, "%s: cannot enter the content directory: %s\n", dataDir,
                     std::strerror(errno));
        return false;
    }
    // The clock starts at tick 0, with sync count 0, before any set-up reads it.
    setClock(0);
    // The loading screen's own steps, in the program flow's order.
    assets::clearImage(show::loadingImage);
    assets::loadImage(show::loadingImage, "load.png");
    show::showLoadingPicture();
    runtime::loadPictures();
    show::progressBlock();
    scenes::setUpRoom();
    scenes::setUpRipple();
    scenes::setUpCave();
    show::redrawLoadingPicture();
    show::progressRow = show::kFirstProgressRow;
    show::progressBlock();
    show::progressBlock();
    scenes::setUpWander();
    scenes::setUpWaves();
    scenes::setUpLattice();
    show::progressBlock();
    scenes::setUpLayers();
    scenes::setUpCredits();
    scenes::setUpClosing();
    show::progressBlock();
    // Cleared only after every set-up has run, so enter starts over for all entries after a
    // reload.
    std::fill(std::begin(entered), std::end(entered), false);
    return true;
}

void unload() {
    // Releases scenes first, then the ripple, flare and pictures, and finally frees and clears the
    // loading image, leaving it as load expects to find it.
    scenes::releaseAllScenes();
    scenes::ripple::release();
    runtime::releaseFlarePicture();
    runtime::releasePictures();
    assets::freeImage(show::loadingImage);
    assets::clearImage(show::loadingImage);
}

uint32_t syncCountAt(uint32_t tick) {
    // Worked values: tick 100 gives 0; tick 4700 gives 2 + (23 / 11 = 2) = 4; tick 10000 gives 10
    // + 42 / 57 = 10. Ticks past 12419 clamp to 10 + 2461 / 57 = 53.
    if (tick < 2341) return 0;
    if (tick < 4677) return 1;
    // The reveal run: events 3 to 8 about every eleven ticks up to 4745.
    if (tick < 4745) return 2 + std::min<uint32_t>((tick - 4677) / 11, 6);
    if (tick < 8338) return 8;
    if (tick < 9958) return 9;
    // The lattice's backbeats: one event every eight rows of about 7.1 ticks.
    return 10 + (std::min<uint32_t>(tick, 12419) - 9958) / 57;
}

void setClock(uint32_t tick) {
    runtime::demoClock.cyclesPerTick.store(0);  // no fraction: preciseTick reads whole ticks
    runtime::demoClock.currentTick.store(tick);
    // The sync count is derived from the same tick, so scenes that read syncCount see the value
    // the music would have reached by then.
    runtime::demoClock.syncCount.store(syncCountAt(tick));
}

void keepOwedWork() {
    // Must be called before a frame so restoreOwedWork can undo what that frame consumed.
    owed = {scenes::contour::state.mapStep, scenes::drift::state.fadeAmount,
            scenes::ripple::state.fadeAmount};
}

void restoreOwedWork() {
    scenes::contour::state.mapStep = owed.mapStep;
    scenes::drift::state.fadeAmount = owed.driftFade;
    scenes::ripple::state.fadeAmount = owed.rippleFade;
}

// Returns non-null for indices 0 and 4 to 10, the entries with threeD set; the ripple, drift,
// contour and finale get nullptr.
scenes::s3d::Stage* stage(int index) {
    using namespace scenes;
    switch (index) {
        case 0:
            return &room::stage;
        case 4:
            return &cave::stage;
        case 5:
            return &wander::stage;
        case 6:
            return &waves::stage;
        case 7:
            return &lattice::stage;
        case 8:
            return &credits::stage;
        case 9:
            return &layers::stage;
        case 10:
            return &closing::stage;
        default:
            return nullptr;
    }
}

uint32_t* pixels() {
    return runtime::lockFrame();
}

void enter(int index) {
    // Set-up runs once per entry. Later calls return at once, so a repeated enter does not reset
    // the scene's tick counters.
    if (entered[index]) return;
    entered[index] = true;
    using namespace scenes;
    switch (index) {
        case 0:
            room::lastTick = now();
            break;
        case 1:
            // The ripple keeps whatever the off-screen frame holds at entry, which is the last
            // frame drawn before it.
            ripple::saveFrame(pixels());
            break;
        case 2:
            drift::gatherPictures(driftPictures);
            drift::state.lastTick = now();
            break;
        case 3:
            contour::gatherInputs(contourInputs);
            // Starts the contour from the second gathered map at the current tick. The inputs must
            // stay alive because every frame draws from them.
            contour::setUp(contourInputs.inputs.maps[1], now());
            break;
        case 7:
            // Remembers the sync count at entry, so the lattice responds only to events that come
            // after it.
            lattice::state.lastSync = runtime::syncCount();
            lattice::state.lastTick = now();
            break;
        case 8:
            credits::lastTick = now();
            break;
        case 9:
            // Draws every layer into the frame before the first tick, as the still the layered
            // picture holds until firstFrame.
            for (int k = 0; k < layers::kLayers; ++k) layers::drawLayer(pixels(), k);
            layers::state.lastTick = now();
            break;
        case 10:
            // Points the closing scene at three runtime pictures. These pointers stay in use for
            // each closing tick until unload releases the pictures.
            openings = {{&runtime::picture(runtime::Picture::K1),
                         &runtime::picture(runtime::Picture::K2),
                         &runtime::picture(runtime::Picture::Otvorene)}};
            closing::state.lastTick = now();
            break;
        case 11:
            // The finale picture is fitted to the full frame once, and the finale begins from the
            // frame currently on screen.
            finalePicture.resize(base::kFramePixels);
            fitTruecolour(runtime::picture(runtime::Picture::Konec), base::kFrameWidth,
                          base::kFrameHeight, finalePicture.data());
            finale::begin(pixels(), now());
            break;
        default:
            break;
    }
}

void catchUp(int index) {
    using namespace scenes;
    const uint32_t tick = now();
    switch (index) {
        case 0:
            runtime::catchUp(room::lastTick);
            break;
        case 1:
            // The ripple compares the tick read once per catch-up, as its loop does.
            while (ripple::state.lastTick < tick) {
                ++ripple::state.lastTick;
                ripple::tick(tick);
            }
            break;
        case 2:
            runtime::catchUp(drift::state.lastTick, drift::tick);
            break;
        case 3:
            runtime::catchUp(contour::state.lastTick, contour::tick);
            break;
        case 6:
            runtime::catchUp(waves::state.lastTick, waves::tick);
            break;
        case 7: {
            const uint32_t s = runtime::syncCount();
            // The sync count is read once per catch-up, and every tick in the batch sees that
            // value.
            runtime::catchUp(lattice::state.lastTick, [s] { lattice::tick(s); });
            break;
        }
        case 8:
            runtime::catchUp(credits::lastTick);
            break;
        case 9:
            runtime::catchUp(layers::state.lastTick);
            break;
        case 10:
            runtime::catchUp(closing::state.lastTick, [] { closing::tick(openings); });
            break;
        case 11:
            runtime::catchUp(finale::state.lastTick, finale::tick);
            break;
        default:
            break;  // the cave and the wandering lights count no ticks
    }
}

void frame(int index) {
    using namespace scenes;
    uint32_t* out = pixels();
    switch (index) {
        case 0:
            room::drawFrame(out);
            break;
        case 1:
            ripple::drawFrame(out, now());
            break;
        case 2:
            // Draws over the backdrop and the two pictures gathered on entry, so enter(2) must
            // come first.
            drift::drawFrame(out, driftPictures.backdrop.data(), driftPictures.a, driftPictures.b);
            break;
        case 3:
            contour::drawFrame(out, contourInputs.inputs, runtime::syncCount());
            break;
        case 4:
            cave::drawFrame(out);
            break;
        case 5:
            wander::drawFrame(out);
            break;
        case 6:
            // The waves scene draws without being handed the frame pointer.
            waves::drawFrame();
            break;
        case 7:
            lattice::drawFrame(out);
            break;
        case 8:
            credits::drawFrame(out);
            break;
        case 9:
            layers::drawFrame(out);
            break;
        case 10:
            closing::drawFrame(out);
            break;
        case 11:
            // The finale is drawn only while fadeCount is at most kLastWeight. After that the
            // frame keeps what was already in it.
            if (finale::state.fadeCount <= finale::kLastWeight)
                finale::drawFrame(out, finalePicture.data());
            break;
        default:
            break;
    }
}

}  // namespace tour
