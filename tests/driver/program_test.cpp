// The program as a user runs it, in offline mode: start-up messages and exit codes on every
// start-up path, Escape and the fade-out, and the same output from the same command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/program_runner.h"
#include "driver/test_module.h"
#include "support/png_io.h"

namespace {

using programtest::ProgramRun;
using programtest::TempDir;

// The program's low-memory text. Every case requires it, when present, to be the very first thing
// on stdout.
const std::string kMemoryWarning =
    "Your system has less memory then needed, the demo might not work correctly!\n"
    "Press any key...\n\n";
// Printed when the preferred mode is missing. In the 640 × 480 case, the list of failed modes
// follows it directly.
const std::string kModeHint =
    "Optimal resolution not found!\n"
    "If your computer has any useable resolution, demo will use it, but don't wonder\n"
    "how it looks like.....press any key to continue\n";
// The required ending of stdout when no mode can be opened at all.
const std::string kNoMode =
    "400x300 not found, 512x384 not found, 648x480 not found, 800x600 not found\n"
    "ptc error: Could not initialize any useable resolution\n"
    "Try to use UniVBE (SciTech Display Doctor)"
    "You can find it at README.md#display-problems";

// Good writes a built module, Missing writes no file, and Corrupt writes a file that holds only
// header text.
enum class ModuleFile { Good, Missing, Corrupt };

// A data directory with a short test module (the show's other files are absent: the program
// runs on with empty pictures and scenes).
struct DataDir {
    TempDir dir;
    // The module is always written as hudba.xm, the name the failure cases look for in the error
    // line.
    explicit DataDir(ModuleFile module = ModuleFile::Good) {
        const std::string path = dir.file("hudba.xm");
        if (module == ModuleFile::Good) {
            programtest::TestModule spec;
            // An 8-row count-in and two 64-row patterns keep each run short; the TestModule
            // defaults would be 27 rows and four patterns.
            spec.countInRows = 8;
            spec.musicPatterns = 2;
            EXPECT_TRUE(programtest::saveTestModule(spec, path));
        } else if (module == ModuleFile::Corrupt) {
            // Only the format's opening text is written, with none of the module after it, so
            // loading has to fail after the signature matches.
            programtest::writeFile(path, "Extended Module: but nothing of one follows");
        }
    }
};

// The arguments arrive by value, so prepending --offline and --data does not change the caller's
// list.
ProgramRun run(const DataDir& data, std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--offline", "--data", data.dir.path()});
    // From the show's starting directory, not the data directory: --data does the change.
    return programtest::runProgram(args, std::filesystem::temp_directory_path().string(), input);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
bool endsWith(const std::string& text, const std::string& end) {
    // The size check comes first, because text.size() − end.size() would wrap as an unsigned value
    // when the text is shorter.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct StartCase {
    const char* name;
    ModuleFile module;
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::vector<std::string> contains;  // in this order
    std::vector<std::string> absent;
    std::string ending;  // stdout ends with this ("" = not checked)
};

TEST(ProgramTest, StartUpPaths) {
    // The first two cases bracket the memory threshold: 31981568 gives no warning, and one byte
    // less gives it.
    const StartCase kCases[] = {
        {"memory exactly at the threshold: no warning",
         ModuleFile::Good,
         {"--free-memory", "31981568", "--escape-at", "1"},
         "",
         0,
         {"\nESC pressed!\n"},
         {"less memory"},
         ""},
        {"one byte below the threshold: the warning, then the show",
         ModuleFile::Good,
         {"--free-memory", "31981567", "--escape-at", "1"},
         "",
         0,
         {kMemoryWarning, "\nESC pressed!\n"},
         {},
         ""},
        {"no argument and a card: no set-up screen",
         ModuleFile::Good,
         {"--escape-at", "1"},
         "q\n",
         0,
         {"\nESC pressed!\n"},
         {"User exit!"},
         ""},
        {"an argument: the set-up screen, cancelled before the display opens",
         ModuleFile::Good,
         {"nosound", "--modes", "none"},
         "q\n",
         1,
         {},
         {"not found", "ptc error"},
         "User exit!\n"},
        {"no card detected: the set-up screen, cancelled",
         ModuleFile::Good,
         {"--no-sound-card", "--modes", "none"},
         "q\n",
         1,
         {},
         {"not found"},
         "User exit!\n"},
        {"only 640 x 480: the failures and the mode in use on one line",
         ModuleFile::Good,
         {"--modes", "640x480", "--escape-at", "1"},
         "",
         0,
         {kModeHint + "400x300 not found, 512x384 not found, using 640x480!\n", "\nESC pressed!\n"},
         {"648x480 not found"},
         ""},
        {"no mode at all",
         ModuleFile::Good,
         {"--modes", "none"},
         "",
         1,
         {kModeHint},
         {"MIDAS"},
         kNoMode},
        {"a refresh rate nobody can measure runs the clock at 70 Hz",
         ModuleFile::Good,
         {"--refresh", "0", "--escape-at", "1"},
         "",
         0,
         {"\nESC pressed!\n"},
         {"MIDAS"},
         ""},
        {"no module", ModuleFile::Missing, {}, "", 1, {}, {"ESC"}, ""},
        {"a corrupt module", ModuleFile::Corrupt, {}, "", 1, {}, {"ESC"}, ""},
    };
    for (const StartCase& c : kCases) {
        // Names the case in each failure message, since all ten cases run in one test.
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, which is removed at the end of the iteration.
        DataDir data(c.module);
        const ProgramRun result = run(data, c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        // Parts must appear in the listed order: each search starts just past the previous match.
        // A missing part leaves the start where it was, so the parts after it are still checked.
        size_t from = 0;
        for (const std::string& part : c.contains) {
            const size_t at = result.out.find(part, from);
            EXPECT_NE(at, std::string::npos) << "missing: " << part << "\nin:\n" << result.out;
            if (at != std::string::npos) from = at + part.size();
        }
        for (const std::string& part : c.absent) {
            EXPECT_FALSE(contains(result.out, part)) << part << "\nin:\n" << result.out;
        }
        // The memory warning, when given, comes before anything else.
        EXPECT_EQ(result.out.rfind(kMemoryWarning, 0) == 0, contains(result.out, "less memory"));
        if (!c.ending.empty()) {
            EXPECT_TRUE(endsWith(result.out, c.ending)) << result.out;
        }
        // Only the failing module cases have a player error. The last "MIDAS error: " line must
        // name the file, and the output must end with a newline.
        if (c.module != ModuleFile::Good) {
            // The player's own text names the file; the program's line frames it.
            const size_t line = result.out.rfind("MIDAS error: ");
            ASSERT_NE(line, std::string::npos) << result.out;
            EXPECT_TRUE(contains(result.out.substr(line), "hudba.xm")) << result.out;
            EXPECT_TRUE(endsWith(result.out, "\n"));
        }
        // Every successful run, whatever its path, ends with the closing banner.
        if (c.exitCode == 0) {
            EXPECT_TRUE(endsWith(result.out, "Thanks for watching!\n")) << result.out;
        }
    }
}

// Collects only the .png files, sorted by path, so index order is file-name order.
std::vector<std::string> frameFiles(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The last 64 frames are the frame before the fade and then 63 fade steps. Step s scales each
// colour byte by 4 × (63 − s) / 256, floored: step 0 uses 252/256, so 200 becomes 196, and step 62
// uses 4/256. The expected top byte is 0 because the shift loop covers only the low 24 bits.
TEST(ProgramTest, EscapeFadesTheLastFrameOutIn63Presents) {
    DataDir data;
    TempDir out;
    const ProgramRun result = run(data, {"--escape-at", "20", "--frames", out.file("frames")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "\nESC pressed!\n"));
    const size_t escAt = result.out.find("\nESC pressed!\n");
    const size_t bannerAt = result.out.find("Thanks for watching!");
    EXPECT_LT(escAt, bannerAt) << "Escape is reported while the display is open";

    const std::vector<std::string> files = frameFiles(out.file("frames"));
    // Fewer than 64 frames would leave no frame before the fade to compare against.
    ASSERT_GE(files.size(), 64u);
    fixtures::PngPicture before;
    ASSERT_TRUE(fixtures::readPng(files[files.size() - 64], before));
    for (int step = 0; step < 63; ++step) {
        fixtures::PngPicture frame;
        ASSERT_TRUE(fixtures::readPng(files[files.size() - 63 + step], frame));
        const uint32_t weight = 4 * (63 - step);
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            uint32_t want = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                want |= (((before.pixels[i] >> shift) & 0xFF) * weight >> 8) << shift;
            }
            ASSERT_EQ(frame.pixels[i], want) << "fade step " << step << " pixel " << i;
        }
    }
}

// Two runs of the same command write into separate directories. Every PNG, the frames.csv index
// and the WAV must match byte for byte. A WAV longer than the 44-byte canonical header holds at
// least some samples.
TEST(ProgramTest, TheSameCommandGivesTheSameFramesAndAudio) {
    DataDir data;
    TempDir first, second;
    for (const TempDir* out : {&first, &second}) {
        const ProgramRun result = run(data, {"--escape-at", "30", "--frames", out->file("frames"),
                                             "--audio", out->file("show.wav")});
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    }
    const std::vector<std::string> a = frameFiles(first.file("frames"));
    const std::vector<std::string> b = frameFiles(second.file("frames"));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(programtest::readFile(a[i]), programtest::readFile(b[i])) << a[i];
    }
    EXPECT_EQ(programtest::readFile(first.file("frames/frames.csv")),
              programtest::readFile(second.file("frames/frames.csv")));
    const std::string audio = programtest::readFile(first.file("show.wav"));
    EXPECT_GT(audio.size(), 44u);
    EXPECT_EQ(audio, programtest::readFile(second.file("show.wav")));
}

}  // namespace
