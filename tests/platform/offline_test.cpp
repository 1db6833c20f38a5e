// The offline backend: virtual time, the refresh timer against presents and waits, the
// simulation switches, the frame and sound outputs and how a run that ends early leaves them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/offline/outputs.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform_test_util.h"
#include "support/png_io.h"
#include "support/xm_fixture.h"

namespace {

namespace fs = std::filesystem;
using platformtest::inChild;
using platformtest::offlineOptions;
using platformtest::readFile;
using platformtest::readText;
using platformtest::scratchDir;

// Tests the offline backend, whose virtual clock moves only when a surface is presented (1/fps
// each) or waitHook is called (1 ms each). Timer callbacks fire at the boundaries of the refresh
// grid. The tests also cover the startup switches (modes, free memory, refresh rate, escapeAt) and
// the outputs: PNG frames with frames.csv, and a WAV of the sound, including runs that end without
// stopPlatform. The clock reads the tick and sync counters handed to attachClock, while the timer
// callbacks fill gRefreshes and gRefreshMoments. Session resets all of these, so each test starts
// from zero, and sets the platform up in a fixed order that close undoes in reverse.
std::atomic<uint32_t> gTick{0};
std::atomic<uint32_t> gSyncs{0};
std::atomic<uint32_t> gRefreshes{0};
// The virtual clock value, in nanoseconds, seen by each refresh callback in firing order; the
// clock test checks entry k against boundary k + 1.
std::vector<uint64_t> gRefreshMoments;

// Timer callback used by the clock tests: counts the refresh and records when, on the virtual
// clock, it ran.
void countRefresh() {
    ++gRefreshes;
    gRefreshMoments.push_back(platform::readCycleCounter());
}

// One offline session: platform started, a 320 x 240 console and surface open.
struct Session {
    platform::Console* console = nullptr;
    platform::Surface* surface = nullptr;

    // Clears the shared counters first, so refreshes or ticks left by an earlier session cannot
    // leak into this one's expectations.
    explicit Session(const platform::Options& options) {
        gTick = 0;
        gSyncs = 0;
        gRefreshes = 0;
        gRefreshMoments.clear();
        EXPECT_TRUE(platform::startPlatform(options));
        platform::attachClock(&gTick, &gSyncs);
        platform::musicStartup();
        console = platform::createConsole();
        platform::openConsole(console, 320, 240);
        surface = platform::createSurface(console, 320, 240);
    }
    ~Session() { close(); }

    // Does nothing and reports success once the console is gone, so the destructor after an
    // explicit close() is harmless. The result is stopPlatform's, which the output tests check
    // because files are finished there.
    bool close() {
        if (!console) return true;
        platform::musicClose();
        platform::releaseSurface(surface);
        platform::releaseConsole(console);
        console = nullptr;
        // The clock is detached before stopping so the backend no longer reads this session's
        // counters.
        platform::attachClock(nullptr, nullptr);
        return platform::stopPlatform();
    }

