// The live backend's pieces in process: rows stamped with the moment they are heard, their
// delivery on the dispatcher thread, the refresh timer, key codes; and the recorder's frame
// arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/capture/recorder.h"
#include "platform/live/live.h"
#include "platform/music/module.h"
#include "platform/music/player.h"
#include "support/xm_fixture.h"

namespace {

using platform::live::HeardEvent;
using platform::live::SoundOutput;

constexpr uint64_t kNsPerSecond = 1'000'000'000;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kRowFrames = 2880;  // speed 3 at 125 BPM: 60 ms rows

std::string scratch(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(LOCKSTEP_BINARY_DIR) / "tests" / "live" / "scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// 16 rows of 60 ms, looping; a W command on every fourth row, its parameter the row number.
std::string writeSyncModule(const std::string& dir) {
    xmfixture::Song song = xmfixture::makeSong(2, 3, 125);
    song.instruments.push_back(xmfixture::squareInstrument());
    xmfixture::Pattern& pattern = song.addPattern(16);
    pattern.at(0, 0) = {xmfixture::note(4, 0), 1};
    for (int row = 0; row < 16; row += 4) {
        pattern.at(row, 1).effect = xmfixture::kSync;
        pattern.at(row, 1).parameter = static_cast<uint8_t>(row);
    }
    song.orders = {0};
    const std::string path = dir + "/sync.xm";
    EXPECT_TRUE(xmfixture::saveXm(song, path));
    return path;
}

struct LoadedPlayback {
    platform::music::LoadedModule module;
    platform::music::Playback playback;
    explicit LoadedPlayback(const std::string& path) {
        int code = 0;
        std::string error;
        EXPECT_TRUE(platform::music::loadModule(path, module, code, error)) << error;
        EXPECT_TRUE(platform::music::startPlayback(playback, module, kRate, true, error)) << error;
    }
    ~LoadedPlayback() {
        platform::music::stopPlayback(playback);
        platform::music::freeModule(module);
    }
};

TEST(HeardRows, AreStampedWithTheQueuedOutputAhead) {
    LoadedPlayback loaded(writeSyncModule(scratch("stamped")));
    SoundOutput output;
    output.sampleRate = kRate;
    output.queuedFrames = 256;
    platform::live::setPlayback(output, &loaded.playback);

    // Three rows' worth rendered at t = 1 s: rows 0, 1 and 2 start in it.
    const size_t count = 3 * kRowFrames;
    std::vector<float> frames(count * 2, 1.0f);
    const uint64_t now = kNsPerSecond;
    platform::live::renderOutput(output, frames.data(), count, now);

    ASSERT_EQ(output.pending.size(), 3u);
    const uint64_t ahead = 256ull * kNsPerSecond / kRate;
    // Row changes are seen to within a position block.
    const uint64_t slack = platform::music::kPositionBlock * kNsPerSecond / kRate;
    for (uint32_t row = 0; row < 3; ++row) {
        const HeardEvent& event = output.pending[row];
        EXPECT_EQ(event.row.row, row);
        const uint64_t want = now + ahead + row * kRowFrames * kNsPerSecond / kRate;
        EXPECT_LE(event.heardAt, want) << "row " << row;
        EXPECT_GE(event.heardAt + slack, want) << "row " << row;
    }
    EXPECT_NE(std::count_if(frames.begin(), frames.end(), [](float s) { return s != 0.0f; }), 0);

    // A stopped playback leaves nothing waiting and renders silence.
    platform::live::setPlayback(output, nullptr);
    EXPECT_TRUE(output.pending.empty());
    platform::live::renderOutput(output, frames.data(), count, now);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](float s) { return s == 0.0f; }));
}

// What the dispatcher delivered, as seen by the sync callback and the delivery observer.
struct Deliveries {
    std::mutex lock;
    std::vector<HeardEvent> events;
    std::vector<uint64_t> deliveredAt;
};
Deliveries gDeliveries;
std::atomic<int> gSyncCalls{0};

void observe(void*, const HeardEvent& event, uint64_t deliveredAt) {
    std::lock_guard<std::mutex> lock(gDeliveries.lock);
    gDeliveries.events.push_back(event);
    gDeliveries.deliveredAt.push_back(deliveredAt);
}

void countSync(uint32_t, uint32_t, uint32_t) {
    gSyncCalls.fetch_add(1);
}

