// The finished soundtrack as the show plays it: generated into a temporary directory, loaded by
// libopenmpt, its sync events timed with the show's clock formulas and its rendering measured.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <libopenmpt/libopenmpt.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "music/analysis.h"
#include "music/music.h"
#include "platform/music/module.h"
#include "platform/music/player.h"

namespace {

namespace fs = std::filesystem;

constexpr double kOrderZeroTicks = 227.8;
constexpr double kEntryStart[13] = {0,    2400,  2980,  3670,  4750,  6487, 8350,
                                    9930, 12420, 13580, 14300, 15270, 15894};
constexpr double kShowEnd = 15894;
// The final fade: 63 frames, at 60 frames per second in the offline show (about 74 ticks).
constexpr double kFadeTicks = 63.0 / 60.0 * 70.0;

std::vector<uint8_t> generate(const fs::path& dir) {
    fs::create_directories(dir);
    EXPECT_TRUE(gen::writeMusic(dir.string()));
    return musictest::readFile((dir / "hudba.xm").string());
}

// A W command as the module's pattern data holds it, in playing order, timed by libopenmpt's
// own position arithmetic (exact: no rendering granularity).
struct Event {
    int order, row;
    double seconds;
    double tick, halfRow;  // demo ticks
};

class Soundtrack : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("lockstep_music_" + std::to_string(::getpid()));
        bytes_ = generate(dir_);
        playback_ = musictest::play(bytes_, 600);
        std::ostringstream log;
        openmpt::module mod(bytes_.data(), bytes_.size(), log);
        const double orderOne = mod.set_position_order_row(1, 0);
        auto tickAt = [&](double seconds) {
            return kOrderZeroTicks * (seconds - orderOne) / orderOne;
        };
        for (int order = 0; order < mod.get_num_orders(); ++order) {
            const int pattern = mod.get_order_pattern(order);
            const int rows = mod.get_pattern_num_rows(pattern);
            for (int row = 0; row < rows; ++row) {
                for (int ch = 0; ch < mod.get_num_channels(); ++ch) {
                    if (mod.format_pattern_row_channel_command(
                            pattern, row, ch, openmpt::module::command_effect) != "W")
                        continue;
                    const double seconds = mod.set_position_order_row(order, row);
                    const double at = tickAt(seconds);
                    const double next = row + 1 < rows
                                            ? tickAt(mod.set_position_order_row(order, row + 1))
                                            : tickAt(mod.set_position_order_row(order + 1, 0));
                    events_.push_back({order, row, seconds, at, (next - at) / 2});
                }
            }
        }
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    static size_t frameOf(double tick) { return size_t(musictest::frameOfTick(playback_, tick)); }

    static fs::path dir_;
    static std::vector<uint8_t> bytes_;
    static musictest::Playback playback_;
    static std::vector<Event> events_;
};

fs::path Soundtrack::dir_;
std::vector<uint8_t> Soundtrack::bytes_;
musictest::Playback Soundtrack::playback_;
std::vector<Event> Soundtrack::events_;

TEST_F(Soundtrack, LoadsCleanlyAsAnExtendedModule) {
    ASSERT_FALSE(bytes_.empty());
    std::ostringstream log;
    openmpt::module mod(bytes_.data(), bytes_.size(), log);
    EXPECT_EQ(mod.get_metadata("type"), "xm");
    EXPECT_EQ(log.str(), "") << "libopenmpt reported problems while loading";
    EXPECT_EQ(playback_.log, "");
    EXPECT_GE(mod.get_num_instruments(), 4);
}

TEST_F(Soundtrack, SameBytesEveryRun) {
    const std::vector<uint8_t> again = generate(dir_ / "again");
    EXPECT_EQ(again, bytes_);
}

TEST_F(Soundtrack, SyncEventsLandWhereTheShowCountsOnThem) {
    ASSERT_GE(events_.size(), 10u);
    for (const Event& e : events_)
        EXPECT_GT(e.order, 0) << "order 0 is not counted and must hold none";

    // Each W row holds one command: several on a row would count as several events.
    std::set<std::pair<int, int>> rows;
    for (const Event& e : events_)
        EXPECT_TRUE(rows.insert({e.order, e.row}).second)
            << "order " << e.order << " row " << e.row;

    struct Anchor {
        size_t index;
        double tick;
    };
    for (const Anchor& a : {Anchor{0, 2341.008}, Anchor{1, 4677.037}, Anchor{8, 8338.028919}}) {
        const Event& e = events_[a.index];
        EXPECT_NEAR(e.tick, a.tick, e.halfRow) << "event " << a.index + 1;
        // The clock takes this event as its anchor: within a tick it never jumps noticeably.
        EXPECT_NEAR(e.tick, a.tick, 1.0) << "event " << a.index + 1;
    }
    for (size_t i = 2; i < 8; ++i) {
        EXPECT_GE(events_[i].tick, 4677.0) << "event " << i + 1;
        EXPECT_LE(events_[i].tick, 4745.0) << "event " << i + 1;
        EXPECT_GT(events_[i].tick, events_[i - 1].tick) << "the reveal runs forward";
    }
    for (size_t i = 9; i < events_.size(); ++i) {
        EXPECT_GE(events_[i].tick, 9930.0) << "event " << i + 1;
        EXPECT_LE(events_[i].tick, 12419.0) << "event " << i + 1;
    }
}

