// The music player over libopenmpt: W commands found and fired in playing order at the moment
// their row starts, the play status, the refusal of missing and damaged modules, and the
// volume glide.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/music/module.h"
#include "platform/music/player.h"
#include "platform/offline/music_ahead.h"
#include "platform/platform.h"
#include "platform_test_util.h"
#include "support/nonregular_files.h"
#include "support/xm_fixture.h"

namespace {

using platformtest::offlineOptions;
using platformtest::scratchDir;
using xmfixture::kSync;

struct SyncCall {
    uint32_t parameter, position, row;
    uint64_t at;
    bool operator==(const SyncCall& o) const {
        return std::tie(parameter, position, row, at) ==
               std::tie(o.parameter, o.position, o.row, o.at);
    }
};
std::vector<SyncCall> gCalls;

void recordSync(uint32_t parameter, uint32_t position, uint32_t row) {
    gCalls.push_back({parameter, position, row, platform::readCycleCounter()});
}

void putSync(xmfixture::Pattern& pattern, int row, int channel, uint8_t parameter) {
    pattern.at(row, channel).effect = kSync;
    pattern.at(row, channel).parameter = parameter;
}

// Speed 3 at 125 BPM: 60 ms rows (2880 frames at 48 kHz). Pattern 0 carries W in its first
// row and two on one row, entered on the higher channel first; pattern 1 is played twice.
xmfixture::Song syncSong() {
    xmfixture::Song song = xmfixture::makeSong(4, 3, 125);
    song.instruments.push_back(xmfixture::squareInstrument());
    xmfixture::Pattern& first = song.addPattern(4);
    first.at(0, 0) = {xmfixture::note(4, 0), 1};
    putSync(first, 0, 2, 0x01);
    putSync(first, 2, 3, 0x02);
    putSync(first, 2, 1, 0x03);
    xmfixture::Pattern& second = song.addPattern(4);
    putSync(second, 1, 0, 0x04);
    putSync(second, 3, 2, 0x00);
    second.at(2, 1).effect = 0x0C;  // a volume command: formatted "C", not a sync
    second.at(2, 1).parameter = 0x20;
    song.orders = {0, 1, 1};
    return song;
}

// A started offline session with the module loaded.
struct MusicSession {
    platform::Module* module = nullptr;
    explicit MusicSession(const std::string& xmPath) {
        gCalls.clear();
        EXPECT_TRUE(platform::startPlatform(offlineOptions()));
        platform::musicStartup();
        EXPECT_TRUE(platform::musicDetectCard());
        EXPECT_TRUE(platform::musicInit());
        module = platform::musicLoadModule(xmPath.c_str());
    }
    ~MusicSession() {
        platform::musicClose();
        platform::stopPlatform();
    }
};

// A song saved in a scratch folder of its own and loaded straight into the player, without
// the platform front; freed when it goes.
struct LoadedSong {
    platform::music::LoadedModule module;
    bool loaded = false;
    std::string error;  // why it did not load
    LoadedSong(const std::string& name, const xmfixture::Song& song) {
        const std::string path = scratchDir(name) + "/song.xm";
        int code = 0;
        if (!xmfixture::saveXm(song, path))
            error = "could not write " + path;
        else
            loaded = platform::music::loadModule(path, module, code, error);
    }
    ~LoadedSong() { platform::music::freeModule(module); }
    LoadedSong(const LoadedSong&) = delete;
    LoadedSong& operator=(const LoadedSong&) = delete;
};

constexpr uint64_t kMs = 1'000'000;

TEST(MusicSync, FiredOncePerWInPlayingOrderAtTheStartOfItsRow) {
    const std::string dir = scratchDir("sync");
    ASSERT_TRUE(xmfixture::saveXm(syncSong(), dir + "/sync.xm"));
    MusicSession session(dir + "/sync.xm");
    ASSERT_NE(session.module, nullptr) << platform::musicErrorText(platform::musicLastError());

    for (int i = 0; i < 5; ++i) platform::waitHook();
    const uint64_t start = platform::readCycleCounter();
    const platform::PlayHandle play = platform::musicPlayModule(session.module, true);
    ASSERT_NE(play, 0u);
    ASSERT_TRUE(platform::musicSetSyncCallback(play, recordSync));
    // Twelve rows and the first of the second time round.
    for (int i = 0; i < 12 * 60 + 1; ++i) platform::waitHook();

    auto rowAt = [&](int rowsPlayed) { return start + rowsPlayed * 60 * kMs; };
    const std::vector<SyncCall> expected = {
        {0x01, 0, 0, rowAt(0)},  {0x03, 0, 2, rowAt(2)},  {0x02, 0, 2, rowAt(2)},
        {0x04, 1, 1, rowAt(5)},  {0x00, 1, 3, rowAt(7)},  {0x04, 2, 1, rowAt(9)},
        {0x00, 2, 3, rowAt(11)}, {0x01, 0, 0, rowAt(12)},
    };
    EXPECT_EQ(gCalls, expected);

    platform::PlayStatus status{};
    ASSERT_TRUE(platform::musicPlayStatus(play, &status));
    EXPECT_EQ(status.position, 0u);
    EXPECT_EQ(status.pattern, 0u);
    EXPECT_EQ(status.row, 0u);
    EXPECT_EQ(status.syncInfo, 0x01u);
    EXPECT_EQ(status.loopCount, 1u);

    for (int i = 0; i < 60 * 5; ++i) platform::waitHook();
    ASSERT_TRUE(platform::musicPlayStatus(play, &status));
    EXPECT_EQ(status.position, 1u);
    EXPECT_EQ(status.pattern, 1u);
    EXPECT_EQ(status.row, 1u);
    EXPECT_EQ(status.syncInfo, 0x04u);

    // Without a callback the commands still play (syncInfo follows), nothing is called.
    ASSERT_TRUE(platform::musicSetSyncCallback(play, nullptr));
    const size_t calls = gCalls.size();
    for (int i = 0; i < 60 * 3; ++i) platform::waitHook();
    EXPECT_EQ(gCalls.size(), calls);
    ASSERT_TRUE(platform::musicPlayStatus(play, &status));
    EXPECT_EQ(status.syncInfo, 0x00u);
}

TEST(MusicSync, RowEventsLieWithinOnePositionBlockOfTheRowStart) {
    // 131 BPM: rows of 3 x 2.5/131 s, not a whole number of frames, so rows start inside blocks.
    xmfixture::Song song = syncSong();
    song.bpm = 131;
    const std::string dir = scratchDir("sync-timing");
    ASSERT_TRUE(xmfixture::saveXm(song, dir + "/sync.xm"));
    MusicSession session(dir + "/sync.xm");
    ASSERT_NE(session.module, nullptr);
    const platform::PlayHandle play = platform::musicPlayModule(session.module, true);
    ASSERT_TRUE(platform::musicSetSyncCallback(play, recordSync));
    for (int i = 0; i < 680; ++i) platform::waitHook();  // row 12 would begin at 687 ms
    ASSERT_EQ(gCalls.size(), 7u);
    const double rowNs = 3 * 2.5 / 131 * 1e9;
    const int rows[] = {0, 2, 2, 5, 7, 9, 11};
    const double blockNs = platform::music::kPositionBlock * 1e9 / 48000;
    for (size_t i = 0; i < gCalls.size(); ++i) {
        const double late = rows[i] * rowNs - static_cast<double>(gCalls[i].at);
        EXPECT_GE(late, -1.0) << i;
        EXPECT_LT(late, blockNs + 1.0) << i;  // well under a millisecond
    }
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

xmfixture::Song syncSongOfVersion(uint16_t version) {
    xmfixture::Song song = syncSong();
    song.version = version;
    return song;
}

// The layouts of the format: the player reads patterns first from version 1.04 on, the
// instruments first before it.
constexpr uint16_t kVersions[] = {0x0104, 0x0103, 0x0102};

TEST(MusicModule, WCommandsAreFoundByTheirLetterInEveryLayout) {
    for (uint16_t version : kVersions) {
        SCOPED_TRACE(version);
        const LoadedSong song("scan", syncSongOfVersion(version));
        ASSERT_TRUE(song.loaded) << song.error;
        auto at = [&](int pattern, int row) {
            const platform::music::SyncSpan span =
                platform::music::syncCommandsAt(song.module, pattern, row);
            return std::vector<uint8_t>(span.begin, span.end);
        };
        EXPECT_EQ(at(0, 0), std::vector<uint8_t>{0x01});
        EXPECT_EQ(at(0, 2), (std::vector<uint8_t>{0x03, 0x02})) << "channel order within a row";
        EXPECT_EQ(at(1, 2), std::vector<uint8_t>{}) << "other effects are not syncs";
        EXPECT_EQ(at(1, 3), std::vector<uint8_t>{0x00});
        EXPECT_EQ(at(2, 0), std::vector<uint8_t>{}) << "no such pattern";
        EXPECT_EQ(at(0, 4), std::vector<uint8_t>{}) << "no such row";
    }
}

struct BadModuleCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;  // part of the error text
};

TEST(MusicModule, MissingOrDamagedModulesAreRefusedNamingFileAndReason) {
    const std::vector<uint8_t> good = xmfixture::writeXm(syncSong());
    const std::vector<uint8_t> old = xmfixture::writeXm(syncSongOfVersion(0x0103));
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
    auto withVersion = [](std::vector<uint8_t> bytes, uint16_t version) {
        bytes[58] = static_cast<uint8_t>(version);
        bytes[59] = static_cast<uint8_t>(version >> 8);
        return bytes;
    };
    std::vector<uint8_t> noOrders = good;
    noOrders[64] = noOrders[65] = 0;
    std::vector<uint8_t> headerSize = good;
    headerSize[63] = 0x7F;  // about 2 GB of header in a file of a few kilobytes
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.resize(400, 0);
    const BadModuleCase cases[] = {
        {"empty.xm", {}, "the file is empty"},
        {"picture.xm", png, "not an XM module"},
        {"header.xm", cut(100), "cut short"},
        {"header-size.xm", headerSize, "header's size field is impossible: it says 2130706708"},
        {"pattern.xm", cut(350), "pattern 0 runs past the end"},
        {"sample.xm", cut(good.size() - 10), "sample data of instrument 1"},
        {"orders.xm", noOrders, "order list is empty"},
        {"later-version.xm", withVersion(cut(good.size() - 10), 0x0105),
         "sample data of instrument 1"},
        {"unknown-version.xm", withVersion(cut(good.size() - 10), 0xFFFF),
         "sample data of instrument 1"},
        {"earlier-version.xm", std::vector<uint8_t>(old.begin(), old.end() - 10),
         "sample data runs past the end"},
    };
    const std::string dir = scratchDir("bad");
    for (const BadModuleCase& c : cases) {
        const std::string path = dir + "/" + c.name;
        writeBytes(path, c.bytes);
        MusicSession session(path);
        EXPECT_EQ(session.module, nullptr) << c.name;
        const std::string text = platform::musicErrorText(platform::musicLastError());
        EXPECT_NE(platform::musicLastError(), 0) << c.name;
        EXPECT_NE(text.find(path + ": "), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    MusicSession missing(dir + "/hudba.xm");
    EXPECT_EQ(missing.module, nullptr);
    EXPECT_EQ(std::string(platform::musicErrorText(platform::musicLastError())),
              dir + "/hudba.xm: cannot open it: No such file or directory");
}

TEST(MusicModule, OnlyRegularFilesOfAtMostTheLimitAreRead) {
    const std::string dir = scratchDir("files");
    std::vector<std::pair<std::string, std::string>> cases;  // path, error after "<path>: "
    for (const fixtures::SpecialFile& special : fixtures::specialFiles()) {
        const std::string path = dir + "/" + special.name + ".xm";
        ASSERT_TRUE(special.make(path)) << special.name;
        cases.emplace_back(path, special.described);
    }
    // Sparse files: a module's header and then nothing, one byte past the limit and far past
    // it. Their size refuses them before they are read.
    std::vector<uint8_t> header = xmfixture::writeXm(syncSong());
    header.resize(336);
    for (uint64_t size : {uint64_t{platform::music::kMaxModuleBytes} + 1, uint64_t{3} << 30}) {
        const std::string path = dir + "/" + std::to_string(size) + ".xm";
        writeBytes(path, header);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
        cases.emplace_back(path,
                           "the file is larger than a module can be (64 MB at most): it "
                           "holds " +
                               std::to_string(size) + " bytes");
    }
    const std::string notXm = dir + "/not-xm.xm";
    writeBytes(notXm, {'R', 'I', 'F', 'F'});
    ASSERT_EQ(truncate(notXm.c_str(), off_t{3} << 30), 0);
    cases.emplace_back(notXm, "not an XM module (it does not begin with \"Extended Module: \")");
    for (const auto& [path, reason] : cases) {
        platform::music::LoadedModule module;
        int code = 0;
        std::string error;
        EXPECT_FALSE(platform::music::loadModule(path, module, code, error));
        EXPECT_EQ(error, path + ": " + reason);
        EXPECT_NE(code, 0) << path;
        EXPECT_TRUE(module.bytes.empty() || module.bytes.size() <= 336) << path;
    }

    // At the limit exactly, the file is read and judged by its contents.
    const std::string atLimit = dir + "/at-limit.xm";
    writeBytes(atLimit, header);
    ASSERT_EQ(truncate(atLimit.c_str(), static_cast<off_t>(platform::music::kMaxModuleBytes)), 0);
    platform::music::LoadedModule module;
    int code = 0;
    std::string error;
    EXPECT_FALSE(platform::music::loadModule(atLimit, module, code, error));
    EXPECT_EQ(error.find("larger than"), std::string::npos) << error;
    EXPECT_NE(error.find("pattern 0 has a damaged header"), std::string::npos) << error;
    platform::music::freeModule(module);
    // Sparse as they are, files of gigabytes are not left behind for backups and searches.
    std::filesystem::remove_all(dir);
}

TEST(MusicModule, RunningOutOfMemoryIsARefusal) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process instead of failing the allocation";
#endif
    const std::string dir = scratchDir("memory");
    const std::string path = dir + "/hudba.xm";
    std::vector<uint8_t> header = xmfixture::writeXm(syncSong());
    header.resize(336);
    writeBytes(path, header);
    ASSERT_EQ(truncate(path.c_str(), 60 << 20), 0);
    const int status = platformtest::inChild([&] {
        // Room for a few more megabytes than the process holds, not for the file.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (24 << 20);
        const rlimit space{limit, limit};
        if (setrlimit(RLIMIT_AS, &space) != 0) _exit(2);
        platform::music::LoadedModule module;
        int code = 0;
        std::string error;
        const bool loaded = platform::music::loadModule(path, module, code, error);
        _exit(!loaded && code != 0 && error == path + ": there is not enough memory to load it"
                  ? 0
                  : 1);
    });
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: the allocation failure escaped";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MusicModule, EveryCutAndDamagedByteIsHandledWithoutHarm) {
    // Under the sanitizer build this catches any read outside the file.
    const std::string dir = scratchDir("mutations");
    const std::string path = dir + "/mutated.xm";
    auto tryLoad = [&](const std::vector<uint8_t>& bytes) {
        writeBytes(path, bytes);
        platform::music::LoadedModule module;
        int code = 0;
        std::string error;
        const bool loaded = platform::music::loadModule(path, module, code, error);
        EXPECT_EQ(loaded, error.empty());
        platform::music::freeModule(module);
        return loaded;
    };
    for (uint16_t version : kVersions) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> good = xmfixture::writeXm(syncSongOfVersion(version));
        EXPECT_TRUE(tryLoad(good));
        for (size_t size = 0; size < good.size(); ++size) {
            EXPECT_FALSE(tryLoad(std::vector<uint8_t>(good.begin(), good.begin() + size))) << size;
        }
        uint32_t seed = 12345;
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = good;
            for (int flips = 0; flips < 4; ++flips) {
                seed = seed * 1103515245u + 12345u;
                bytes[(seed >> 8) % bytes.size()] = static_cast<uint8_t>(seed >> 24);
            }
            tryLoad(bytes);
        }
    }
}

