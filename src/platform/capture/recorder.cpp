#include "platform/capture/recorder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "platform/backend.h"
#include "platform/partial_files.h"

extern char** environ;

namespace platform::capture {
namespace {

// Slots of the partial-file registry (the offline outputs use the first three).
constexpr int kPartialVideo = 3;
constexpr int kPartialSound = 4;
constexpr int kPartialResult = 5;

constexpr uint64_t kNsPerSecond = 1'000'000'000;
constexpr uint64_t kProgressIntervalNs = 250'000'000;

uint64_t wallNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

std::string minutesAndSeconds(double seconds) {
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// The last lines ffmpeg wrote to its log, for an error message.
std::string logTail(FILE* log) {
    if (!log) return {};
    std::fflush(log);
    std::rewind(log);
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, log)) > 0) text.append(buffer, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.size() > 600) text = "..." + text.substr(text.size() - 600);
    return text;
}

std::string describeExit(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "an unknown status";
}

// Starts `args` (looked up in PATH) without a shell: standard input from `inputFd` (-1: none),
// standard output discarded, standard error into `logFd`.
pid_t spawn(const std::vector<std::string>& args, int inputFd, int logFd, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (logFd >= 0) posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);

    pid_t child = -1;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed == 0) return child;
    if (failed == ENOENT)
        error = "the " + args[0] +
                " program was not found; it encodes the video (on Debian: apt-get install "
                "ffmpeg)";
    else
        error = "the " + args[0] + " program could not be started: " + std::strerror(failed);
    return -1;
}

bool waitFor(pid_t child, int& status) {
    pid_t got;
    do {
        got = waitpid(child, &status, 0);
    } while (got < 0 && errno == EINTR);
    return got == child;
}

bool writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void removeFile(const std::string& path, int slot) {
    if (!path.empty()) unlink(path.c_str());
    partial::track(slot, nullptr);
}

// Stops pass 1 if it still runs and removes every file of the recording.
void abandon(Recorder& recorder) {
    if (recorder.videoPipe >= 0) close(recorder.videoPipe);
    recorder.videoPipe = -1;
    if (recorder.encoder > 0) {
        kill(recorder.encoder, SIGTERM);
        int status = 0;
        waitFor(recorder.encoder, status);
        recorder.encoder = -1;
    }
    if (recorder.sound) std::fclose(recorder.sound);
    recorder.sound = nullptr;
    if (recorder.encoderLog) std::fclose(recorder.encoderLog);
    recorder.encoderLog = nullptr;
    removeFile(recorder.videoPath, kPartialVideo);
    removeFile(recorder.soundPath, kPartialSound);
    removeFile(recorder.partPath, kPartialResult);
}

// The show's length in ticks: the timeline, then the fade-out's frames, during which the clock
// goes on at about 70 / fps ticks a frame.
double showTicks(const Recorder& recorder) {
    return kShowTicks +
           kFadeFrames * 70.0 / static_cast<double>(std::max<uint32_t>(recorder.fps, 1));
}

// Ticks of the show played so far (none while loading and calibrating).
double ticksDone(const Recorder& recorder) {
    if (!timelineRunning()) return 0.0;
    return std::min(static_cast<double>(attachedTick()), showTicks(recorder));
}