    void present() { platform::presentSurface(surface); }
};

// One clock scenario: presents each advance 1/fps, waits each advance 1 ms, then the refresh count
// and clock value (ns) are checked; why labels the failure.
struct ClockCase {
    uint32_t refreshMilliHz;
    uint32_t fps;
    int presents;
    int waits;
    uint32_t refreshes;
    uint64_t now;
    const char* why;
};

TEST(OfflineClock, RefreshBoundariesAgainstPresentsAndWaits) {
    // For example, 70 Hz with 6 presents at 60 fps reaches 100 ms, and boundaries fall every 14.29
    // ms, so 7 fire. With 7 presents at 7 fps, flooring each step to 142,857,142 ns would give
    // 999,999,994, so reaching exactly 1e9 shows time is kept without per-step rounding loss.
    const ClockCase cases[] = {
        {60000, 60, 60, 0, 60, 1'000'000'000, "60 Hz against 60 fps: one refresh per present"},
        {70000, 60, 6, 0, 7, 100'000'000, "70 Hz against 60 fps: 7 refreshes in 6 presents"},
        {70000, 60, 0, 1000, 70, 1'000'000'000, "1 ms waits: 70 refreshes a second"},
        {60000, 60, 0, 16, 0, 16'000'000, "the first 60 Hz boundary lies at 16.67 ms"},
        {60000, 60, 0, 17, 1, 17'000'000, "and is crossed by the 17th wait"},
        {70000, 60, 1, 3, 1, 19'666'666, "presents and waits add up"},
        {70000, 7, 7, 0, 70, 1'000'000'000, "the remainders of 1/7 s add up to one second"},
    };
    for (const ClockCase& c : cases) {
        platform::Options options = offlineOptions();
        options.refreshMilliHz = c.refreshMilliHz;
        options.fps = c.fps;
        Session session(options);
        ASSERT_TRUE(platform::musicSetTimerCallbacks(c.refreshMilliHz, true, countRefresh, nullptr,
                                                     nullptr));
        for (int i = 0; i < c.presents; ++i) {
            session.present();
            // Only when the refresh rate equals the frame rate does every present cross exactly
            // one boundary, so the running count can be checked after each one.
            if (c.refreshMilliHz == c.fps * 1000) {
                EXPECT_EQ(gRefreshes, static_cast<uint32_t>(i + 1)) << c.why;
            }
        }
        for (int i = 0; i < c.waits; ++i) platform::waitHook();
        EXPECT_EQ(gRefreshes, c.refreshes) << c.why;
        // Virtual time in nanoseconds: 60 presents at 60 fps is 1'000'000'000, and 1 present plus
        // 3 waits at 60 fps is 16,666,666 + 3,000,000.
        EXPECT_EQ(platform::readCycleCounter(), c.now) << c.why;
        // Each callback sees the clock at its own boundary, floor(k / rate).
        for (size_t k = 0; k < gRefreshMoments.size(); ++k)
            EXPECT_EQ(gRefreshMoments[k], (k + 1) * 1'000'000'000'000ull / c.refreshMilliHz)
                << c.why;
    }
}

// The timer follows boundaries at multiples of 1/70 s counted from time 0, not from when it is
// installed. Installed at 20 ms, the next boundary is 2/70 s = 28,571,428 ns, which falls within
// the following 10 ms of waits. Once the callbacks are removed, 100 more ms bring no further call.
TEST(OfflineClock, TimerRunsOnTheDisplayGridFromWhenItIsInstalled) {
    Session session(offlineOptions());
    for (int i = 0; i < 20; ++i) platform::waitHook();  // 20 ms, one 70 Hz boundary passes unseen
    ASSERT_TRUE(platform::musicSetTimerCallbacks(70000, true, countRefresh, nullptr, nullptr));
    for (int i = 0; i < 10; ++i) platform::waitHook();
    ASSERT_EQ(gRefreshMoments.size(), 1u);
    EXPECT_EQ(gRefreshMoments[0], 28'571'428u);
    ASSERT_TRUE(platform::musicRemoveTimerCallbacks());
    for (int i = 0; i < 100; ++i) platform::waitHook();
    EXPECT_EQ(gRefreshes, 1u);
}

TEST(OfflineSwitches, ModesMemoryRefreshRate) {
    platform::Options options = offlineOptions();
    // Only 640 x 480 is offered, so the 320 x 240 open in Session and the one below both fail.
    options.modes = {{640, 480}};
    options.refreshMilliHz = 0;
    Session session(options);
    EXPECT_FALSE(platform::openConsole(session.console, 320, 240));
    // A failed open leaves the console not ok, and no surface can be created on it.
    EXPECT_FALSE(platform::consoleOk(session.console));
    EXPECT_EQ(platform::createSurface(session.console, 320, 240), nullptr);
    EXPECT_TRUE(platform::openConsole(session.console, 640, 480));
    EXPECT_TRUE(platform::consoleOk(session.console));
    // refreshMilliHz of 0 is reported as a refresh rate of 0.
    EXPECT_EQ(platform::musicRefreshRate(), 0u);
    // Without freeMemory given, the reported amount is above this bound.
    EXPECT_GT(platform::queryFreeMemory(), 31981568u);

    platform::Options none = offlineOptions();
    none.modes.clear();
    none.freeMemory = 31981567;
    Session empty(none);
    // With an empty mode list, every common size is refused.
    for (auto [w, h] : {std::pair{320, 240}, {400, 300}, {512, 384}, {640, 480}, {800, 600}})
        EXPECT_FALSE(platform::openConsole(empty.console, w, h));
    // A given free memory amount is reported exactly as set.
    EXPECT_EQ(platform::queryFreeMemory(), 31981567u);
}

TEST(LiveSwitches, FreeMemoryIsMeasuredUnlessGiven) {
    // The live measurement must be positive and no larger than the MemTotal figure, the first
    // entry of /proc/meminfo, given in kB.
    const uint64_t measured = platform::systemFreeMemory();
    EXPECT_GT(measured, 0u);
    uint64_t totalKb = 0;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    meminfo >> key >> totalKb;
    EXPECT_LE(measured, totalKb * 1024);

    // The live backend on SDL's memory-only display, which it takes only when asked by name.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Default options select the live backend; setting freeMemorySet makes the given amount win
    // over the measurement.
    platform::Options options;  // no --offline
    options.freeMemory = 12345;
    options.freeMemorySet = true;
    ASSERT_TRUE(platform::startPlatform(options));
    EXPECT_EQ(platform::queryFreeMemory(), 12345u);
    platform::stopPlatform();
    // The variable is removed again so later tests do not inherit the driver choice.
    unsetenv("SDL_VIDEODRIVER");
}

TEST(OfflineDisplay, SurfaceLocksAndConsoleError) {
    Session session(offlineOptions());
    // Locking twice without an unlock hands back the same buffer.
    uint32_t* first = platform::lockSurface(session.surface);
    uint32_t* second = platform::lockSurface(session.surface);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Index 76799 is the last pixel of 320 x 240 (320 * 240 - 1).
    first[76799] = 0x00123456;
    session.present();
    EXPECT_EQ(platform::lockSurface(session.surface)[76799], 0x00123456u)
        << "presents keep the pixels";
    platform::unlockSurface(session.surface);

    testing::internal::CaptureStdout();
    // consoleError prints the message with a "ptc error: " prefix on stdout and leaves the console
    // not ok. After that a present shows nothing and leaves the clock where it was.
    platform::consoleError(session.console, "could not create surface");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ptc error: could not create surface\n");
    EXPECT_FALSE(platform::consoleOk(session.console));
    const uint64_t before = platform::readCycleCounter();
    session.present();
    EXPECT_EQ(platform::readCycleCounter(), before) << "nothing is shown, no time passes";
}

// Refresh callback that puts the tick at 5 on the third refresh only and at 2 on every other, so
// the escape tick is touched once and then left.
void stepTickTo5ThenBack() {
    gTick = ++gRefreshes == 3 ? 5 : 2;
}

TEST(OfflineSwitches, EscapeAtWaitsFromTheTickOnceTheTimelineStarted) {
    platform::Options options = offlineOptions();
    options.escapeAt = 5;
    Session session(options);
    // A tick already past escapeAt is ignored until timelineStarted is called.
    gTick = 9;
    EXPECT_FALSE(platform::keyWaiting()) << "the clock is compared only once the timeline started";
    gTick = 0;
    platform::timelineStarted();
    EXPECT_FALSE(platform::keyWaiting());
    // The tick touches 5 for one refresh only (as when an anchor sets the clock back): the key
    // stays waiting all the same, and is read once.
    ASSERT_TRUE(
        platform::musicSetTimerCallbacks(70000, true, stepTickTo5ThenBack, nullptr, nullptr));
    // 100 ms at 70 Hz gives 7 refreshes; the third, at about 42.9 ms, is the one that sets the
    // tick to 5. The key is latched then and still waits once the tick is back at 2.
    for (int i = 0; i < 100; ++i) platform::waitHook();
    EXPECT_EQ(gTick, 2u);
    EXPECT_TRUE(platform::keyWaiting());
    // 27 is read once; the next read finds no key and returns 0.
    EXPECT_EQ(platform::readKey(), 27);
    EXPECT_FALSE(platform::keyWaiting());
    EXPECT_EQ(platform::readKey(), 0);
}

TEST(OfflineSwitches, EscapeAtTickZeroWaitsAtTheTimelineStart) {
    platform::Options options = offlineOptions();
    // With escapeAt 0, the key becomes waiting at timelineStarted itself, with no refresh needed.
    options.escapeAt = 0;
    Session session(options);
    EXPECT_FALSE(platform::keyWaiting());
    platform::timelineStarted();
    EXPECT_TRUE(platform::keyWaiting());
}

// Frame-dependent test colour: x goes to the red byte, y to green, and frame * 0x40 to blue. The
// mask keeps 24 bits, so red is x modulo 256. For frame 1, x 2, y 3 the value is 0x020000 + 0x300
// + 0x40 = 0x020340.
uint32_t framePixel(int frame, int x, int y) {
    return static_cast<uint32_t>((x * 0x010000 + y * 0x000100 + frame * 0x40) & 0x00FFFFFF);
}

TEST(OfflineOutputs, FramesAsPngWithTheirCsvLine) {
    const std::string dir = scratchDir("frames");
    // Left by an earlier, longer run: removed, so that the directory shows this run only.
    for (const char* stale : {"000003.png", "000004.png"})
        std::ofstream(fs::path(dir) / stale) << "old";
    // This run writes indices 0 to 2 only, and the stale 3 and 4 must be gone by the end.
    platform::Options options = offlineOptions();
    options.framesDir = dir;
    {
        Session session(options);
        for (int frame = 0; frame < 3; ++frame) {
            uint32_t* pixels = platform::lockSurface(session.surface);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x)
                    pixels[y * 320 + x] = framePixel(frame, x, y) | 0xAB000000;
            platform::unlockSurface(session.surface);
            // Tick and sync values set before the present are those written on that frame's CSV
            // line.
            gTick = 10 * frame;
            gSyncs = frame;
            session.present();
            gTick = 999;  // values after the present must not reach the file
        }
        // The index is only written when the platform stops, so after three presents it must still
        // be absent.
        EXPECT_FALSE(fs::exists(fs::path(dir) / "frames.csv")) << "complete only at the end";
        EXPECT_TRUE(session.close());
    }
    EXPECT_EQ(readText(dir + "/frames.csv"), "index,tick,sync_count\n0,0,0\n1,10,1\n2,20,2\n");
    for (int frame = 0; frame < 3; ++frame) {
        char name[32];
        // Frame files are named by their six-digit zero-padded index.
        std::snprintf(name, sizeof name, "/%06d.png", frame);
        fixtures::PngPicture picture;
        ASSERT_TRUE(fixtures::readPng(dir + name, picture)) << name;
        EXPECT_EQ(picture.width, 320);
        EXPECT_EQ(picture.height, 240);
        EXPECT_EQ(picture.colourType, 2) << "RGB";
        bool same = true;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                same = same && picture.pixels[y * 320 + x] == framePixel(frame, x, y);
        EXPECT_TRUE(same) << name;
    }
    std::vector<std::string> names;
    // The listing is sorted because directory_iterator gives no order.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"000000.png", "000001.png", "000002.png", "frames.csv"}));
}

// Frames of every kind the encoder meets, read back by libpng (which checks every chunk's CRC and
// the deflate stream): the same pixels, in an 8-bit RGB file.
TEST(OfflineOutputs, PngFramesDecodeToTheirPixels) {
    uint32_t seed = 0x1234567;
    // Pseudo-random pixels from a linear congruential step, shared by several cases so each
    // continues the sequence.
    auto noise = [&](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return seed;  // the top byte too, which the file must not carry
    };
    struct Case {
        const char* name;
        int width, height;
        std::function<uint32_t(int, int)> pixel;
    };
    const Case cases[] = {
        {"a show frame of noise, which does not compress", 320, 240, noise},
        {"a flat frame", 320, 240, [](int, int) { return 0x00203040u; }},
        {"steps that wrap the Sub filter's differences", 320, 240,
         [](int x, int y) { return static_cast<uint32_t>((x * 0x5F3A1Du + y * 0x010101u)); }},
        {"one pixel", 1, 1, [](int, int) { return 0xFFFFFFFFu; }},
        {"one row", 321, 1, noise},
        {"one column", 1, 240, noise},
        {"an odd size", 7, 3, noise},
    };
    const std::string dir = scratchDir("png");
    // A single encoder is reused over every size and then freed, so state kept between frames must
    // not spoil a later, different frame.
    platform::offline::PngEncoder encoder;  // one for all, as a writer thread keeps it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) pixels.push_back(c.pixel(x, y));
        std::string error;
        const std::string path = dir + "/frame.png";
        ASSERT_TRUE(
            platform::offline::writePng(path, pixels.data(), c.width, c.height, encoder, error))
            << error;
        fixtures::PngPicture picture;
        ASSERT_TRUE(fixtures::readPng(path, picture, &error)) << error;
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.colourType, 2) << "RGB";
        EXPECT_EQ(picture.bitDepth, 8);
        ASSERT_EQ(picture.pixels.size(), pixels.size());
        size_t differing = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            differing += picture.pixels[i] != (pixels[i] & 0x00FFFFFF);
        EXPECT_EQ(differing, 0u);
    }
    // Sizes no frame has are refused, and leave no file.
    const uint32_t pixel = 0;
    // Zero, negative and 1 << 15 sizes must fail with "cannot be encoded" and leave no file
    // behind.
    for (const auto& [width, height] :
         {std::pair{0, 240}, std::pair{320, 0}, std::pair{-1, 1}, std::pair{1 << 15, 1}}) {
        std::string error;
        EXPECT_FALSE(platform::offline::writePng(dir + "/refused.png", &pixel, width, height,
                                                 encoder, error))
            << width << " x " << height;
        EXPECT_NE(error.find("cannot be encoded"), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(dir + "/refused.png"));
    }
    std::string error;
    // An unopenable path fails, and the error carries the system's message.
    EXPECT_FALSE(
        platform::offline::writePng(dir + "/missing/frame.png", &pixel, 1, 1, encoder, error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    platform::offline::freePngEncoder(encoder);
}

// A frames directory under a regular file and a sound file in a missing directory each make
// startPlatform fail, naming the path on stderr.
TEST(OfflineOutputs, UnwritableTargetsAreRefusedAtStart) {
    const std::string dir = scratchDir("unwritable");
    std::ofstream(dir + "/file") << "x";
    platform::Options options = offlineOptions();
    options.framesDir = dir + "/file/frames";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::startPlatform(options));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(dir + "/file/frames"), std::string::npos);

    options = offlineOptions();
    options.audioFile = dir + "/missing/sound.wav";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::startPlatform(options));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("sound.wav"), std::string::npos);
}