TEST(MusicPlayer, PlayingOnceEndsInSilence) {
    LoadedSong song("once", syncSong());
    ASSERT_TRUE(song.loaded) << song.error;
    platform::music::Playback playback;
    std::string error;
    ASSERT_TRUE(platform::music::startPlayback(playback, song.module, 48000, false, error));
    // Twelve rows of 2880 frames, then a second of nothing.
    std::vector<float> frames(2 * 96000, 1.0f);
    std::vector<platform::music::RowEvent> events;
    platform::music::render(playback, frames.data(), 96000, events);
    EXPECT_EQ(events.size(), 12u);
    EXPECT_EQ(events.back().loopCount, 0u);
    EXPECT_TRUE(
        std::all_of(frames.begin() + 2 * 40000, frames.end(), [](float v) { return v == 0; }));
    platform::music::stopPlayback(playback);
}

TEST(MusicPlayer, CallsOutOfOrderOrWithBadHandlesFail) {
    const std::string dir = scratchDir("order");
    ASSERT_TRUE(xmfixture::saveXm(syncSong(), dir + "/sync.xm"));
    ASSERT_TRUE(platform::startPlatform(offlineOptions()));
    platform::musicClose();
    EXPECT_FALSE(platform::musicDetectCard()) << "before musicStartup";
    EXPECT_NE(platform::musicLastError(), 0);
    platform::musicStartup();
    EXPECT_EQ(platform::musicLoadModule((dir + "/sync.xm").c_str()), nullptr) << "before musicInit";
    ASSERT_TRUE(platform::musicInit());
    EXPECT_FALSE(platform::musicSetTimerCallbacks(
        0, true, [] {}, nullptr, nullptr));
    platform::Module* module = platform::musicLoadModule((dir + "/sync.xm").c_str());
    ASSERT_NE(module, nullptr);
    platform::PlayStatus status{};
    EXPECT_FALSE(platform::musicPlayStatus(7, &status));
    const platform::PlayHandle play = platform::musicPlayModule(module, true);
    ASSERT_NE(play, 0u);
    EXPECT_EQ(platform::musicPlayModule(module, true), 0u) << "already playing";
    EXPECT_FALSE(platform::musicFreeModule(module)) << "still playing";
    EXPECT_FALSE(platform::musicStopModule(play + 1));
    EXPECT_TRUE(platform::musicStopModule(play));
    EXPECT_FALSE(platform::musicPlayStatus(play, &status)) << "stopped";
    EXPECT_TRUE(platform::musicFreeModule(module));
    EXPECT_FALSE(platform::musicFreeModule(module)) << "freed twice";
    EXPECT_TRUE(platform::musicClose());
    EXPECT_TRUE(platform::musicClose()) << "closing twice is harmless (the failure path closes)";
    platform::stopPlatform();
}