void progressLine(Recorder& recorder, bool last) {
    const uint64_t now = wallNs();
    if (!last && now - recorder.lastLineNs < kProgressIntervalNs) return;
    if (recorder.lastLineAtNs != 0 && now > recorder.lastLineAtNs) {
        const double rate = static_cast<double>(recorder.videoFrames - recorder.framesAtLastLine) *
                            1e9 / static_cast<double>(now - recorder.lastLineAtNs);
        // Smoothed over about two seconds of lines, so the figure can be read.
        recorder.framesPerSecond = recorder.framesPerSecond == 0.0
                                       ? rate
                                       : 0.875 * recorder.framesPerSecond + 0.125 * rate;
    }
    recorder.lastLineNs = now;
    recorder.lastLineAtNs = now;
    recorder.framesAtLastLine = recorder.videoFrames;
    const double elapsed = static_cast<double>(now - recorder.startedNs) / 1e9;
    const std::string name = std::filesystem::path(recorder.target).filename().string();
    if (last) {
        std::fprintf(stderr, "%srecorded %s: %llu frames (%s) in %s\n",
                     recorder.progressOnTerminal ? "\r\033[K" : "", name.c_str(),
                     static_cast<unsigned long long>(recorder.videoFrames),
                     minutesAndSeconds(static_cast<double>(recorder.videoFrames) /
                                       std::max<uint32_t>(recorder.fps, 1))
                         .c_str(),
                     minutesAndSeconds(elapsed).c_str());
        return;
    }
    if (!recorder.progressOnTerminal) return;
    const double total = showTicks(recorder);
    const double done = ticksDone(recorder);
    // The frames still to come at the nominal 70 ticks a second, at the rate of late.
    const double framesLeft = (total - done) / 70.0 * recorder.fps;
    const std::string left = recorder.framesPerSecond >= 0.5
                                 ? minutesAndSeconds(framesLeft / recorder.framesPerSecond)
                                 : std::string("-:--");
    std::fprintf(stderr, "\r\033[Krecording %s: %3.0f%%, %.0f fps, %s left", name.c_str(),
                 std::min(done / total, 0.999) * 100.0, recorder.framesPerSecond, left.c_str());
    std::fflush(stderr);
}

// Pipes the frame on show for video frames up to (not including) `until`.
bool emitFrames(Recorder& recorder, uint64_t until) {
    const size_t bytes = recorder.shown.size() * sizeof(uint32_t);
    for (; recorder.videoFrames < until; ++recorder.videoFrames) {
        if (!writeAll(recorder.videoPipe, recorder.shown.data(), bytes)) {
            recorder.error = "the video encoder stopped taking frames";
            const std::string log = logTail(recorder.encoderLog);
            if (!log.empty()) recorder.error += ": " + log;
            return false;
        }
    }
    return true;
}

}  // namespace

uint64_t videoFramesBefore(uint64_t timeNs, uint32_t fps) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(timeNs) * fps + kNsPerSecond - 1) /
                                 kNsPerSecond);
}

uint64_t soundFramesFor(uint64_t videoFrames, uint32_t fps) {
    return static_cast<uint64_t>(
        (static_cast<unsigned __int128>(videoFrames) * kSoundRate + fps / 2) / fps);
}

std::vector<std::string> recorderFiles(const std::string& target) {
    return {target, target + ".part", target + ".video.part", target + ".sound.part"};
}

