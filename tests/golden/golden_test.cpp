// Golden frames of the whole show: the built program runs the offline show on the generated
// content and writes the presented frames; two frames of each timeline entry are compared with
// the table in golden.csv (tick, sha256) and the reference frames in frames/, through the golden
// helper of tests/support (support/golden.h says how to regenerate them and what a mismatch
// leaves behind). The frame checked for a tick is the first presented at or after it.
//
// The runs: lockstep --offline --data <build>/data --frames <temporary directory> --fps 15
// (15 frames a second keeps them short; the table holds for that rate only), in four slices of
// the show (--from the first tick checked, --escape-at past the last), each the whole show's
// frames there: four tests that run side by side, writing between them fewer frames than the
// whole show. The table is made by and for the optimised build that ./demo test runs: an
// unoptimised build rounds a few pixels differently, so other builds (the sanitizer build among
// them) skip the comparison.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/png_io.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string kGoldenDir = std::string(LOCKSTEP_SOURCE_DIR) + "/tests/golden/";
const golden::Table kTable{kGoldenDir + "golden.csv", "tick,sha256", kGoldenDir + "frames"};
const std::string kDataDir = LOCKSTEP_DATA_DIR;

// Two ticks inside each of the twelve entries, in four slices. Entry 10's first is its start,
// so that the frame checked is the flat picture it presents once before its flight.
struct Slice {
    const char* name;
    std::vector<uint32_t> ticks;
};
// The slice by its name in test listings, rather than as the bytes of the struct.
void PrintTo(const Slice& slice, std::ostream* out) {
    *out << slice.name;
}
const Slice kSlices[] = {
    {"Entries1To4",
     {
         700, 1700,   // 1 room
         2600, 2900,  // 2 picture ripple
         3200, 3500,  // 3 drifting flares
         4000, 4740,  // 4 contour ripples, the second with the cave revealed
     }},
    {"Entries5To7",
     {
         5200, 6200,  // 5 cave
         6900, 7900,  // 6 wandering lights
         8700, 9600,  // 7 wave planes
     }},
    {"Entries8To10",
     {
         10600, 11900,  // 8 lattice
         12700, 13300,  // 9 credits
         13580, 14100,  // 10 layered picture
     }},
    {"Entries11And12",
     {
         14460, 15000,  // 11 closing fly-through, after the texture opened
         15400, 15800,  // 12 closing picture
     }},
};

bool contentReady(std::string& missing) {
    for (const char* file : {"hudba.xm", "izba1.3ds", "jaskyna.3ds", "ambient.3ds", "plochy.3ds",
                             "matrix.3ds", "creditz.3ds", "pic.3ds", "koniec.3ds"}) {
        if (!fs::exists(kDataDir + "/" + file)) {
            missing = file;
            return false;
        }
    }
    return true;
}

// Escape is read after the present during which the clock reaches its tick, and ends the slice
// in a fade: far enough past the last tick checked that the frame presented there comes first.
// At 15 frames a second a frame moves the clock by up to 10 ticks (two presents of 4.7 ticks in
// the entries that present each frame twice).
constexpr uint32_t kEscapeAfter = 20;

class GoldenFrames : public ::testing::TestWithParam<Slice> {};

TEST_P(GoldenFrames, SliceOfTheShowMatchesTheTable) {
    const Slice& slice = GetParam();
    if (std::string(LOCKSTEP_BUILD_TYPE) != "Release" || LOCKSTEP_SANITIZED) {
        GTEST_SKIP() << "the table holds for the Release build without sanitizers";
    }
    std::string missing;
    if (!contentReady(missing)) {
        GTEST_SKIP() << "the generated content lacks " << missing << " (build the content target)";
    }
    if (!golden::updating() && !fs::exists(kTable.csv)) {
        GTEST_SKIP() << "no table yet: run with LOCKSTEP_UPDATE_GOLDEN=1 to write " << kTable.csv;
    }
    programtest::TempDir out;
    const std::string frames = out.file("frames");
    const programtest::ProgramRun run =
        programtest::runProgram({"--offline", "--data", kDataDir, "--frames", frames, "--fps", "15",
                                 "--from", std::to_string(slice.ticks.front()), "--escape-at",
                                 std::to_string(slice.ticks.back() + kEscapeAfter)},
                                out.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<programtest::FrameRow> rows = programtest::frameRows(frames);
    ASSERT_FALSE(rows.empty());

    for (uint32_t tick : slice.ticks) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        size_t index = 0;
        while (index < rows.size() && rows[index].tick < tick) ++index;
        ASSERT_LT(index, rows.size()) << "no frame was presented at or after this tick";
        fixtures::PngPicture picture;
        std::string error;
        ASSERT_TRUE(fixtures::readPng(programtest::framePath(frames, index), picture, &error))
            << error;
        SCOPED_TRACE("frame " + std::to_string(index));
        golden::check(kTable, std::to_string(tick), picture.pixels.data(), picture.width,
                      picture.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Show, GoldenFrames, ::testing::ValuesIn(kSlices),
                         [](const ::testing::TestParamInfo<Slice>& info) {
                             return std::string(info.param.name);
                         });

TEST(GoldenReferences, StoredReferencesMatchTheTable) {
    golden::checkReferences(kTable);
}

}  // namespace
