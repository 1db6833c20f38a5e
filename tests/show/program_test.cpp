// The program as a user runs it, in offline mode: start-up messages and exit codes on every
// start-up path, Escape and the fade-out, the same output from the same command, and what a
// run does with a user's files: outputs refused before the show, failed runs that leave nothing
// passing for complete, data files that are no files or too large.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "show/test_module.h"
#include "support/png_io.h"
#include "support/program_runner.h"
#include "support/nonregular_files.h"

namespace {

using programtest::ProgramRun;
using programtest::TempDir;

// The warning text as the program prints it. StartUpPaths expects it to open stdout exactly when
// the words "less memory" appear anywhere in stdout.
const std::string kMemoryWarning =
    "Your system has less memory then needed, the demo might not work correctly!\n"
    "Press any key...\n\n";
// Printed before the list of failed modes. In the 640 x 480 case, the failures and the chosen mode
// follow it straight away, so the whole block is matched as one part.
const std::string kModeHint =
    "Optimal resolution not found!\n"
    "If your computer has any useable resolution, demo will use it, but don't wonder\n"
    "how it looks like.....press any key to continue\n";
// The expected tail of stdout when no display mode can be opened. endsWith compares it against the
// very last bytes, so it carries no final newline.
const std::string kNoMode =
    "400x300 not found, 512x384 not found, 648x480 not found, 800x600 not found\n"
    "ptc error: Could not initialize any useable resolution\n"
    "Try to use UniVBE (SciTech Display Doctor)"
    "You can find it at README.md#display-problems";

// Good writes a short test module, Missing writes no file at all, and Corrupt writes a file that
// begins with the module signature text and holds nothing valid after it.
enum class ModuleFile { Good, Missing, Corrupt };

// A data directory with a short test module (the show's other files are absent: the program
// runs on with empty pictures and scenes).
struct DataDir {
    TempDir dir;
    // Eight count-in rows and two music patterns keep each run short. A failed save is only an
    // EXPECT, so the test goes on, and the run's exit code shows the failure.
    explicit DataDir(ModuleFile module = ModuleFile::Good) {
        const std::string path = dir.file("hudba.xm");
        if (module == ModuleFile::Good) {
            programtest::TestModule spec;
            spec.countInRows = 8;
            spec.musicPatterns = 2;
            EXPECT_TRUE(programtest::saveTestModule(spec, path));
        } else if (module == ModuleFile::Corrupt) {
            // The text starts with the same signature that the size-check case below writes. The
            // refusal therefore comes from the bytes after it, not from the signature test.
            programtest::writeFile(path, "Extended Module: but nothing of one follows");
        }
    }
};

// args is taken by value so the fixed flags can go in front. For example, {"--escape-at", "1"}
// becomes {"--offline", "--data", <dir>, "--escape-at", "1"}, so a case's own flags come last.
ProgramRun run(const DataDir& data, std::vector<std::string> args, const std::string& input = "",
               const programtest::RunLimits& limits = {}) {
    args.insert(args.begin(), {"--offline", "--data", data.dir.path()});
    // From the show's starting directory, not the data directory: --data does the change.
    return programtest::runProgram(args, std::filesystem::temp_directory_path().string(), input,
                                   limits);
}

// A plain substring test. An empty part always counts as contained.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
bool endsWith(const std::string& text, const std::string& end) {
    // The size guard comes first because text.size() - end.size() would wrap around as an unsigned
    // value when end is longer.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One start-up scenario: the module to write, the extra flags, what goes to stdin, the expected
// exit code, and what stdout must and must not hold.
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

// Each case gets a fresh data directory. The checks run in a fixed order: ordered parts, absent
// parts, where the memory warning sits, the ending, the player's error line for a bad module, and
// the banner for exit 0.
TEST(ProgramTest, StartUpPaths) {
    // The first two cases sit one byte apart. 31981568 gives no warning and 31981567 gives it,
    // which pins the threshold to the exact byte.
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
        SCOPED_TRACE(c.name);
        DataDir data(c.module);
        const ProgramRun result = run(data, c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        // Each search starts just past the previous match, so the parts must appear in order. A
        // missing part leaves from unchanged, so the parts after it are still looked for.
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
        // Missing or Corrupt module: the last player error line must name hudba.xm somewhere after
        // its start, and stdout must end in a newline.
        if (c.module != ModuleFile::Good) {
            // The player's own text names the file; the program's line frames it.
            const size_t line = result.out.rfind("MIDAS error: ");
            // An ASSERT inside the loop returns from the whole test, so the cases after a failure
            // here are not run.
            ASSERT_NE(line, std::string::npos) << result.out;
            EXPECT_TRUE(contains(result.out.substr(line), "hudba.xm")) << result.out;
            EXPECT_TRUE(endsWith(result.out, "\n"));
        }
        // Every run that exits with 0 ends on the closing banner, including runs ended by Escape.
        if (c.exitCode == 0) {
            EXPECT_TRUE(endsWith(result.out, "Thanks for watching!\n")) << result.out;
        }
    }
}

// Only the .png entries are kept, sorted by name. With six-digit zero-padded names such as
// 000003.png, name order is also the order of presentation.
std::vector<std::string> frameFiles(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Escape is requested by --escape-at 20. The last 64 frames are then the frame before the fade and
// the 63 fade frames.
TEST(ProgramTest, EscapeFadesTheLastFrameOutIn63Presents) {
    DataDir data;
    TempDir out;
    const ProgramRun result = run(data, {"--escape-at", "20", "--frames", out.file("frames")});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "\nESC pressed!\n"));
    const size_t escAt = result.out.find("\nESC pressed!\n");
    const size_t bannerAt = result.out.find("Thanks for watching!");
    // The Escape line must come before the banner. A missing banner gives npos, the largest
    // size_t, so this check still holds and only the earlier check catches it.
    EXPECT_LT(escAt, bannerAt) << "Escape is reported while the display is open";

    const std::vector<std::string> files = frameFiles(out.file("frames"));
    ASSERT_GE(files.size(), 64u);
    fixtures::PngPicture before;
    ASSERT_TRUE(fixtures::readPng(files[files.size() - 64], before));
    for (int step = 0; step < 63; ++step) {
        fixtures::PngPicture frame;
        ASSERT_TRUE(fixtures::readPng(files[files.size() - 63 + step], frame));
        // The weight falls from 252 at step 0 to 4 at step 62, so the last fade frame is not yet
        // black. For example, a byte of 200 at step 0 gives 200 * 252 >> 8 = 196.
        const uint32_t weight = 4 * (63 - step);
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            uint32_t want = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                // Only the three low bytes are scaled and set. want keeps a zero top byte, so the
                // frame pixels must have zero there too.
                want |= (((before.pixels[i] >> shift) & 0xFF) * weight >> 8) << shift;
            }
            ASSERT_EQ(frame.pixels[i], want) << "fade step " << step << " pixel " << i;
        }
    }
}