// Renders a module with a constant sample straight through the player and steps the volume
// down every 800 frames (one present at 60 fps), as the fade-out does.
TEST(MusicVolume, TheFadeOutGlidesWithoutSteps) {
    xmfixture::Song song = xmfixture::makeSong(1, 6, 125);
    song.instruments.push_back(xmfixture::constantInstrument(100));
    xmfixture::Pattern& pattern = song.addPattern(64);
    pattern.at(0, 0) = {xmfixture::note(4, 0), 1};
    song.orders = {0};
    LoadedSong dc("volume", song);
    ASSERT_TRUE(dc.loaded) << dc.error;
    platform::music::Playback playback;
    std::string error;
    ASSERT_TRUE(platform::music::startPlayback(playback, dc.module, 48000, true, error));
    std::vector<float> frames(800 * 2);
    std::vector<platform::music::RowEvent> events;
    for (int i = 0; i < 6; ++i) platform::music::render(playback, frames.data(), 800, events);
    const float level = frames[1598];
    ASSERT_GT(std::fabs(level), 0.05f);

    float largestStep = 0;
    float previous = level;
    for (int volume = 63; volume >= 1; --volume) {
        playback.volume = volume;
        platform::music::render(playback, frames.data(), 800, events);
        for (size_t i = 0; i < 800; ++i) {
            largestStep = std::max(largestStep, std::fabs(frames[2 * i] - previous));
            previous = frames[2 * i];
        }
        EXPECT_NEAR(frames[1598], level * volume / 64, 1e-4) << "each step reaches its level";
    }
    // Without the glide each step would jump by level / 64 at once; gliding over 240 frames
    // leaves level / 64 / 240 per frame, plus the source's own ripple.
    EXPECT_LT(largestStep, std::fabs(level) / 64 / 20);
    platform::music::stopPlayback(playback);
}