bool startRecorder(Recorder& recorder, std::string& error) {
    if (recorder.fps == 0 || recorder.scale < 1) {
        error = "a video needs a frame rate and a scale of at least 1";
        return false;
    }
    struct stat existing {};
    if (stat(recorder.target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        error = recorder.target + " is a directory, not a video file name";
        return false;
    }
    const std::vector<std::string> files = recorderFiles(recorder.target);
    recorder.partPath = files[1];
    recorder.videoPath = files[2];
    recorder.soundPath = files[3];

    // A closed encoder must show up as a failed write, not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    partial::track(kPartialSound, recorder.soundPath.c_str());
    recorder.sound = std::fopen(recorder.soundPath.c_str(), "wb");
    if (!recorder.sound) {
        error = "cannot write beside " + recorder.target + ": " + std::strerror(errno);
        partial::track(kPartialSound, nullptr);
        return false;
    }
    recorder.encoderLog = std::tmpfile();

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for the video encoder: ") + std::strerror(errno);
        abandon(recorder);
        return false;
    }
    // A larger pipe lets the encoder take a whole frame at once.
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);

    recorder.videoFrames = 0;
    recorder.soundFrames = 0;
    recorder.presents = 0;
    recorder.error.clear();
    recorder.videoPipe = ends[1];
    recorder.startedNs = wallNs();
    recorder.progressOnTerminal = isatty(STDERR_FILENO) == 1;

    // Started before the show, so that a missing ffmpeg is reported at once.
    const int videoWidth = recorder.width * recorder.scale;
    const int videoHeight = recorder.height * recorder.scale;
    const std::string fps = std::to_string(recorder.fps);
    const char* layout = std::endian::native == std::endian::little ? "bgr0" : "0rgb";
    partial::track(kPartialVideo, recorder.videoPath.c_str());
    const std::vector<std::string> args = {
        recorder.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        // The frames: the surface's 32-bit words as they lie in memory, at the show's own size;
        // a sixteenth of the bytes of enlarged frames through the pipe and the colour conversion.
        "-f", "rawvideo", "-pixel_format", layout, "-video_size",
        std::to_string(recorder.width) + "x" + std::to_string(recorder.height), "-framerate", fps,
        "-i", "pipe:0",
        // Enlarged by repeating pixels. Without full_chroma_inp the scaler would average the
        // colours of neighbouring pixels of RGB input before enlarging them. H.264 in 4:2:0 with
        // the BT.709 colours that players assume for this size: at an even scale each pixel's
        // block covers whole samples of the halved colour planes, so every colour stays its own.
        "-vf",
        "scale=" + std::to_string(videoWidth) + ":" + std::to_string(videoHeight) +
            ":flags=neighbor+full_chroma_inp:out_color_matrix=bt709:out_range=tv,format=yuv420p",
        // Chosen by measurement (bench/notes.md): the fastest preset with CABAC, which makes the
        // file a third smaller for a tenth more encoding time; no deblocking, which would blur
        // the sharp pixel edges.
        "-c:v", "libx264", "-preset", "ultrafast", "-x264-params", "cabac=1", "-crf", "22", "-g",
        std::to_string(recorder.fps * 2), "-colorspace", "bt709", "-color_primaries", "bt709",
        "-color_trc", "bt709", "-color_range", "tv", "-an", "-f", "mp4", recorder.videoPath};
    recorder.encoder =
        spawn(args, ends[0], recorder.encoderLog ? fileno(recorder.encoderLog) : -1, error);
    close(ends[0]);
    if (recorder.encoder < 0) {
        abandon(recorder);
        return false;
    }
    recorder.shown.assign(static_cast<size_t>(recorder.width) * recorder.height, 0);
    return true;
}

bool recordFrame(Recorder& recorder, const uint32_t* pixels, int width, int height,
                 uint64_t timeNs) {
    if (!recorder.error.empty()) return false;
    if (width != recorder.width || height != recorder.height) {
        recorder.error = "the recorder takes " + std::to_string(recorder.width) + "x" +
                         std::to_string(recorder.height) + " frames, not " + std::to_string(width) +
                         "x" + std::to_string(height);
        return false;
    }
    // Up to this moment the screen showed the previous frame (black before the first).
    if (!emitFrames(recorder, videoFramesBefore(timeNs, recorder.fps))) return false;
    std::memcpy(recorder.shown.data(), pixels, recorder.shown.size() * sizeof(uint32_t));
    ++recorder.presents;
    progressLine(recorder, false);
    return true;
}

bool recordSound(Recorder& recorder, const float* frames, size_t count) {
    if (!recorder.error.empty()) return false;
    if (std::fwrite(frames, 2 * sizeof(float), count, recorder.sound) != count) {
        recorder.error = "cannot write " + recorder.soundPath + ": " + std::strerror(errno);
        return false;
    }
    recorder.soundFrames += count;
    return true;
}