// Two runs of one command write to separate folders. Every PNG, the frames.csv index and the WAV
// file must match byte for byte.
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
    // More than 44 bytes, the size of a canonical WAV header, so the file holds some samples.
    EXPECT_GT(audio.size(), 44u);
    EXPECT_EQ(audio, programtest::readFile(second.file("show.wav")));
}

// ---- files: what a run leaves of a user's files, and how it treats the data it reads ----

namespace fs = std::filesystem;

// Every entry under `root` with its kind and contents, to tell whether a run touched any.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // symlink_status records a link as a link instead of following it. Kinds other than
        // directory, FIFO and regular file stay "other".
        const fs::file_status status = entry.symlink_status();
        std::string what = "other";
        if (fs::is_directory(status)) what = "directory";
        if (fs::is_fifo(status)) what = "FIFO";
        // Regular files carry their contents, so a rewrite with new text shows as a change, not
        // just an added or removed file.
        if (fs::is_regular_file(status)) what = "file: " + programtest::readFile(entry.path());
        // Keys are relative to root, so two snapshots of the same folder compare equal with the
        // map's ==.
        entries[entry.path().lexically_relative(root).string()] = what;
    }
    return entries;
}

std::string frameName(int index) {
    char name[16];
    // For example, index 3 gives "000003.png". Sixteen bytes hold the six digits, ".png" and the
    // terminator.
    std::snprintf(name, sizeof name, "%06d.png", index);
    return name;
}

