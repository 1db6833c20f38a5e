// The built program as a user runs it: in a window on a virtual display (Xvfb) with SDL's
// dummy sound, without any display, and recording videos through ffmpeg.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/png_io.h"
#include "support/program_runner.h"

namespace {

using programtest::ProgramRun;
using programtest::TempDir;

const std::string kData = LOCKSTEP_DATA_DIR;

// Sets environment variables for the program runs of one test and puts them back after.
class Environment {
public:
    void set(const std::string& name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// An Xvfb server on a free display number, for as long as the object lives.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& xvfb) {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ends[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ends[1]);
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd ready{ends[0], POLLIN, 0};
        while (poll(&ready, 1, 20000) > 0) {
            char c;
            if (read(ends[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(ends[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

bool isThreadSanitized(const ProgramRun& run) {
    return run.err.find("ThreadSanitizer") != std::string::npos;
}

const char* const kNoXvfb =
    "Xvfb is not installed (Debian: apt-get install xvfb), so the live window cannot be tested "
    "here";

// Program runs in a window on `display`, with SDL's dummy sound.
void useDisplay(const VirtualDisplay& display, Environment& environment) {
    environment.set("DISPLAY", display.name().c_str());
    environment.set("WAYLAND_DISPLAY", nullptr);
    environment.set("SDL_VIDEODRIVER", nullptr);
    environment.set("SDL_AUDIODRIVER", "dummy");
#ifdef __SANITIZE_THREAD__
    // In the thread-sanitized build the run is the race check; the GL driver under Xvfb is not
    // sanitized and its own threads are left out of it.
    static const std::string tsanOptions =
        "halt_on_error=0 suppressions=" LOCKSTEP_SOURCE_DIR "/tests/live/tsan.supp";
    environment.set("TSAN_OPTIONS", tsanOptions.c_str());
#endif
#ifdef __SANITIZE_ADDRESS__
    // SDL's session-bus library keeps a few blocks past its shutdown, with stacks that cannot
    // be told apart without slow unwinding; leaks are checked by the offline runs instead.
    environment.set("ASAN_OPTIONS", "detect_leaks=0");
#endif
}

TEST(LiveProgram, PlaysInAWindowAndEndsOnEscape) {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << kNoXvfb;
    VirtualDisplay display(xvfb);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    Environment environment;
    useDisplay(display, environment);
    TempDir work;
    // Tick 350 is five seconds into the show, within the first scene.
    const ProgramRun run =
        programtest::runProgram({"--data", kData, "--escape-at", "350"}, work.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nESC pressed!\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the show is over"), std::string::npos) << run.out;
    EXPECT_FALSE(isThreadSanitized(run)) << run.err;
}

// A --trace file's lines.
struct TraceLine {
    std::string event;
    int64_t ns = 0;
    uint32_t tick = 0;
    uint32_t syncCount = 0;
    std::string frame;
};

std::vector<TraceLine> readTrace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::stringstream in(programtest::readFile(path));
    std::string text;
    std::getline(in, text);  // header
    while (std::getline(in, text)) {
        std::stringstream fields(text);
        TraceLine line;
        std::string ns, tick, sync;
        std::getline(fields, line.event, ',');
        std::getline(fields, ns, ',');
        std::getline(fields, tick, ',');
        std::getline(fields, sync, ',');
        std::getline(fields, line.frame, ',');
        if (ns.empty() || tick.empty() || sync.empty()) continue;
        line.ns = std::stoll(ns);
        line.tick = static_cast<uint32_t>(std::stoul(tick));
        line.syncCount = static_cast<uint32_t>(std::stoul(sync));
        lines.push_back(line);
    }
    return lines;
}

// The first line of `event` after the timeline started whose sync count is at least `syncs`.
const TraceLine* firstAfterStart(const std::vector<TraceLine>& trace, const std::string& event,
                                 uint32_t syncs = 0) {
    bool started = false;
    for (const TraceLine& line : trace) {
        if (line.event == "start") started = true;
        if (started && line.event == event && line.syncCount >= syncs) return &line;
    }
    return nullptr;
}

TEST(LiveProgram, StartedAtTheLatticeShowsItAtOnceInStepWithItsBeats) {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << kNoXvfb;
    TempDir work;
    // Where the whole show has the lattice's first strong beat: the tenth sync event (the nine
    // before it are the anchors' and the mask's), offline.
    const ProgramRun offline =
        programtest::runProgram({"--offline", "--data", kData, "--from-entry", "8", "--escape-at",
                                 "10000", "--trace", work.file("offline.csv")},
                                work.path());
    ASSERT_EQ(offline.exitCode, 0) << offline.out << offline.err;
    const std::vector<TraceLine> whole = readTrace(work.file("offline.csv"));
    const TraceLine* beat = firstAfterStart(whole, "sync", 10);
    ASSERT_NE(beat, nullptr) << "no tenth sync event before tick 10000";
    ASSERT_EQ(beat->syncCount, 10u);

    VirtualDisplay display(xvfb);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    Environment environment;
    useDisplay(display, environment);
    // No sound output at all: the program plays the music silently, paced in real time. SDL's
    // dummy output paces itself by sleeping and falls behind on a busy machine, which would
    // move the beat, not the picture.
    environment.set("SDL_AUDIODRIVER", "lockstep-no-such-output");
    const ProgramRun run =
        programtest::runProgram({"--data", kData, "--from-entry", "8", "--escape-at", "10100",
                                 "--trace", work.file("live.csv")},
                                work.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(isThreadSanitized(run)) << run.err;
    const std::vector<TraceLine> trace = readTrace(work.file("live.csv"));

    const TraceLine* start = firstAfterStart(trace, "start");
    const TraceLine* first = firstAfterStart(trace, "present");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(start->tick, 9930u);
    EXPECT_EQ(start->syncCount, 9u) << "the sync events before the lattice";
    EXPECT_GE(first->tick, 9930u);
    EXPECT_LT(first->tick, 12420u);
    EXPECT_LT(first->ns - start->ns, 1'000'000'000) << "the lattice within a second";
    // The picture is a new one: the loading screen was the last shown before.
    const TraceLine* loading = nullptr;
    for (const TraceLine& line : trace) {
        if (&line == start) break;
        if (line.event == "present") loading = &line;
    }
    ASSERT_NE(loading, nullptr);
    EXPECT_NE(first->frame, loading->frame);

    // The first sync event heard after the start is the tenth, on the whole show's tick for it
    // (within 3 ticks, 43 ms, of the machine's scheduling).
    const TraceLine* heard = firstAfterStart(trace, "sync", 10);
    ASSERT_NE(heard, nullptr) << "no sync event heard";
    EXPECT_EQ(heard->syncCount, 10u);
    EXPECT_NEAR(static_cast<double>(heard->tick), static_cast<double>(beat->tick), 3.0);
}

TEST(LiveProgram, WithoutADisplaySaysHowToRecordInstead) {
    Environment environment;
    environment.set("DISPLAY", nullptr);
    environment.set("WAYLAND_DISPLAY", nullptr);
    environment.set("SDL_VIDEODRIVER", nullptr);
    TempDir work;
    const ProgramRun run = programtest::runProgram({"--data", kData}, work.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no display"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--record"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// ffprobe's answer for one stream or the container, as key=value lines.
std::map<std::string, std::string> probe(const std::string& ffprobe, const std::string& file,
                                         const std::string& select, const std::string& entries) {
    TempDir io;
    const std::string out = io.file("probe");
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        std::vector<std::string> args = {ffprobe, "-v", "error"};
        if (!select.empty()) args.insert(args.end(), {"-select_streams", select});
        args.insert(args.end(),
                    {"-show_entries", entries, "-of", "default=noprint_wrappers=1", file});
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(ffprobe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::map<std::string, std::string> values;
    std::stringstream lines(programtest::readFile(out));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(Recording, MakesAnMp4ThatAVideoSiteTakes) {
    const std::string ffprobe = findProgram("ffprobe");
    if (findProgram("ffmpeg").empty() || ffprobe.empty())
        GTEST_SKIP() << "ffmpeg is not installed (Debian: apt-get install ffmpeg)";
    TempDir work;
    const std::string video = work.file("show.mp4");
    const ProgramRun run = programtest::runProgram(
        {"--data", kData, "--record", video, "--escape-at", "70"}, work.path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("\nESC pressed!\n"), std::string::npos);
    EXPECT_NE(run.err.find("recorded show.mp4"), std::string::npos) << run.err;
    EXPECT_EQ(filesIn(work.path()), std::vector<std::string>{"show.mp4"}) << "no part files left";

    auto picture = probe(ffprobe, video, "v:0",
                         "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_frames,duration");
    EXPECT_EQ(picture["codec_name"], "h264");
    EXPECT_EQ(picture["width"], "1280");
    EXPECT_EQ(picture["height"], "960");
    EXPECT_EQ(picture["pix_fmt"], "yuv420p");
    EXPECT_EQ(picture["r_frame_rate"], "60/1");
    const double frames = std::stod(picture["nb_frames"]);
    const double videoSeconds = std::stod(picture["duration"]);
    EXPECT_NEAR(videoSeconds, frames / 60.0, 0.5 / 60);
    // Loading and calibration (about 5 s), a second of show and the fade-out.
    EXPECT_GT(videoSeconds, 5.0);
    EXPECT_LT(videoSeconds, 15.0);

    auto sound = probe(ffprobe, video, "a:0", "stream=codec_name,sample_rate,channels,duration");
    EXPECT_EQ(sound["codec_name"], "aac");
    EXPECT_EQ(sound["sample_rate"], "48000");
    EXPECT_EQ(sound["channels"], "2");
    EXPECT_NEAR(std::stod(sound["duration"]), videoSeconds, 1.0 / 60) << "no drift";

    // The index is at the front of the file, so that it plays while it downloads.
    const std::string bytes = programtest::readFile(video);
    const size_t moov = bytes.find("moov");
    const size_t mdat = bytes.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    EXPECT_LT(moov, mdat);
}

// Runs `args` (args[0] a path), its output discarded; true when it exits with 0.
bool runQuietly(std::vector<std::string> args) {
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The luma plane of the video's picture at `seconds`, as stored (BT.709, limited range).
std::vector<uint8_t> videoLuma(const std::string& ffmpeg, const std::string& video, double seconds,
                               int width, int height) {
    TempDir io;
    const std::string raw = io.file("frame.yuv");
    if (!runQuietly({ffmpeg, "-v", "error", "-ss", std::to_string(seconds), "-i", video,
                     "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", raw}))
        return {};
    const std::string bytes = programtest::readFile(raw);
    if (bytes.size() < static_cast<size_t>(width) * height) return {};
    return {bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(width) * height};
}

// A frame's luma as a player expects it: BT.709 weights in limited range (16 to 235).
std::vector<double> frameLuma(const fixtures::PngPicture& picture) {
    std::vector<double> luma;
    for (uint32_t pixel : picture.pixels) {
        const double r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        luma.push_back(16.0 + 219.0 / 255.0 * (0.2126 * r + 0.7152 * g + 0.0722 * b));
    }
    return luma;
}

// PSNR of `video` (width x height luma) against a frame enlarged `scale` times, each pixel a
// sharp block (`smooth` false) or blended with its neighbours as a bilinear enlargement does.
double lumaPsnr(const std::vector<uint8_t>& video, const std::vector<double>& frame, int frameWidth,
                int frameHeight, int scale, bool smooth) {
    double squares = 0;
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, frameWidth - 1);
        y = std::clamp(y, 0, frameHeight - 1);
        return frame[static_cast<size_t>(y) * frameWidth + x];
    };
    const int width = frameWidth * scale, height = frameHeight * scale;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double expected = at(x / scale, y / scale);
            if (smooth) {
                const double fx = (x + 0.5) / scale - 0.5, fy = (y + 0.5) / scale - 0.5;
                const int x0 = static_cast<int>(std::floor(fx)),
                          y0 = static_cast<int>(std::floor(fy));
                const double ax = fx - x0, ay = fy - y0;
                expected = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                           ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
            }
            const double error = video[static_cast<size_t>(y) * width + x] - expected;
            squares += error * error;
        }
    }
    const double mean = squares / (static_cast<double>(width) * height);
    return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

TEST(Recording, EnlargesEachPixelIntoASharpBlock) {
    const std::string ffmpeg = findProgram("ffmpeg");
    if (ffmpeg.empty()) GTEST_SKIP() << "ffmpeg is not installed (Debian: apt-get install ffmpeg)";
    // At 3 s the loading screen stands still while the show times itself by the music, so the
    // picture is one of the frames dumped in the same run.
    constexpr double kStill = 3.0;
    for (int scale : {4, 3}) {
        SCOPED_TRACE("--scale " + std::to_string(scale));
        TempDir work;
        const std::string video = work.file("show.mp4");
        const std::string frames = work.file("frames");
        const ProgramRun run =
            programtest::runProgram({"--data", kData, "--record", video, "--frames", frames,
                                     "--escape-at", "10", "--scale", std::to_string(scale)},
                                    work.path());
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::vector<uint8_t> luma =
            videoLuma(ffmpeg, video, kStill, 320 * scale, 240 * scale);
        ASSERT_FALSE(luma.empty()) << "no " << 320 * scale << " x " << 240 * scale << " picture";

        // The frame on show is the dumped frame the video is closest to.
        double sharp = 0, smooth = 0;
        for (int index = 0; index < 12; ++index) {
            char name[32];
            std::snprintf(name, sizeof name, "/%06d.png", index);
            fixtures::PngPicture picture;
            if (!fixtures::readPng(frames + name, picture)) break;
            const std::vector<double> frame = frameLuma(picture);
            const double psnr = lumaPsnr(luma, frame, 320, 240, scale, false);
            if (psnr > sharp) {
                sharp = psnr;
                smooth = lumaPsnr(luma, frame, 320, 240, scale, true);
            }
        }
        EXPECT_GE(sharp, 38.0) << "the picture as shown, in dB";
        EXPECT_GT(sharp, smooth + 10.0) << "sharp blocks, not a smooth enlargement";
    }
}

TEST(Recording, FailsCleanlyWhenFfmpegIsMissingOrFails) {
    struct Case {
        const char* what;
        const char* script;  // the ffmpeg found in PATH; nullptr: none at all
        const char* message;
    };
    const Case cases[] = {
        {"missing", nullptr, "ffmpeg program was not found"},
        {"refuses at once", "echo 'Unknown encoder libx264' >&2; exit 1\n",
         "Unknown encoder libx264"},
        // Takes every frame, then cannot add the sound.
        {"fails at the end",
         "case \"$*\" in *aac*) echo 'no aac here' >&2; exit 1;; esac\n/bin/cat > /dev/null\n",
         "no aac here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tools;
        if (c.script) {
            const std::string path = tools.file("ffmpeg");
            programtest::writeFile(path, std::string("#!/bin/sh\n") + c.script);
            chmod(path.c_str(), 0755);
        }
        Environment environment;
        environment.set("PATH", tools.path().c_str());
        TempDir work;
        const ProgramRun run = programtest::runProgram(
            {"--data", kData, "--record", work.file("show.mp4"), "--escape-at", "10"}, work.path());
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(filesIn(work.path()).empty()) << "nothing left beside the target";
    }
}

}  // namespace