TEST(MusicVolume, GlideLandsExactlyOnItsLevel) {
    platform::music::VolumeRamp ramp;
    std::vector<float> ones(2 * 300, 1.0f);
    platform::music::applyVolume(ramp, 32, 240, ones.data(), 300);
    EXPECT_NEAR(ones[2 * 119], 0.75f, 1e-5f) << "half way";
    EXPECT_EQ(ones[2 * 239], 0.5f);
    EXPECT_EQ(ones[2 * 299], 0.5f);
    std::fill(ones.begin(), ones.end(), 1.0f);
    platform::music::applyVolume(ramp, 99, 240, ones.data(), 300);  // clamped to 64
    EXPECT_EQ(ones[2 * 299], 1.0f);
}

// What a run hears of the music: the frames after the volume, and each row with the frame it
// begins on counted from the start of the playback.
struct Heard {
    std::vector<float> frames;
    std::vector<std::tuple<uint64_t, uint32_t, uint32_t, uint32_t, uint32_t, std::vector<uint8_t>>>
        rows;

    void add(const float* stepFrames, size_t count, uint64_t start,
             const std::vector<platform::music::RowEvent>& events) {
        frames.insert(frames.end(), stepFrames, stepFrames + 2 * count);
        for (const platform::music::RowEvent& e : events)
            rows.emplace_back(start + e.frame, e.position, e.pattern, e.row, e.loopCount,
                              std::vector<uint8_t>(e.sync.begin, e.sync.end));
    }
};