// What an earlier run left in `dir`: an index and `frames` numbered frames.
void writeEarlierDump(const std::string& dir, int frames) {
    // The earlier frames hold plain text, not PNG data. isPng can therefore tell a frame this run
    // wrote from one an earlier run left.
    fs::create_directories(dir);
    programtest::writeFile(dir + "/frames.csv", "index,tick,sync_count\nearlier run\n");
    for (int i = 0; i < frames; ++i)
        programtest::writeFile(dir + "/" + frameName(i), "earlier frame " + std::to_string(i));
}

bool isPng(const std::string& path) {
    // rfind with position 0 is a starts-with test, here for the first bytes of the PNG signature.
    return programtest::readFile(path).rfind("\x89PNG", 0) == 0;
}

// "@" in a text stands for the folder of the user's files.
std::string expand(const std::string& text, const std::string& folder) {
    std::string out;
    // Every '@' is replaced, not just the first. For example, "@/frames" with folder /tmp/u
    // becomes /tmp/u/frames. The conditional is used only for its effect.
    for (char c : text) (c == '@' ? out += folder : out += c);
    return out;
}

std::vector<std::string> expand(const std::vector<std::string>& args, const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& arg : args) out.push_back(expand(arg, folder));
    return out;
}

// Any path with ".part" anywhere in it counts, directory names included. The outputs are written
// under such names first, as the refusal messages show for show.wav.part.
std::vector<std::string> partialFiles(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().string().find(".part") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

struct RefusedCase {
    const char* name;
    ModuleFile module;
    std::vector<std::string> args;  // "@" is the folder of the user's files
    std::string input;
    bool outputRefused;  // refused before the show starts: one line on stderr, nothing on stdout
    const char* says;    // that line (after "lockstep: "), or what stdout holds
};

// Each case runs in a fresh user folder holding an earlier frame dump, an earlier WAV, an empty
// folder, a folder named like the index, and a FIFO. After the run, the folder must match its
// snapshot exactly.
TEST(ProgramFiles, ARunThatFailsBeforeTheShowLeavesEveryFileAsItWas) {
    // The first twelve cases are refused before the show, with one line on stderr. The last four
    // fail later in start-up and report on stdout.
    const RefusedCase kCases[] = {
        {"--audio in a missing folder",
         ModuleFile::Good,
         {"--frames", "@/frames", "--audio", "@/missing/show.wav"},
         "",
         true,
         "cannot write @/missing/show.wav.part: No such file or directory"},
        {"--audio names a directory",
         ModuleFile::Good,
         {"--frames", "@/frames", "--audio", "@/folder"},
         "",
         true,
         "cannot write --audio @/folder: it is a directory, not a regular file"},
        {"--audio names a FIFO, which a rename would replace",
         ModuleFile::Good,
         {"--frames", "@/frames", "--audio", "@/fifo.wav"},
         "",
         true,
         "cannot write --audio @/fifo.wav: it is a FIFO (named pipe), not a regular file"},
        {"--record names a directory",
         ModuleFile::Good,
         {"--frames", "@/frames", "--record", "@/folder"},
         "",
         true,
         "cannot write --record @/folder: it is a directory, not a regular file"},
        {"--audio and --record name one file",
         ModuleFile::Good,
         {"--audio", "@/same", "--record", "@/same"},
         "",
         true,
         "--audio @/same and --record @/same would write the same file @/same; give each output "
         "a place of its own"},
        {"one file under two spellings",
         ModuleFile::Good,
         {"--audio", "@/earlier.wav", "--record", "@/folder/../earlier.wav"},
         "",
         true,
         "--audio @/earlier.wav and --record @/earlier.wav would write the same file "
         "@/earlier.wav; give each output a place of its own"},
        {"--audio onto the frames' index",
         ModuleFile::Good,
         {"--frames", "@/frames", "--audio", "@/frames/frames.csv"},
         "",
         true,
         "--audio @/frames/frames.csv and --frames @/frames would write the same file "
         "@/frames/frames.csv; give each output a place of its own"},
        {"--record onto a frame",
         ModuleFile::Good,
         {"--frames", "@/frames", "--record", "@/frames/000003.png"},
         "",
         true,
         "--record @/frames/000003.png and --frames @/frames would write the same file "
         "@/frames/000003.png; give each output a place of its own"},
        {"--frames names a file",
         ModuleFile::Good,
         {"--frames", "@/earlier.wav"},
         "",
         true,
         "cannot write --frames @/earlier.wav: it is not a directory"},
        {"--frames where the index is a directory",
         ModuleFile::Good,
         {"--frames", "@/odd"},
         "",
         true,
         "cannot write --frames @/odd/frames.csv: it is a directory, not a regular file"},
        {"--record with a bad --audio: only the real cause",
         ModuleFile::Good,
         {"--record", "@/new.mp4", "--audio", "@/missing/show.wav"},
         "",
         true,
         "cannot write @/missing/show.wav.part: No such file or directory"},
        {"--record with a bad --frames: only the real cause",
         ModuleFile::Good,
         {"--record", "@/new.mp4", "--frames", "@/earlier.wav"},
         "",
         true,
         "cannot write --frames @/earlier.wav: it is not a directory"},
        {"no module",
         ModuleFile::Missing,
         {"--frames", "@/frames", "--audio", "@/new.wav", "--record", "@/new.mp4"},
         "",
         false,
         "MIDAS error: hudba.xm: cannot open it: No such file or directory\n"},
        {"a damaged module",
         ModuleFile::Corrupt,
         {"--frames", "@/frames", "--audio", "@/earlier.wav"},
         "",
         false,
         "MIDAS error: hudba.xm: "},
        {"no display mode",
         ModuleFile::Good,
         {"--frames", "@/frames", "--audio", "@/new.wav", "--modes", "none"},
         "",
         false,
         "ptc error: Could not initialize any useable resolution\n"},
        {"the sound set-up left",
         ModuleFile::Good,
         {"--frames", "@/frames", "--audio", "@/new.wav", "nosound"},
         "q\n",
         false,
         "User exit!\n"},
    };
    for (const RefusedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DataDir data(c.module);
        TempDir user;
        const std::string at = user.path();
        writeEarlierDump(at + "/frames", 5);
        programtest::writeFile(at + "/earlier.wav", "RIFF of an earlier run");
        fs::create_directories(at + "/folder");
        // A directory named frames.csv, so --frames @/odd meets an index path that is not a
        // regular file.
        fs::create_directories(at + "/odd/frames.csv");
        // mkfifo returns 0 on success. An ASSERT here ends the whole test.
        ASSERT_EQ(mkfifo((at + "/fifo.wav").c_str(), 0644), 0);
        const std::map<std::string, std::string> before = snapshot(at);

        const ProgramRun result = run(data, expand(c.args, at), c.input);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        // Same keys, kinds and contents. A leftover .part file or a rewritten frame makes the maps
        // differ.
        EXPECT_EQ(snapshot(at), before) << "every file as it was, none added";
        EXPECT_FALSE(contains(result.out, "Thanks for watching")) << result.out;
        EXPECT_FALSE(contains(result.err, "not complete")) << result.err;
        if (c.outputRefused) {
            // All of stderr must be exactly the program's prefix, the message with "@" expanded,
            // and one newline.
            EXPECT_EQ(result.err, "lockstep: " + expand(c.says, at) + "\n");
            EXPECT_EQ(result.out, "") << "refused before the show starts";
        } else {
            EXPECT_TRUE(contains(result.out, c.says)) << result.out;
        }
    }
}

// The program's own lines on stderr (the loaders' reports about data files aside).
std::vector<std::string> programLines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        // find gives npos when no newline is left. min turns that into the string's end, so a last
        // line without a newline is still read.
        const size_t end = std::min(err.find('\n', at), err.size());
        // Ten is the length of "lockstep: ". A shorter tail compares fewer characters and never
        // matches.
        if (err.compare(at, 10, "lockstep: ") == 0) lines.push_back(err.substr(at, end - at));
        // Steps past the newline. At the last line, at goes past size and the loop ends.
        at = end + 1;
    }
    return lines;
}

