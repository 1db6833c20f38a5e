#include "support/backend/stand_in.h"

#include <memory>

#include "base/frame.h"
#include "support/model_fixtures.h"
#include "support/picture_hash.h"
#include "support/xm_fixture.h"

namespace standin {

void Backend::startRefreshes(uint64_t period, void (*callback)()) {
    refreshPeriod = period;
    // The first refresh falls one period after the current time, not at it.
    nextRefresh = now + period;
    onRefresh = callback;
}

void Backend::present(const uint32_t* pixels, int width, int height) {
    ++presents;
    presentTicks.push_back(platform::attachedTick());
    // Hashing copies the whole frame, so it is done only for presents the front counts as seen;
    // presentTicks grows on every present.
    if (platform::framesSeen()) {
        seenPictures.push_back(fixtures::pictureHash(
            std::vector<uint32_t>(pixels, pixels + static_cast<size_t>(width) * height)));
    }
    if (onPresent) onPresent();
}

bool Backend::keyWaiting() {
    if (!keys.empty()) return true;
    // Only an empty queue counts as a drain and fires onDrain; a true answer leaves the key queued
    // for readKey.
    ++drains;
    if (onDrain) onDrain();
    return false;
}

int Backend::readKey() {
    // An empty queue yields 0 rather than blocking.
    if (keys.empty()) return 0;
    const int key = keys.front();
    keys.pop_front();
    return key;
}

void Backend::waitHook() {
    ++waits;
    // Trace: now 0, waitStep 1000000, period 400000, nextRefresh 400000 gives refreshes at 400000
    // and 800000, each seeing now at that value, then nextRefresh 1200000 and now 1000000.
    const uint64_t target = now + waitStep;
    // Each refresh sees the counter at its own boundary, as a timer interrupt would.
    while (refreshPeriod != 0 && nextRefresh <= target) {
        now = nextRefresh;
        nextRefresh += refreshPeriod;
        if (onRefresh != nullptr) onRefresh();
    }
    now = target;
    if (onWait) onWait();
}

std::vector<platform::SoundDevice> Backend::soundDevices() {
    return {{"No sound", true, {48000}}};
}

bool Backend::detectSound(platform::SoundConfig&, std::string& error) {
    error = "the stand-in has no sound card";
    return false;
}

platform::PlayStatus Backend::heardStatus(const platform::music::Playback&) {
    ++statusReads;
    platform::PlayStatus status{};
    // With leaveOrderZeroAt left at 0 the position reads 1 from the start; loopAt left at
    // UINT64_MAX keeps the loop count 0.
    status.position = now >= leaveOrderZeroAt ? 1 : 0;
    status.loopCount = now >= loopAt ? 1 : 0;
    return status;
}

Backend& install() {
    // The player is closed while the old backend is still installed.
    platform::musicClose();
    auto made = std::make_unique<Backend>();
    // The reference is taken before ownership moves to the front; moving the unique_ptr does not
    // relocate the Backend.
    Backend& backend = *made;
    platform::useBackend(std::move(made));
    return backend;
}

Display::Display(Backend& backend) {
    console_ = platform::createConsole();
    platform::openConsole(console_, base::kFrameWidth, base::kFrameHeight);
    surface_ = platform::createSurface(console_, base::kFrameWidth, base::kFrameHeight);
    // One lock and unlock fetch the pixel pointer; the counters are then zeroed so tests count
    // only their own locks.
    pixels_ = platform::lockSurface(surface_);
    platform::unlockSurface(surface_);
    backend.locks = 0;
    backend.unlocks = 0;
}

Display::~Display() {
    platform::releaseSurface(surface_);
    platform::releaseConsole(console_);
}

platform::PlayHandle playModule() {
    xmfixture::Song song = xmfixture::makeSong(1);
    song.addPattern(1);
    song.orders = {0};
    // The directory and the file are deleted when this function returns, so the module must be
    // loaded from the path before then.
    fixtures::ScratchDir dir;
    const std::string path = dir.file("stand_in.xm");
    if (!xmfixture::saveXm(song, path)) return 0;
    platform::musicStartup();
    if (!platform::musicInit()) return 0;
    platform::Module* module = platform::musicLoadModule(path.c_str());
    // Each failing step returns 0, the handle value the header reserves for failure.
    return module != nullptr ? platform::musicPlayModule(module, true) : 0;
}

}  // namespace standin