// Plays the sync module for about half a second on `output` and checks every delivery: never
// before its row is heard, in playing order, each W row calling the sync callback once. Prints
// how late the deliveries came (the sync offset of this output).
void playAndCheck(SoundOutput& output, const char* what) {
    LoadedPlayback loaded(writeSyncModule(scratch(what)));
    {
        std::lock_guard<std::mutex> lock(gDeliveries.lock);
        gDeliveries.events.clear();
        gDeliveries.deliveredAt.clear();
    }
    gSyncCalls = 0;
    loaded.playback.syncCallback.store(countSync);
    output.onDelivered = observe;
    platform::live::setPlayback(output, &loaded.playback);
    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    platform::live::setPlayback(output, nullptr);
    platform::live::closeOutput(output);

    std::lock_guard<std::mutex> lock(gDeliveries.lock);
    const std::vector<HeardEvent>& events = gDeliveries.events;
    ASSERT_GE(events.size(), 6u) << "rows of 60 ms in half a second";
    uint64_t worst = 0;
    uint64_t total = 0;
    int syncRows = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].row.row, i % 16) << "delivery " << i;
        EXPECT_GE(gDeliveries.deliveredAt[i], events[i].heardAt) << "delivered before heard";
        const uint64_t late = gDeliveries.deliveredAt[i] - events[i].heardAt;
        worst = std::max(worst, late);
        total += late;
        if (events[i].row.row % 4 == 0) ++syncRows;
    }
    EXPECT_EQ(gSyncCalls.load(), syncRows);
    EXPECT_EQ(loaded.playback.row.load(), events.back().row.row) << "status follows what is heard";
    std::printf("%s: %zu rows delivered, on average %.3f ms after heard, at worst %.3f ms\n", what,
                events.size(), static_cast<double>(total) / events.size() / 1e6,
                static_cast<double>(worst) / 1e6);
}

TEST(HeardRows, SilentOutputDeliversThemInRealTime) {
    SoundOutput output;
    std::string error;
    ASSERT_TRUE(platform::live::openOutput(output, true, {}, kRate, error)) << error;
    playAndCheck(output, "silent");
}

TEST(HeardRows, SdlDummyOutputDeliversThemWhenHeard) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        GTEST_SKIP() << "SDL's dummy sound driver is not available: " << SDL_GetError();
    SoundOutput output;
    std::string error;
    ASSERT_TRUE(platform::live::openOutput(output, false, {}, kRate, error)) << error;
    EXPECT_EQ(output.queuedFrames, 0u) << "the dummy output plays what it is given at once";
    playAndCheck(output, "dummy");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::atomic<int> gRefreshes{0};
void countRefresh() {
    gRefreshes.fetch_add(1);
}