// Plays a small module for `presents` frames with a fade in the second half, writing the sound.
void playAndRecord(const std::string& wavPath, const std::string& xmPath, int presents) {
    platform::Options options = offlineOptions();
    options.audioFile = wavPath;
    Session session(options);
    ASSERT_TRUE(platform::musicInit());
    platform::Module* module = platform::musicLoadModule(xmPath.c_str());
    ASSERT_NE(module, nullptr);
    // Seven 1 ms waits start the music at 7 ms, off the 1/60 s grid, before any present.
    for (int i = 0; i < 7; ++i) platform::waitHook();  // the music starts off the frame grid
    const platform::PlayHandle play = platform::musicPlayModule(module, true);
    ASSERT_NE(play, 0u);
    for (int i = 0; i < presents; ++i) {
        session.present();
        // For 90 presents, the volume drops by one per present from 64 at i = 45 to 20 at i = 89.
        if (i >= presents / 2) platform::musicSetVolume(play, 64 - (i - presents / 2));
    }
    // Stop, free and close must all succeed, since the WAV file is finished when the session
    // closes.
    EXPECT_TRUE(platform::musicStopModule(play));
    EXPECT_TRUE(platform::musicFreeModule(module));
    EXPECT_TRUE(session.close());
}

xmfixture::Song toneSong() {
    xmfixture::Song song = xmfixture::makeSong(2, 3, 125);
    song.instruments.push_back(xmfixture::squareInstrument(40, 90));
    xmfixture::Pattern& pattern = song.addPattern(8);
    pattern.at(0, 0) = {xmfixture::note(4, 0), 1};
    pattern.at(4, 1) = {xmfixture::note(4, 7), 1};
    song.orders = {0};
    return song;
}

