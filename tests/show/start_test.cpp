// Starting the show part-way through, offline, on the generated show: a slice (--from TICK,
// --from-entry N) is the whole show from the first frame presented at or after the tick, its
// frames, their frames.csv rows and its sound alike; and the values the two options refuse.
//
// One run of the whole show (its trace: every present's time, tick, sync count and picture
// hash, and its sound) is the reference for every slice. The slices are short: each ends with
// --escape-at, after which it fades out where the whole show goes on, so only the frames before
// that tick are compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture_hash.h"
#include "support/png_io.h"
#include "support/program_runner.h"

namespace {

using programtest::ProgramRun;
using programtest::TempDir;

const std::string kData = LOCKSTEP_DATA_DIR;
// 15 frames a second keeps the runs short; a slice is exact at any rate.
const std::string kFps = "15";
constexpr uint64_t kSampleRate = 48000;
constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();

bool contentReady() {
    return std::filesystem::exists(kData + "/hudba.xm") &&
           std::filesystem::exists(kData + "/matrix.3ds");
}

struct Present {
    uint64_t ns = 0;  // virtual time of the present
    uint32_t tick = 0;
    uint32_t syncCount = 0;
    uint64_t hash = 0;
};

// The presents of a --trace file made after the timeline started, in order.
std::vector<Present> showPresents(const std::string& path) {
    std::vector<Present> presents;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    bool started = false;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string event, ns, tick, sync, hash;
        std::getline(fields, event, ',');
        std::getline(fields, ns, ',');
        std::getline(fields, tick, ',');
        std::getline(fields, sync, ',');
        std::getline(fields, hash, ',');
        if (event == "start") started = true;
        if (event != "present" || !started) continue;
        presents.push_back({std::stoull(ns), static_cast<uint32_t>(std::stoul(tick)),
                            static_cast<uint32_t>(std::stoul(sync)),
                            std::stoull(hash, nullptr, 16)});
    }
    return presents;
}

// The sample bytes of a 16-bit stereo WAV file (4 bytes a sound frame).
std::string wavSamples(const std::string& path) {
    const std::string file = programtest::readFile(path);
    const size_t data = file.find("data");
    if (data == std::string::npos || data + 8 > file.size()) return {};
    return file.substr(data + 8);
}

// Sound frames that start before `ns`, as the offline backend counts them.
uint64_t soundFramesBefore(uint64_t ns) {
    return (ns * kSampleRate + 999'999'999) / 1'000'000'000;
}

struct Whole {
    std::vector<Present> presents;
    std::string sound;
};

struct SliceCase {
    const char* what;
    std::vector<std::string> start;  // --from or --from-entry with its value
    uint32_t tick;                   // where that starts
    uint32_t escapeAt;               // kNever: the slice runs to the end
};