TEST(RefreshTimer, RunsAtItsRateAndStopsAtOnce) {
    platform::live::RefreshTimer timer;
    std::string error;
    EXPECT_FALSE(platform::live::startTimer(timer, 0, {countRefresh}, error));
    EXPECT_FALSE(error.empty());

    gRefreshes = 0;
    // 100 Hz for 0.3 s. Refreshes run late are caught up, so the count follows the time
    // passed even on a busy machine.
    ASSERT_TRUE(platform::live::startTimer(timer, 100000, {countRefresh}, error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::live::stopTimer(timer);
    const int counted = gRefreshes.load();
    EXPECT_GE(counted, 25);
    EXPECT_LE(counted, 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gRefreshes.load(), counted) << "no refresh after stopTimer";
}

TEST(Window, PacesPresentsAtTheClocksRateWhereTheDesktopDoesNotSayItsOwn) {
    // A virtual X display reports no refresh rate; the program flow then counts 70 Hz, and a
    // present-bound loop such as the 63 steps of the fade-out should last as many refreshes
    // of it.
    struct Case {
        uint32_t desktop, clock;  // milli-hertz; 0 desktop: unknown
        bool grid;
        uint64_t pacing;  // nanoseconds
        const char* why;
    };
    const Case cases[] = {
        {60000, 60000, false, 14'999'999, "60 Hz: nine tenths of a period, vsync decides"},
        {144000, 144000, false, 6'249'999, "144 Hz likewise"},
        {0, 0, true, 14'285'714, "unknown: whole periods of 70 Hz, the flow's rate"},
        {0, 72000, true, 13'888'888, "unknown: whole periods of the rate the clock was given"},
        {60000, 72000, false, 14'999'999, "a known rate keeps its own pacing"},
    };
    for (const Case& c : cases) {
        platform::live::Window window;
        platform::live::paceForDesktop(window, c.desktop);
        platform::live::paceAtClockRate(window, c.clock);
        EXPECT_EQ(window.rateUnknown, c.grid) << c.why;
        EXPECT_EQ(window.pacingNs, c.pacing) << c.why;
    }
}

TEST(Window, GridOfPresentsAtAnUnknownRate) {
    // 70 Hz: 14285714 ns a refresh.
    constexpr uint64_t kPeriod = 14'285'714;
    constexpr uint64_t kStart = 5'000'000'000;
    struct Step {
        uint64_t now;   // the present is due
        uint64_t want;  // it goes out
        const char* why;
    };
    const Step steps[] = {
        {kStart, kStart, "the first present goes out at once and starts the grid"},
        {kStart + 1'000'000, kStart + kPeriod, "an early one waits for its refresh"},
        {kStart + kPeriod + 500'000, kStart + 2 * kPeriod, "so does the next"},
        {kStart + 3 * kPeriod + 4'000'000, kStart + 3 * kPeriod + 4'000'000,
         "a late one goes out at once..."},
        {kStart + 3 * kPeriod + 5'000'000, kStart + 4 * kPeriod, "...and the next keeps the grid"},
        {kStart + 6 * kPeriod + 1'000'000, kStart + 6 * kPeriod + 1'000'000,
         "a refresh missed: at once..."},
        {kStart + 6 * kPeriod + 2'000'000, kStart + 7 * kPeriod + 1'000'000,
         "...on a grid started afresh"},
    };
    uint64_t next = 0;
    for (const Step& step : steps)
        EXPECT_EQ(platform::live::gridPresentTime(next, kPeriod, step.now), step.want) << step.why;

    // 63 presents after the first that take 1 ms each: the last goes out 63 refreshes on.
    next = 0;
    uint64_t at = platform::live::gridPresentTime(next, kPeriod, kStart);
    for (int present = 0; present < 63; ++present)
        at = platform::live::gridPresentTime(next, kPeriod, at + 1'000'000);
    EXPECT_EQ(at, kStart + 63 * kPeriod);
}

TEST(Keys, BecomeCharacterCodes) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        int code;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, KMOD_NONE, 27}, {SDLK_a, KMOD_NONE, 'a'},     {SDLK_a, KMOD_LSHIFT, 'A'},
        {SDLK_1, KMOD_NONE, '1'},     {SDLK_SPACE, KMOD_NONE, ' '}, {SDLK_RETURN, KMOD_NONE, '\r'},
        {SDLK_F1, KMOD_NONE, 0},      {SDLK_LEFT, KMOD_NONE, 0},
    };
    for (const Case& c : cases) {
        SDL_Keysym key{};
        key.sym = c.sym;
        key.mod = c.mod;
        EXPECT_EQ(platform::live::keyCode(key), c.code) << SDL_GetKeyName(c.sym);
    }
}

TEST(Recorder, VideoAndSoundLengthsAgree) {
    struct Case {
        uint64_t timeNs;
        uint32_t fps;
        uint64_t framesBefore;
    };
    const Case cases[] = {
        {0, 60, 0},                      // nothing has started before time 0
        {1, 60, 1},                      // frame 0 starts at 0
        {16'666'666, 60, 1},             // frame 1 starts at 16.67 ms
        {16'666'667, 60, 2},             //
        {kNsPerSecond, 60, 60},          // a second holds frames 0 to 59
        {kNsPerSecond + 1, 60, 61},      //
        {kNsPerSecond, 24, 24},          //
        {227 * kNsPerSecond, 60, 13620}  // the length of the show
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::capture::videoFramesBefore(c.timeNs, c.fps), c.framesBefore)
            << c.timeNs << " ns at " << c.fps << " fps";
    EXPECT_EQ(platform::capture::soundFramesFor(60, 60), 48000u);
    EXPECT_EQ(platform::capture::soundFramesFor(13620, 60), 13620u * 800);
    EXPECT_EQ(platform::capture::soundFramesFor(1, 25), 1920u);
    EXPECT_EQ(platform::capture::soundFramesFor(1, 7), 6857u);  // rounded: 6857.14
}

}  // namespace
