// Golden frames of the whole show: the built program runs the offline show on the generated
// content and writes every presented frame; two frames of each timeline entry are compared, by
// the SHA-256 of their pixels, with the table in golden.csv (tick, sha256). The frame checked
// for a tick is the first presented at or after it.
//
// The run: lockstep --offline --data <build>/data --frames <temporary directory> --fps 15
// (15 frames a second keeps the run short; the table holds for that rate only). The table is
// made by and for the optimised build that ./demo test runs: an unoptimised build rounds a few
// pixels differently, so other builds (the sanitizer build among them) skip the comparison.
//
// After an intended change to the pictures or the content, regenerate the table and the
// reference frames in tests/golden/frames/ with
//     LOCKSTEP_UPDATE_GOLDEN=1 build/tests/golden/golden_frames_test
// and look at the new PNGs before committing them. On a mismatch the test writes
// <tick>.actual.png and <tick>.expected.png side by side into its working directory
// (build/tests/golden/) and names them in the failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "raster/sha256.h"
#include "support/png_io.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;

const std::string kGoldenDir = std::string(LOCKSTEP_SOURCE_DIR) + "/tests/golden/";
const std::string kTable = kGoldenDir + "golden.csv";
const std::string kFrames = kGoldenDir + "frames/";
const std::string kDataDir = LOCKSTEP_DATA_DIR;

// Two ticks inside each of the twelve entries. Entry 10's first is its start, so that the frame
// checked is the flat picture it presents once before its flight.
const uint32_t kTicks[] = {
    700,   1700,   // 1 room
    2600,  2900,   // 2 picture ripple
    3200,  3500,   // 3 drifting flares
    4000,  4740,   // 4 contour ripples, the second with the cave revealed
    5200,  6200,   // 5 cave
    6900,  7900,   // 6 wandering lights
    8700,  9600,   // 7 wave planes
    10600, 11900,  // 8 lattice
    12700, 13300,  // 9 credits
    13580, 14100,  // 10 layered picture
    14460, 15000,  // 11 closing fly-through, after the texture opened
    15400, 15800,  // 12 closing picture
};

bool updating() {
    const char* flag = std::getenv("LOCKSTEP_UPDATE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

std::map<uint32_t, std::string> readTable() {
    std::map<uint32_t, std::string> table;
    std::ifstream in(kTable);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        table[static_cast<uint32_t>(std::stoul(line.substr(0, comma)))] = line.substr(comma + 1);
    }
    return table;
}

// The presented frames' ticks, by frame index, from frames.csv.
std::vector<uint32_t> frameTicks(const std::string& dir) {
    std::vector<uint32_t> ticks;
    std::ifstream in(dir + "/frames.csv");
    std::string line;
    std::getline(in, line);  // index,tick,sync_count
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string index, tick;
        std::getline(fields, index, ',');
        std::getline(fields, tick, ',');
        ticks.push_back(static_cast<uint32_t>(std::stoul(tick)));
    }
    return ticks;
}

std::string framePath(const std::string& dir, size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06zu.png", index);
    return dir + name;
}

std::string pixelHash(const fixtures::PngPicture& picture) {
    return rastertest::sha256Hex(picture.pixels.data(), picture.pixels.size() * sizeof(uint32_t));
}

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

TEST(GoldenFrames, WholeShowMatchesTheTable) {
    if (std::string(LOCKSTEP_BUILD_TYPE) != "Release" || LOCKSTEP_SANITIZED) {
        GTEST_SKIP() << "the table holds for the Release build without sanitizers";
    }
    std::string missing;
    if (!contentReady(missing)) {
        GTEST_SKIP() << "the generated content lacks " << missing << " (build the content target)";
    }
    if (!updating() && !fs::exists(kTable)) {
        GTEST_SKIP() << "no table yet: run with LOCKSTEP_UPDATE_GOLDEN=1 to write " << kTable;
    }
    programtest::TempDir out;
    const std::string frames = out.file("frames");
    const programtest::ProgramRun run = programtest::runProgram(
        {"--offline", "--data", kDataDir, "--frames", frames, "--fps", "15"}, out.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<uint32_t> ticks = frameTicks(frames);
    ASSERT_FALSE(ticks.empty());

    const bool update = updating();
    const std::map<uint32_t, std::string> table =
        update ? std::map<uint32_t, std::string>{} : readTable();
    std::ofstream newTable;
    if (update) {
        fs::create_directories(kFrames);
        newTable.open(kTable);
        newTable << "tick,sha256\n";
    }
    for (uint32_t tick : kTicks) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        size_t index = 0;
        while (index < ticks.size() && ticks[index] < tick) ++index;
        ASSERT_LT(index, ticks.size()) << "no frame was presented at or after this tick";
        fixtures::PngPicture picture;
        std::string error;
        ASSERT_TRUE(fixtures::readPng(framePath(frames, index), picture, &error)) << error;
        const std::string hash = pixelHash(picture);
        const std::string reference = kFrames + std::to_string(tick) + ".png";
        if (update) {
            newTable << tick << ',' << hash << '\n';
            fs::copy_file(framePath(frames, index), reference,
                          fs::copy_options::overwrite_existing);
            continue;
        }
        const auto expected = table.find(tick);
        ASSERT_NE(expected, table.end()) << "not in " << kTable << "; regenerate the table";
        if (hash == expected->second) continue;
        const std::string actualPng = std::to_string(tick) + ".actual.png";
        const std::string expectedPng = std::to_string(tick) + ".expected.png";
        fs::copy_file(framePath(frames, index), actualPng, fs::copy_options::overwrite_existing);
        if (fs::exists(reference)) {
            fs::copy_file(reference, expectedPng, fs::copy_options::overwrite_existing);
        }
        ADD_FAILURE() << "frame " << index << " differs from the table; see "
                      << fs::absolute(actualPng) << " and " << fs::absolute(expectedPng);
    }
}

}  // namespace