TEST(StartAnywhere, ASliceIsTheWholeShowFromItsFirstFrameOn) {
    if (!contentReady()) GTEST_SKIP() << "the generated content is missing (build the content)";
    TempDir work;
    Whole whole;
    {
        const ProgramRun run =
            programtest::runProgram({"--offline", "--data", kData, "--fps", kFps, "--trace",
                                     work.file("whole.csv"), "--audio", work.file("whole.wav")},
                                    work.path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        whole.presents = showPresents(work.file("whole.csv"));
        whole.sound = wavSamples(work.file("whole.wav"));
        ASSERT_FALSE(whole.presents.empty());
    }

    // A tick inside every entry, chosen where a frame depends on more than its own tick: on the
    // frames before it (trails, feedback, the frame an entry starts from), on per-frame state
    // (the wandering lights, the drifting texture, the lattice's fold), on the random generator,
    // on the sync events; and the fade-out after the last entry.
    const SliceCase kCases[] = {
        {"entry 1 from its first tick", {"--from", "0"}, 0, 60},
        {"entry 2 cross-fading from entry 1's last frame", {"--from", "2420"}, 2420, 2470},
        {"entry 2, ripples with a trail, picture darkening", {"--from", "2900"}, 2900, 2950},
        {"entry 3, sprites fading", {"--from", "3560"}, 3560, 3610},
        {"entry 4, maps morphing, the cave revealed", {"--from", "4700"}, 4700, 4749},
        {"entry 5 at the stepped stretch of its path", {"--from", "5400"}, 5400, 5450},
        {"entry 6, lights wandered for 1400 frames", {"--from", "8000"}, 8000, 8050},
        {"entry 7, each frame presented twice", {"--from", "9000"}, 9000, 9050},
        {"entry 8 from its start, flashing at sync events", {"--from-entry", "8"}, 9930, 10030},
        {"entry 9", {"--from", "13000"}, 13000, 13050},
        {"entry 10, its flat picture over entry 9's last frame",
         {"--from-entry", "10"},
         13580,
         13720},
        {"entry 11 after its texture opened", {"--from", "14470"}, 14470, 14520},
        {"entry 12 fading in", {"--from-entry", "12"}, 15270, 15320},
        {"the fade-out after the last tick", {"--from", "15894"}, 15894, kNever},
    };
    for (const SliceCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string dir = work.file("slice");
        std::filesystem::remove_all(dir);
        std::vector<std::string> args = {"--offline",
                                         "--data",
                                         kData,
                                         "--fps",
                                         kFps,
                                         "--frames",
                                         dir,
                                         "--audio",
                                         work.file("slice.wav"),
                                         "--trace",
                                         work.file("slice.csv")};
        args.insert(args.end(), c.start.begin(), c.start.end());
        if (c.escapeAt != kNever) {
            args.insert(args.end(), {"--escape-at", std::to_string(c.escapeAt)});
        }
        const ProgramRun run = programtest::runProgram(args, work.path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

        size_t first = 0;
        while (first < whole.presents.size() && whole.presents[first].tick < c.tick) ++first;
        ASSERT_LT(first, whole.presents.size());

        const std::vector<programtest::FrameRow> rows = programtest::frameRows(dir);
        const std::vector<Present> slice = showPresents(work.file("slice.csv"));
        ASSERT_FALSE(rows.empty());
        ASSERT_GE(slice.size(), rows.size());
        // The slice's presents before its first frame are the whole show's, left unwritten.
        const size_t skipped = slice.size() - rows.size();
        EXPECT_EQ(skipped, first);
        size_t compared = 0;
        for (const programtest::FrameRow& row : rows) {
            if (row.tick >= c.escapeAt) break;
            const size_t k = compared;
            ASSERT_LT(first + k, whole.presents.size());
            const Present& expected = whole.presents[first + k];
            SCOPED_TRACE("frame " + std::to_string(k) + " at tick " + std::to_string(row.tick));
            EXPECT_EQ(row.index, k);
            EXPECT_EQ(row.tick, expected.tick);
            EXPECT_EQ(row.syncCount, expected.syncCount);
            EXPECT_EQ(slice[skipped + k].ns, expected.ns) << "the same virtual moment";
            fixtures::PngPicture picture;
            std::string error;
            ASSERT_TRUE(fixtures::readPng(programtest::framePath(dir, k), picture, &error))
                << error;
            EXPECT_EQ(fixtures::pictureHash(picture.pixels), expected.hash);
            ++compared;
        }
        EXPECT_GE(compared, c.escapeAt == kNever ? 63u : 5u);

        // The sound from the moment of the first frame, to that of the last one compared.
        const uint64_t from = soundFramesBefore(whole.presents[first].ns);
        const uint64_t count = soundFramesBefore(whole.presents[first + compared - 1].ns) - from;
        const std::string sound = wavSamples(work.file("slice.wav"));
        ASSERT_GE(sound.size(), count * 4);
        ASSERT_GE(whole.sound.size(), (from + count) * 4);
        EXPECT_TRUE(sound.compare(0, count * 4, whole.sound, from * 4, count * 4) == 0)
            << "the sound differs within its first " << count << " frames";
    }
}

struct RefusedCase {
    std::vector<std::string> args;
    const char* says;
};

TEST(StartAnywhere, ValuesOutsideTheShowAreRefused) {
    const RefusedCase kCases[] = {
        {{"--from", "15895"}, "--from takes a tick from 0 to 15894, not \"15895\""},
        {{"--from", "-1"}, "--from takes a tick from 0 to 15894, not \"-1\""},
        {{"--from", "4294967296"}, "--from takes a tick from 0 to 15894"},
        {{"--from", "12x"}, "--from takes a tick from 0 to 15894, not \"12x\""},
        {{"--from="}, "--from takes a tick from 0 to 15894, not \"\""},
        {{"--from"}, "--from needs a value"},
        {{"--from-entry", "0"}, "--from-entry takes an entry number from 1 to 12, not \"0\""},
        {{"--from-entry", "13"}, "--from-entry takes an entry number from 1 to 12, not \"13\""},
        {{"--from-entry", "eight"}, "--from-entry takes an entry number from 1 to 12"},
        {{"--from-entry", "1.5"}, "--from-entry takes an entry number from 1 to 12"},
        {{"--from", "9930", "--from-entry", "8"}, "--from and --from-entry both"},
        {{"--from-entry", "8", "--from", "9930"}, "--from and --from-entry both"},
        {{"--from", "2000", "--escape-at", "100"},
         "--escape-at 100 comes before --from's tick 2000: the show would stop before it starts"},
        {{"--escape-at", "9929", "--from-entry", "8"},
         "--escape-at 9929 comes before --from-entry 8's tick 9930"},
    };
    TempDir work;
    for (const RefusedCase& c : kCases) {
        std::vector<std::string> args = {"--offline", "--data", kData};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        const ProgramRun run = programtest::runProgram(args, work.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: lockstep"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// Escape at the very tick the show starts at: the fade-out is seen from its first frame on.
TEST(StartAnywhere, EscapeAtTheStartTickShowsTheWholeFadeOut) {
    if (!contentReady()) GTEST_SKIP() << "the generated content is missing (build the content)";
    TempDir work;
    const ProgramRun run = programtest::runProgram(
        {"--data", kData, "--from", "100", "--escape-at", "100", "--frames", work.file("frames")},
        work.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<programtest::FrameRow> rows = programtest::frameRows(work.file("frames"));
    ASSERT_EQ(rows.size(), 63u) << "the 63 steps of the fade-out";
    EXPECT_EQ(rows.front().tick, 100u);
}

}  // namespace