// A step of virtual time: the frames it renders, and the volume set before it.
struct MusicStep {
    size_t frames;
    int volume;
};

// Plays `steps` of virtual time on `playback`, `take` giving each step's frames and the rows
// that begin in them.
template <typename Take>
Heard hear(platform::music::Playback& playback, const std::vector<MusicStep>& steps, Take take) {
    Heard heard;
    uint64_t at = 0;
    for (const MusicStep& step : steps) {
        playback.volume = step.volume;
        std::vector<float> frames(2 * step.frames);
        std::vector<platform::music::RowEvent> events;
        take(frames.data(), step.frames, events);
        heard.add(frames.data(), step.frames, at, events);
        at += step.frames;
    }
    return heard;
}

// Renders each step on the calling thread, as the offline run does by default.
Heard heardInline(platform::music::LoadedModule& module, bool loop,
                  const std::vector<MusicStep>& steps) {
    platform::music::Playback playback;
    std::string error;
    EXPECT_TRUE(platform::music::startPlayback(playback, module, 48000, loop, error)) << error;
    const Heard heard = hear(playback, steps, [&](float* frames, size_t count, auto& events) {
        platform::music::render(playback, frames, count, events);
    });
    platform::music::stopPlayback(playback);
    return heard;
}

// Renders ahead on the music thread and takes each step from it.
Heard heardAhead(platform::offline::MusicAhead& ahead, platform::music::LoadedModule& module,
                 bool loop, const std::vector<MusicStep>& steps) {
    platform::music::Playback playback;
    std::string error;
    EXPECT_TRUE(platform::music::startPlayback(playback, module, 48000, loop, error)) << error;
    platform::offline::startMusicAhead(ahead, &playback);
    const Heard heard = hear(playback, steps, [&](float* frames, size_t count, auto& events) {
        platform::offline::takeMusic(ahead, frames, count, events);
        platform::music::applyPlaybackVolume(playback, frames, count);
    });
    platform::offline::stopMusicAhead(ahead);
    platform::music::stopPlayback(playback);
    return heard;
}

