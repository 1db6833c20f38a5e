#pragma once
// A stand-in backend for tests that run the program's code on the real platform front without
// a display or a sound card: virtual time that moves only when the code under test waits (and
// through the hooks a test sets), refreshes at a chosen period, a queue of keys, a display that
// counts what happens to it, and a play status the test scripts.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"

namespace standin {

struct Backend final : platform::Backend {
    // Time.
    uint64_t now = 0;             // the cycle counter (nanoseconds)
    uint64_t waitStep = 1000000;  // what one wait pass adds
    uint64_t refreshPeriod = 0;   // 0: no refreshes
    uint64_t nextRefresh = 0;
    void (*onRefresh)() = nullptr;
    std::function<void()> onWait;   // runs after each wait pass, when set
    std::function<void()> onDrain;  // runs when keyWaiting finds no key (a keyboard drain ends)
    int waits = 0;
    int drains = 0;

    // Keyboard.
    std::deque<int> keys;

    // Display.
    int locks = 0;
    int unlocks = 0;
    int presents = 0;
    std::vector<uint32_t> presentTicks;  // the clock attached to the front at each present
    // The picture hash (support/picture_hash.h) of each present the front counts as seen
    // (platform::framesSeen).
    std::vector<uint64_t> seenPictures;
    std::function<void()> onPresent;  // runs after each present, when set

    // Music: the status as heard.
    uint64_t leaveOrderZeroAt = 0;  // the order position is 1 from this time on
    uint64_t loopAt = UINT64_MAX;   // and the loop count 1 from this time on
    int statusReads = 0;

    // Refreshes every `period` nanoseconds from now + period on, each calling `callback`.
    void startRefreshes(uint64_t period, void (*callback)());

    bool openMode(int, int) override { return true; }
    void closeMode() override {}
    void present(const uint32_t*, int, int) override;
    void surfaceLocked() override { ++locks; }
    void surfaceUnlocked() override { ++unlocks; }
    bool keyWaiting() override;
    int readKey() override;
    void waitKeyPress() override {}
    uint64_t cycleCounter() override { return now; }
    void waitHook() override;
    uint64_t freeMemory() override { return 256ull << 20; }
    std::vector<platform::SoundDevice> soundDevices() override;
    bool detectSound(platform::SoundConfig&, std::string& error) override;
    uint32_t refreshRate() override { return 70000; }
    bool startTimer(uint32_t, const std::vector<platform::TimerCallback>&, std::string&) override {
        return true;
    }
    void stopTimer() override {}
    bool openSound(const platform::SoundConfig&, std::string&) override { return true; }
    void closeSound() override {}
    void startPlayback(platform::music::Playback*) override {}
    void stopPlayback() override {}
    platform::PlayStatus heardStatus(const platform::music::Playback&) override;
    bool finish() override { return true; }
};

// Closes the music player and puts a fresh stand-in under the platform front. The reference
// holds until the next install (or stopPlatform).
Backend& install();

// A display of the show's frame size on the stand-in (which must be the installed backend),
// released with the object. The stand-in's display counters start from 0 once it is made.
class Display {
public:
    explicit Display(Backend& backend);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    platform::Surface* surface() const { return surface_; }
    uint32_t* pixels() const { return pixels_; }  // the surface's pixels, width 320

private:
    platform::Console* console_ = nullptr;
    platform::Surface* surface_ = nullptr;
    uint32_t* pixels_ = nullptr;
};

// Starts the music player on the current backend and plays a small module; returns its handle
// (0 when that failed). On the stand-in, the status of the playback is the test's to script.
platform::PlayHandle playModule();

}  // namespace standin