// `pattern` with one "*" standing for any text.
bool matches(const std::string& text, const std::string& pattern) {
    const size_t star = pattern.find('*');
    // With no star, the text must match the pattern exactly.
    if (star == std::string::npos) return text == pattern;
    const std::string end = pattern.substr(star + 1);
    // The length check keeps the prefix and suffix from overlapping in text. For example, "a*a"
    // against "a" fails here, although both the prefix and the suffix test would pass.
    return text.size() >= pattern.size() - 1 && text.compare(0, star, pattern, 0, star) == 0 &&
           endsWith(text, end);
}

struct CutShortCase {
    const char* name;
    std::vector<std::string> args;  // "@" is the folder of the user's files
    uint64_t fileSizeLimit;         // makes a write fail (0: none)
    bool interrupt;                 // SIGTERM once the first frames are written
    const char* says;  // the program's one line on stderr ("*" for any text), or "" for none
};

// Each case starts over an earlier dump of 1000 frames. It checks that the run stops with at most
// one program line, leaves no index, WAV or .part file, and keeps the earlier frames it did not
// reach.
TEST(ProgramFiles, ARunCutShortStopsAtOnceAndLeavesNoOutputThatPassesForComplete) {
    // Frames take 0.8 to 24 KB here; what the program prints stays well below the smallest limit.
    const CutShortCase kCases[] = {
        {"a frame in the middle cannot be written",
         {"--frames", "@/frames"},
         6000,
         false,
         "lockstep: frames not complete: cannot write @/frames/*.png.part: File too large"},
        {"the first frame cannot be written",
         {"--frames", "@/frames"},
         600,
         false,
         "lockstep: frames not complete: cannot write @/frames/000000.png.part: File too large"},
        {"the sound cannot be written",
         {"--frames", "@/frames", "--audio", "@/show.wav"},
         100000,
         false,
         "lockstep: sound file not complete: cannot write @/show.wav.part: File too large"},
        {"interrupted", {"--frames", "@/frames", "--audio", "@/show.wav"}, 0, true, ""},
    };
    constexpr int kEarlierFrames = 1000;  // a whole run here has more than twice as many
    for (const CutShortCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DataDir data;
        TempDir user;
        const std::string at = user.path();
        writeEarlierDump(at + "/frames", kEarlierFrames);

        programtest::RunLimits limits;
        limits.timeoutSeconds = 300;  // only against a hang
        limits.fileSizeLimit = c.fileSizeLimit;
        bool sent = false;
        if (c.interrupt) {
            // The callback gets the child's pid. The signal goes once, after this run has replaced
            // frame 2 with a PNG of its own, and sent stops it from being sent twice.
            limits.whileRunning = [&](int pid) {
                if (!sent && isPng(at + "/frames/" + frameName(2))) sent = kill(pid, SIGTERM) == 0;
            };
        }
        std::vector<std::string> args = expand(c.args, at);
        // --fps 10 is appended after each case's own flags.
        args.insert(args.end(), {"--fps", "10"});
        const ProgramRun result = run(data, args, "", limits);

        ASSERT_FALSE(result.timedOut);
        const std::vector<std::string> lines = programLines(result.err);
        // Killed by the signal, the run prints no program line at all.
        if (c.interrupt) {
            EXPECT_EQ(result.signal, SIGTERM);
            EXPECT_TRUE(lines.empty()) << result.err;
        } else {
            EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
            // Any other cut-short run exits with 1 and prints exactly one program line, matched
            // with its star and with "@" expanded.
            ASSERT_EQ(lines.size(), 1u) << result.err;
            EXPECT_TRUE(matches(lines[0], expand(c.says, at))) << lines[0];
        }
        EXPECT_FALSE(contains(result.out, "Thanks for watching")) << result.out;
        // The earlier dump wrote a frames.csv, so its absence shows that the run also removes an
        // existing index.
        EXPECT_FALSE(fs::exists(at + "/frames/frames.csv"))
            << "without its index, the folder does not pass for a complete dump";
        EXPECT_FALSE(fs::exists(at + "/show.wav"));
        EXPECT_EQ(partialFiles(at), std::vector<std::string>{});
        // The run stopped long before a whole show: the earlier frames past its own are there.
        EXPECT_EQ(programtest::readFile(at + "/frames/" + frameName(kEarlierFrames - 1)),
                  "earlier frame " + std::to_string(kEarlierFrames - 1));
        // In the interrupt, 6000-byte and 100000-byte cases, frame 0 was written by this run. At
        // 600 bytes the first frame fails, so the earlier text stays.
        if (c.interrupt || c.fileSizeLimit > 4000) {
            EXPECT_TRUE(isPng(at + "/frames/" + frameName(0))) << "written before the stop";
        } else {
            EXPECT_EQ(programtest::readFile(at + "/frames/" + frameName(0)), "earlier frame 0");
        }
    }
}

