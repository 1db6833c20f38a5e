// The show: the twelve timeline entries with their ticks, and the scenes' load-time set-ups in
// the order the loading screen runs them.
#include <array>

#include "scenes/scenes.h"
#include "show/flow.h"

namespace show {
namespace {

constexpr std::array<TimelineEntry, 12> kTimeline{{
    {scenes::roomLoop, 0, 2330},
    {scenes::rippleLoop, 2400, 2979},
    {scenes::driftLoop, 2980, 3669},
    {scenes::contourLoop, 3670, 4749},
    {scenes::caveLoop, 4750, 6486},
    {scenes::wanderLoop, 6487, 8349},
    {scenes::wavesLoop, 8350, 9929},
    {scenes::latticeLoop, 9930, 12419},
    {scenes::creditsLoop, 12420, 13579},
    {scenes::layersLoop, 13580, 14299},
    {scenes::closingLoop, 14300, 15269},
    {scenes::finaleLoop, 15270, 15894},
}};

void setUpFirst() {
    scenes::setUpRoom();
    scenes::setUpRipple();
    scenes::setUpCave();
}

void setUpSecond() {
    scenes::setUpWander();
    scenes::setUpWaves();
    scenes::setUpLattice();
}

void setUpThird() {
    scenes::setUpLayers();
    scenes::setUpCredits();
    scenes::setUpClosing();
}

}  // namespace

const Show kShow{kTimeline, setUpFirst, setUpSecond, setUpThird, scenes::releaseAllScenes};

}  // namespace show