// Two identical runs must give byte-identical WAV files, and no .part file may be left beside
// them.
TEST(OfflineOutputs, SoundAsHeardIsAWavFileAndTheSameEveryRun) {
    const std::string dir = scratchDir("sound");
    ASSERT_TRUE(xmfixture::saveXm(toneSong(), dir + "/tone.xm"));
    playAndRecord(dir + "/first.wav", dir + "/tone.xm", 90);
    playAndRecord(dir + "/second.wav", dir + "/tone.xm", 90);
    const std::vector<uint8_t> first = readFile(dir + "/first.wav");
    const std::vector<uint8_t> second = readFile(dir + "/second.wav");
    EXPECT_FALSE(fs::exists(dir + "/first.wav.part"));
    ASSERT_GT(first.size(), 44u);
    EXPECT_EQ(first, second);

    // Reads a little-endian 32-bit field of the WAV header.
    auto u32 = [&](size_t at) {
        return first[at] | first[at + 1] << 8 | first[at + 2] << 16 |
               static_cast<uint32_t>(first[at + 3]) << 24;
    };
    EXPECT_EQ(std::memcmp(first.data(), "RIFF", 4), 0);
    // Header offsets: 22 is the channel count, 24 the sample rate, 34 the bits per sample, and 40
    // the data size after the 44-byte header.
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(first[22], 2) << "stereo";
    EXPECT_EQ(first[34], 16) << "16-bit";
    EXPECT_EQ(u32(40), first.size() - 44);
    // 7 ms of waits and 90 presents of 1/60 s: 1.507 s of sound from time 0 on.
    EXPECT_EQ(u32(40) / 4, 72336u);
    const int16_t* samples = reinterpret_cast<const int16_t*>(first.data() + 44);
    int loud = 0;
    // 7 ms at 48 kHz stereo is 7 * 48 * 2 = 672 samples, all zero before the module starts.
    for (size_t i = 0; i < 7 * 48 * 2; ++i)
        EXPECT_EQ(samples[i], 0) << "silence before the music starts";
    // More than 10000 samples above 1000 in magnitude show the tone was actually mixed in.
    for (size_t i = 0; i < (first.size() - 44) / 2; ++i) loud += std::abs(samples[i]) > 1000;
    EXPECT_GT(loud, 10000);
}