TEST(ProgramFiles, AModuleThatIsNoFileOrTooLargeIsRefusedWithBoundedMemory) {
    struct Case {
        std::string name;
        std::function<bool(const std::string&)> make;
        std::string says;  // after "MIDAS error: hudba.xm: "
    };
    std::vector<Case> cases;
    // Each special kind of file comes with a name, a function that makes it at a path, and the
    // text the player should report after the file name.
    for (const fixtures::SpecialFile& special : fixtures::specialFiles())
        cases.push_back({special.name, special.make, special.described});
    // Sparse: gigabytes that take no room on the disk.
    auto sparse = [](const std::string& start) {
        // Writes the start bytes, then truncate extends the file to 3 << 30 = 3221225472 bytes,
        // the count the size message below expects.
        return [start](const std::string& path) {
            return programtest::writeFile(path, start) &&
                   truncate(path.c_str(), off_t{3} << 30) == 0;
        };
    };
    cases.push_back({"3 GB behind a module's signature", sparse("Extended Module: lockstep"),
                     "the file is larger than a module can be (64 MB at most): it holds "
                     "3221225472 bytes"});
    // The same size without the signature is refused by the signature message, not the size
    // message.
    cases.push_back({"3 GB of something else", sparse("RIFF"),
                     "not an XM module (it does not begin with \"Extended Module: \")"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataDir data(ModuleFile::Missing);
        ASSERT_TRUE(c.make(data.dir.file("hudba.xm")));
        programtest::RunLimits limits;
        limits.timeoutSeconds = 120;  // only against a hang
        const ProgramRun result = run(data, {}, "", limits);
        // A timeout would mean the run blocked on the file, as opening a FIFO can.
        ASSERT_FALSE(result.timedOut) << "waited on the file";
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(endsWith(result.out, "MIDAS error: hudba.xm: " + c.says + "\n")) << result.out;
        // peakMemoryKb is in kilobytes, so the bound is 512 MB, far below the 3 GB file.
        EXPECT_LT(result.peakMemoryKb, 512 * 1024) << "the file was not read whole";
        // Removes the file, which may be a FIFO or a large sparse file, before the next case.
        unlink(data.dir.file("hudba.xm").c_str());
    }
}

// Five data files are replaced by FIFOs. The run must not block on them, must report each one once
// on the stream its loader uses, and must still exit with 0.
TEST(ProgramFiles, DataFilesThatAreNoFilesAreRefusedAndTheShowGoesOn) {
    struct Case {
        const char* file;
        bool onStandardError;  // the track readers report there; the other loaders on stdout
    } const kCases[] = {
        {"load.png", false}, {"k1.png", false},   {"izba1.3ds", false},
        {"izba1.3pz", true}, {"izba1.3lz", true},
    };
    DataDir data;
    for (const Case& c : kCases) ASSERT_EQ(mkfifo(data.dir.file(c.file).c_str(), 0644), 0);
    programtest::RunLimits limits;
    limits.timeoutSeconds = 120;  // only against a hang
    const ProgramRun result = run(data, {"--escape-at", "1", "--fps", "10"}, "", limits);
    ASSERT_FALSE(result.timedOut) << "waited on a FIFO";
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const Case& c : kCases) {
        const std::string line =
            std::string(c.file) + ": it is a FIFO (named pipe), not a regular file\n";
        EXPECT_TRUE(contains(c.onStandardError ? result.err : result.out, line)) << c.file;
        // The file name may not appear on the other stream at all, so a report is never duplicated
        // across both.
        EXPECT_FALSE(contains(c.onStandardError ? result.out : result.err, c.file)) << c.file;
    }
}

}  // namespace