bool finishRecorder(Recorder& recorder, bool complete, std::string& error) {
    if (!complete || !recorder.error.empty()) {
        if (recorder.progressOnTerminal) std::fprintf(stderr, "\n");
        error = recorder.error;
        abandon(recorder);
        return recorder.error.empty();
    }
    if (recorder.presents == 0) {
        error = "the show presented no frame, so there is no video to keep";
        abandon(recorder);
        return false;
    }

    // The video lasts as long as the sound the run made, to the frame; the sound is then cut
    // or padded to the video's exact length.
    const uint64_t soundEndNs = static_cast<uint64_t>(
        static_cast<unsigned __int128>(recorder.soundFrames) * kNsPerSecond / kSoundRate);
    const uint64_t total =
        std::max(videoFramesBefore(soundEndNs, recorder.fps), recorder.videoFrames + 1);
    if (!emitFrames(recorder, total)) {
        error = recorder.error;
        abandon(recorder);
        return false;
    }
    const uint64_t wanted = soundFramesFor(total, recorder.fps);
    bool soundOk = true;
    if (recorder.soundFrames < wanted) {
        const std::vector<float> silence(2 * 1024, 0.0f);
        for (uint64_t left = wanted - recorder.soundFrames; left > 0 && soundOk;) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, 1024));
            soundOk =
                std::fwrite(silence.data(), 2 * sizeof(float), chunk, recorder.sound) == chunk;
            left -= chunk;
        }
    }
    soundOk = soundOk && std::fflush(recorder.sound) == 0;
    if (soundOk && recorder.soundFrames > wanted)
        soundOk =
            ftruncate(fileno(recorder.sound), static_cast<off_t>(wanted * 2 * sizeof(float))) == 0;
    soundOk = std::fclose(recorder.sound) == 0 && soundOk;
    recorder.sound = nullptr;
    if (!soundOk) {
        error = "cannot write " + recorder.soundPath + ": " + std::strerror(errno);
        abandon(recorder);
        return false;
    }

    // Pass 1 ends with the end of its input.
    close(recorder.videoPipe);
    recorder.videoPipe = -1;
    int status = 0;
    const bool waited = waitFor(recorder.encoder, status);
    recorder.encoder = -1;
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the video encoder (ffmpeg) failed with " + describeExit(status);
        const std::string log = logTail(recorder.encoderLog);
        if (!log.empty()) error += ": " + log;
        abandon(recorder);
        return false;
    }

    // Pass 2: the sound joins the video; the index goes to the front of the file.
    if (recorder.encoderLog) {
        std::fflush(recorder.encoderLog);
        if (ftruncate(fileno(recorder.encoderLog), 0) == 0) std::rewind(recorder.encoderLog);
    }
    partial::track(kPartialResult, recorder.partPath.c_str());
    const std::vector<std::string> args = {recorder.ffmpeg,
                                           "-nostdin",
                                           "-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-y",
                                           "-i",
                                           recorder.videoPath,
                                           "-f",
                                           "f32le",
                                           "-sample_rate",
                                           std::to_string(kSoundRate),
                                           "-ch_layout",
                                           "stereo",
                                           "-i",
                                           recorder.soundPath,
                                           "-map",
                                           "0:v:0",
                                           "-map",
                                           "1:a:0",
                                           "-c:v",
                                           "copy",
                                           "-c:a",
                                           "aac",
                                           "-b:a",
                                           "192k",
                                           "-movflags",
                                           "+faststart",
                                           "-f",
                                           "mp4",
                                           recorder.partPath};
    const pid_t muxer =
        spawn(args, -1, recorder.encoderLog ? fileno(recorder.encoderLog) : -1, error);
    if (muxer < 0 || !waitFor(muxer, status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (muxer >= 0) {
            error = "ffmpeg could not add the sound to the video: " + describeExit(status);
            const std::string log = logTail(recorder.encoderLog);
            if (!log.empty()) error += ": " + log;
        }
        abandon(recorder);
        return false;
    }
    if (std::rename(recorder.partPath.c_str(), recorder.target.c_str()) != 0) {
        error = "cannot rename " + recorder.partPath + " to " + recorder.target + ": " +
                std::strerror(errno);
        abandon(recorder);
        return false;
    }
    partial::track(kPartialResult, nullptr);
    removeFile(recorder.videoPath, kPartialVideo);
    removeFile(recorder.soundPath, kPartialSound);
    if (recorder.encoderLog) std::fclose(recorder.encoderLog);
    recorder.encoderLog = nullptr;
    progressLine(recorder, true);
    return true;
}

}  // namespace platform::capture