TEST_F(Soundtrack, SyncEventsAreHeardWhenTheyAreTimed) {
    // The rendering walks the same rows in the same order, each within a few frames of the
    // time the pattern arithmetic gives.
    const auto& heard = playback_.events;
    ASSERT_EQ(heard.size(), events_.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].order, events_[i].order);
        EXPECT_EQ(heard[i].row, events_[i].row);
        const double late = heard[i].frame - events_[i].seconds * musictest::kRate;
        EXPECT_GT(late, -0.5) << "event " << i + 1;
        EXPECT_LT(late, musictest::kPositionStep + 0.5) << "event " << i + 1;
    }
}

TEST_F(Soundtrack, TheShowsPlayerFiresTheSameEvents) {
    // Through the music adapter the show uses: the file passes its checks, and its sync
    // callback would fire for the same rows at the same demo ticks.
    namespace pm = platform::music;
    pm::LoadedModule module;
    int code = 0;
    std::string error;
    ASSERT_TRUE(pm::loadModule((dir_ / "hudba.xm").string(), module, code, error)) << error;
    pm::Playback playback;
    ASSERT_TRUE(pm::startPlayback(playback, module, musictest::kRate, true, error)) << error;
    constexpr size_t kBlock = 4800;
    std::vector<float> frames(kBlock * 2);
    std::vector<pm::RowEvent> rows;
    double orderOne = -1;
    std::vector<double> syncFrames;
    for (uint64_t base = 0; base < uint64_t(600 * musictest::kRate); base += kBlock) {
        rows.clear();
        pm::render(playback, frames.data(), kBlock, rows);
        bool looped = false;
        for (const pm::RowEvent& e : rows) {
            if (e.loopCount > 0) looped = true;
            if (looped) break;
            if (e.position == 1 && e.row == 0 && orderOne < 0) orderOne = double(base + e.frame);
            for (const uint8_t* p = e.sync.begin; p != e.sync.end; ++p)
                syncFrames.push_back(double(base + e.frame));
        }
        if (looped) break;
    }
    pm::stopPlayback(playback);
    pm::freeModule(module);

    ASSERT_GT(orderOne, 0);
    ASSERT_EQ(syncFrames.size(), events_.size());
    for (size_t i = 0; i < syncFrames.size(); ++i) {
        const double tick = kOrderZeroTicks * (syncFrames[i] - orderOne) / orderOne;
        EXPECT_NEAR(tick, events_[i].tick, 0.1) << "event " << i + 1;
    }
}

TEST_F(Soundtrack, OutlastsTheShowThenLoopsToTheStart) {
    ASSERT_GT(playback_.orderOneFrame, 0);
    // Order 0 sets the tick: it should be close to the nominal 1/70 s.
    const double tickSeconds = playback_.orderOneFrame / musictest::kRate / kOrderZeroTicks;
    EXPECT_NEAR(1.0 / tickSeconds, 70.0, 1.0);
    EXPECT_TRUE(playback_.looped);
    const double endTick = musictest::demoTick(playback_, double(playback_.samples.size() / 2));
    EXPECT_GE(endTick, kShowEnd + kFadeTicks);
    EXPECT_LE(endTick, kShowEnd + 1000) << "the tail is long enough for the fade, no longer";
}

TEST_F(Soundtrack, NeverClipsAndNoSectionIsSilent) {
    const auto& s = playback_.samples;
    const size_t end = frameOf(kShowEnd + kFadeTicks);
    ASSERT_LE(end, s.size() / 2);
    EXPECT_LT(musictest::peak(s, 0, s.size() / 2), 0.891) << "peaks must stay below -1 dBFS";
    const double integrated = musictest::loudness(s, 0, end);
    EXPECT_NEAR(integrated, -14.0, 1.0) << "integrated loudness in LUFS";
    for (int k = 0; k < 12; ++k) {
        const double lufs =
            musictest::loudness(s, frameOf(kEntryStart[k]), frameOf(kEntryStart[k + 1]));
        EXPECT_GT(lufs, -22.0) << "entry " << k + 1 << " is too quiet";
        EXPECT_LT(lufs, -10.0) << "entry " << k + 1 << " is too loud";
    }
    // The lattice is the peak of the piece.
    const double lattice = musictest::loudness(s, frameOf(9930), frameOf(12420));
    for (int k : {0, 1, 8, 11})
        EXPECT_GT(
            lattice,
            musictest::loudness(s, frameOf(kEntryStart[k]), frameOf(kEntryStart[k + 1])) + 1.0)
            << "entry " << k + 1;
}

}  // namespace