std::vector<MusicStep> repeatedSteps(size_t count, size_t frames, int volume = 64) {
    return std::vector<MusicStep>(count, MusicStep{frames, volume});
}

TEST(MusicAhead, GivesTheFramesAndRowsOfRenderingInline) {
    // Presents at 60 fps with the waits of a calibration between them, and a fade-out.
    std::vector<MusicStep> show = repeatedSteps(30, 800);
    for (const MusicStep& wait : repeatedSteps(45, 48)) show.push_back(wait);
    for (int volume = 64; volume >= 0; --volume) show.push_back({800, volume});
    // Steps that end inside the thread's chunks and across them.
    std::vector<MusicStep> ragged;
    for (int i = 0; i < 60; ++i)
        ragged.push_back({i % 2 ? platform::offline::kAheadChunkFrames - 8 : size_t{24}, 64});
    struct Case {
        const char* name;
        bool loop;
        std::vector<MusicStep> steps;
    };
    const Case cases[] = {
        {"presents, waits and a fade", true, show},
        {"presents at 15 fps", true, repeatedSteps(50, 3200)},
        {"one position block at a time", true, repeatedSteps(5000, 8)},
        {"steps across the chunks", true, ragged},
        {"played once to its end, then silence", false, repeatedSteps(80, 800)},
    };
    LoadedSong song("ahead", syncSong());
    ASSERT_TRUE(song.loaded) << song.error;
    // One thread state for every case: it starts again on each new playback.
    platform::offline::MusicAhead ahead;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Heard expected = heardInline(song.module, c.loop, c.steps);
        const Heard got = heardAhead(ahead, song.module, c.loop, c.steps);
        ASSERT_EQ(got.frames.size(), expected.frames.size());
        EXPECT_EQ(std::memcmp(got.frames.data(), expected.frames.data(),
                              expected.frames.size() * sizeof(float)),
                  0)
            << "the same samples, bit for bit";
        EXPECT_EQ(got.rows, expected.rows);
        EXPECT_GE(expected.rows.size(), 12u) << "the song's rows were heard";
    }
}

TEST(MusicAhead, ServesOnlyStepsOfWholePositionBlocks) {
    struct Case {
        uint32_t sampleRate;
        uint32_t fps;
        uint64_t waitNs;
        bool fits;
    };
    const Case cases[] = {
        {48000, 60, 1'000'000, true},      // 800 and 48 frames
        {48000, 15, 1'000'000, true},      // 3200
        {48000, 6000, 1'000'000, true},    // 8: one block
        {48000, 144, 1'000'000, false},    // 333.33 frames
        {48000, 7, 1'000'000, false},      // 6857.14
        {48000, 12000, 1'000'000, false},  // 4: half a block
        {48000, 64, 1'000'000, false},     // 750: whole frames, not whole blocks
        {48000, 60, 100'000, false},       // waits of 4.8 frames
        {48000, 60, 1'500'000, true},      // waits of 72
        {44100, 60, 1'000'000, false},     // 735 and 44.1
        {48000, 0, 1'000'000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::offline::stepsAreWholeBlocks(c.sampleRate, c.fps, c.waitNs), c.fits)
            << c.sampleRate << " Hz, " << c.fps << " fps, waits of " << c.waitNs << " ns";
}

}  // namespace