// In a child process: an offline run writing frames and sound into `dir` presents `presents`
// frames and is then ended by `end`, never reaching stopPlatform. Returns the wait status.
template <typename End>
int runEndedBy(const std::string& dir, int presents, End end) {
    // The run happens in a child process so that exit or a signal ends only the child, and the
    // parent then inspects the files it left.
    return inChild([&] {
        platform::Options options = offlineOptions();
        options.framesDir = dir + "/frames";
        options.audioFile = dir + "/sound.wav";
        platform::startPlatform(options);
        platform::Console* console = platform::createConsole();
        platform::openConsole(console, 320, 240);
        platform::Surface* surface = platform::createSurface(console, 320, 240);
        for (int i = 0; i < presents; ++i) platform::presentSurface(surface);
        end();
    });
}

TEST(OfflineOutputs, AnExitWithoutStoppingLeavesNothingThatPassesForComplete) {
    const std::string dir = scratchDir("exit");
    // An earlier, longer dump in the same folder.
    fs::create_directories(dir + "/frames");
    // An earlier dump holds an index and three frames, where this run will write only two.
    for (const char* old : {"frames.csv", "000000.png", "000001.png", "000002.png"})
        std::ofstream(dir + "/frames/" + old) << "old";
    // As a failed music call ends the program.
    const int status = runEndedBy(dir, 2, [] { std::exit(1); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The old index must not survive to pair with this run's frames, and no sound file appears
    // since it was never finished.
    EXPECT_FALSE(fs::exists(dir + "/frames/frames.csv")) << "the earlier index is gone";
    EXPECT_FALSE(fs::exists(dir + "/sound.wav"));
    // The two frames this run wrote replace the old ones and decode as whole PNGs.
    for (const char* written : {"000000.png", "000001.png"}) {
        fixtures::PngPicture picture;
        EXPECT_TRUE(fixtures::readPng(dir + "/frames/" + written, picture)) << written;
    }
    EXPECT_EQ(readText(dir + "/frames/000002.png"), "old") << "not this run's to remove";
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

// SIGTERM after one present: the index and the sound file must be absent afterwards.
TEST(OfflineOutputs, AKillingSignalRemovesPartialFiles) {
    const std::string dir = scratchDir("signal");
    // The wait status must show death by SIGTERM itself, not a normal exit.
    const int status = runEndedBy(dir, 1, [] { std::raise(SIGTERM); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    for (const char* gone : {"/frames/frames.csv", "/sound.wav"})
        EXPECT_FALSE(fs::exists(dir + gone)) << gone;
    // Frames finished before the signal stay, each one whole.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // Any file left must not be a .part, and every remaining .png must decode.
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
        fixtures::PngPicture picture;
        if (entry.path().extension() == ".png") {
            EXPECT_TRUE(fixtures::readPng(entry.path().string(), picture)) << entry.path();
        }
    }
}

}  // namespace