namespace {

// A run that has not ended by then never will: the show takes seconds in virtual time, and
// under the sanitizers a few minutes.
constexpr int kTimeLimit = 500;
// Built once by a lambda that is called at once. Only the timeout is set, and every other limit
// keeps its default.
const programtest::RunLimits kLimits = [] {
    programtest::RunLimits limits;
    limits.timeoutSeconds = kTimeLimit;
    return limits;
}();

// The end of the show: exit 0, the closing banner, and no Escape on the way.
void expectShowEnded(const ProgramRun& result) {
    EXPECT_FALSE(result.timedOut) << "still running after " << kTimeLimit << " s";
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(endsWith(result.out, "Thanks for watching!\n")) << result.out;
    // Escape is never requested here, so an "ESC pressed" line would mean the show stopped early.
    EXPECT_FALSE(contains(result.out, "ESC pressed")) << result.out;
}

// Modules nobody here wrote for the show: each plays the whole timeline at some speed, or is
// refused by the player, and either way the program ends.
struct ModuleCase {
    const char* name;
    programtest::TestModule spec;
    bool smallest = false;  // smallestModule() instead of `spec`
    bool complete = true;   // for the smallest: with its order table
};

// gtest calls PrintTo to show a parameter in failure messages, instead of dumping the struct's
// bytes.
void PrintTo(const ModuleCase& c, std::ostream* out) {
    *out << c.name;
}

// Starts from the default spec and applies one change. Lambdas with no captures convert to the
// function pointer taken here.
programtest::TestModule moduleOf(void (*change)(programtest::TestModule&)) {
    programtest::TestModule spec;
    change(spec);
    return spec;
}

// Each case changes one thing about the default test module. The last two use the smallest module
// bytes, with and without the order table.
const ModuleCase kForeignModules[] = {
    {"OneOrderPosition", moduleOf([](auto& m) { m.musicPatterns = 0; })},
    {"RestartsFromItsThirdPosition", moduleOf([](auto& m) { m.restart = 2; })},
    {"NoSyncCommands", moduleOf([](auto& m) { m.syncInCountIn = false; })},
    {"SyncCommandsOnlyInItsFirstPosition", moduleOf([](auto& m) { m.musicPatterns = 1; })},
    {"FirstPositionOfOneRow", moduleOf([](auto& m) { m.countInRows = 1; })},
    {"FirstPositionOfAFullPattern", moduleOf([](auto& m) { m.countInRows = 256; })},
    {"FirstPositionJumpsBackIntoItself", moduleOf([](auto& m) { m.countInJumpsBack = true; })},
    {"ThirtyTwoChannels", moduleOf([](auto& m) {
         m.channels = 32;
         m.syncs = {{70, 31}, {100, 17}};
     })},
    {"SmallestTheyTake", {}, true, true},
    {"OneByteShortOfTheSmallest", {}, true, false},
};

class ForeignModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(ForeignModule, PlaysTheWholeTimelineOrIsRefused) {
    const ModuleCase& c = GetParam();
    TempDir data;
    const std::string path = data.file("hudba.xm");
    // The smallest module is written as raw bytes. The other cases go through saveTestModule.
    if (c.smallest) {
        const std::vector<uint8_t> bytes = programtest::smallestModule(c.complete);
        ASSERT_TRUE(programtest::writeFile(path, std::string(bytes.begin(), bytes.end())));
    } else {
        ASSERT_TRUE(programtest::saveTestModule(c.spec, path));
    }
    // Two frames a second: the show's work is in its clock here, not in its pictures.
    const ProgramRun result =
        programtest::runProgram({"--offline", "--data", data.path(), "--fps", "2"},
                                std::filesystem::temp_directory_path().string(), "", kLimits);
    // The module without its order table must be refused with the player's error line and exit
    // code 1. The test returns before the end-of-show checks.
    if (c.smallest && !c.complete) {
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_TRUE(contains(result.out, "MIDAS error: hudba.xm: ")) << result.out;
        return;
    }
    expectShowEnded(result);
}

// The name generator gives each case its own name. Test names must be identifiers, hence "Hz59_94"
// and not "59.94".
INSTANTIATE_TEST_SUITE_P(Modules, ForeignModule, ::testing::ValuesIn(kForeignModules),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole show on displays of many rates, fractional ones among them.
struct RateCase {
    const char* name;
    // Passed to --refresh as text, so fractional rates such as 59.94 reach the program as written.
    const char* hertz;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.hertz << " Hz";
}

const RateCase kRates[] = {
    {"Hz30", "30"},   {"Hz59_94", "59.94"}, {"Hz144", "144"}, {"Hz165", "165"},
    {"Hz240", "240"}, {"Hz360", "360"},     {"Hz500", "500"},
};

// The first tick of each timeline entry.
const uint32_t kEntryStarts[] = {0,    2400, 2980,  3670,  4750,  6487,
                                 8350, 9930, 12420, 13580, 14300, 15270};

class DisplayRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(DisplayRate, TheShowEndsWithEveryEntryStartingOnItsTick) {
    const RateCase& c = GetParam();
    // The show's own module and timeline; without its pictures and scenes, whose drawing
    // would only make the run slower.
    TempDir data, out;
    // LOCKSTEP_DATA_DIR comes from the build. Only the module is copied, so the run has the show's
    // real clock but no pictures to draw.
    std::filesystem::copy_file(std::string(LOCKSTEP_DATA_DIR) + "/hudba.xm", data.file("hudba.xm"));
    // At 60 frames a second a frame is less than a tick and a half: an entry cannot end on a
    // frame that carries the clock past the next one's start.
    const ProgramRun result = programtest::runProgram(
        {"--offline", "--data", data.path(), "--refresh", c.hertz, "--frames", out.file("frames")},
        std::filesystem::temp_directory_path().string(), "", kLimits);
    expectShowEnded(result);

    std::ifstream csv(out.file("frames/frames.csv"));
    std::string line;
    // Skips the header line. Each later line gives the field after its first comma, and stoul
    // stops at the next comma, so sync_count is ignored.
    std::getline(csv, line);
    std::vector<uint32_t> ticks;
    while (std::getline(csv, line)) {
        const size_t comma = line.find(',');
        ticks.push_back(static_cast<uint32_t>(std::stoul(line.substr(comma + 1))));
    }
    ASSERT_FALSE(ticks.empty());
    // Where one refresh is more than a tick, the clock steps over some ticks; the first frame
    // is then on the first reading at or after the start. About 1.03 times nominal speed is
    // the fastest our module sets.
    const double ticksPerRefresh = 70.0 * 1.03 / std::stod(c.hertz);
    // For example, at 30 Hz a refresh is 70 * 1.03 / 30 = 2.40 ticks, so stepOver is 2. At 144 Hz
    // it is 0.50 ticks, so stepOver is 0 and every entry's first frame must land exactly on its
    // start tick.
    const uint32_t stepOver = static_cast<uint32_t>(std::ceil(ticksPerRefresh)) - 1;
    for (uint32_t start : kEntryStarts) {
        const auto first =
            std::find_if(ticks.begin(), ticks.end(), [&](uint32_t tick) { return tick >= start; });
        ASSERT_NE(first, ticks.end()) << "no frame from tick " << start << " on";
        // The first frame at or after each entry's start may be late by at most the ticks that one
        // refresh can skip.
        EXPECT_LE(*first - start, stepOver) << "the entry from tick " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Show, DisplayRate, ::testing::ValuesIn(kRates),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
