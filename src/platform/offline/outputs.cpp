#include "platform/offline/outputs.h"

#include <png.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/partial_files.h"

namespace platform::offline {
namespace {

namespace fs = std::filesystem;

std::string framePath(const std::string& dir, uint64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(index));
    return (fs::path(dir) / name).string();
}

bool renameInto(const std::string& from, const std::string& to, std::string& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = "cannot move " + from + " to " + to + ": " + std::strerror(errno);
    std::remove(from.c_str());
    return false;
}

struct PngErrorState {
    std::jmp_buf jump;
    char message[256];
    FILE* file;
    int writeErrno;  // the system's reason when a write failed, else 0
};

void onPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    std::longjmp(state->jump, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// libpng's own writer reports a failed write as "Write Error" only; this one keeps the
// system's reason (a full disk, a file size limit) for the message.
void onPngWrite(png_structp png, png_bytep data, size_t length) {
    auto* state = static_cast<PngErrorState*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, length, state->file) != length) {
        state->writeErrno = errno != 0 ? errno : EIO;
        png_error(png, "Write Error");
    }
}

void onPngFlush(png_structp png) {
    auto* state = static_cast<PngErrorState*>(png_get_io_ptr(png));
    std::fflush(state->file);
}

// Kept free of objects with destructors: libpng leaves it by longjmp on an error.
bool encodePng(const uint32_t* pixels, int width, int height, uint8_t* row, PngErrorState& state) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(state.jump)) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &state, onPngWrite, onPngFlush);
    // Frames are written by the thousand: the fastest deflate level with the Sub filter keeps
    // most of the compression of the default at a fraction of its time.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        uint8_t* out = row;
        for (int x = 0; x < width; ++x, out += 3) {
            const uint32_t pixel = source[x];
            out[0] = static_cast<uint8_t>(pixel >> 16);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out[2] = static_cast<uint8_t>(pixel);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// The canonical 44-byte header of 16-bit stereo PCM.
void wavHeader(uint8_t* header, uint32_t sampleRate, uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);  // PCM
    put16(header + 22, 2);  // channels
    put32(header + 24, sampleRate);
    put32(header + 28, sampleRate * 4);
    put16(header + 32, 4);  // bytes per frame
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, dataBytes);
}

constexpr uint64_t kWavDataLimit = 0xFFFFFFFFull - 36;  // the RIFF size field is 32 bits

}  // namespace

bool writePng(const std::string& path, const uint32_t* pixels, int width, int height,
              std::vector<uint8_t>& rowBuffer, std::string& error) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    rowBuffer.resize(static_cast<size_t>(width) * 3);
    PngErrorState state{};
    state.file = file;
    const bool encoded = encodePng(pixels, width, height, rowBuffer.data(), state);
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    int writeErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (encoded && flushed && closed) return true;
    if (!closed && writeErrno == 0) writeErrno = errno;
    if (state.writeErrno != 0) writeErrno = state.writeErrno;
    error = "cannot write " + path + ": " +
            (writeErrno != 0    ? std::strerror(writeErrno)
             : state.message[0] ? std::string(state.message)
                                : std::string("the picture could not be encoded"));
    std::remove(path.c_str());
    return false;
}

namespace {

constexpr size_t kFramesInFlight = 4;

void writerLoop(FrameOutput* output) {
    // The signals that end a run are taken by the main thread, whose handler waits for this
    // thread's file in flight; taken here, the handler would wait for itself.
    sigset_t ending;
    sigemptyset(&ending);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signalNumber);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    std::vector<uint8_t> row;
    std::unique_lock<std::mutex> guard(output->lock);
    for (;;) {
        output->changed.wait(guard, [&] { return output->closing || !output->queue.empty(); });
        if (output->queue.empty()) return;
        FrameJob job = std::move(output->queue.front());
        output->queue.pop_front();
        const bool wanted = output->error.empty();
        guard.unlock();

        std::string error;
        bool written = true;
        if (wanted) {
            const std::string path = framePath(output->dir, job.index);
            const std::string partPath = path + ".part";
            // Refused only while a signal is ending the run: nothing more is written then.
            if (partial::beginWorkerFile(kPartialPng, partPath.c_str())) {
                written =
                    writePng(partPath, job.pixels.data(), job.width, job.height, row, error) &&
                    renameInto(partPath, path, error);
                partial::endWorkerFile(kPartialPng);
            }
        }

        guard.lock();
        if (!written && output->error.empty()) output->error = error;
        output->spare.push_back(std::move(job));
        output->changed.notify_all();
    }
}

// Waits for the writer to finish every queued frame and ends it.
void stopWriter(FrameOutput& output) {
    if (!output.writer.joinable()) return;
    {
        std::lock_guard<std::mutex> guard(output.lock);
        output.closing = true;
    }
    output.changed.notify_all();
    output.writer.join();
}

// Marks the output failed with `text` unless it failed before, and gives the first failure.
bool failFrames(FrameOutput& output, const std::string& text, std::string& error) {
    std::lock_guard<std::mutex> guard(output.lock);
    if (output.error.empty()) output.error = text;
    error = output.error;
    return false;
}

}  // namespace

bool framesWrite(const std::string& dir, const std::string& path) {
    const fs::path target(path);
    if (target == fs::path(dir)) return true;
    if (target.parent_path() != fs::path(dir)) return false;
    std::string name = target.filename().string();
    const std::string part = ".part";
    if (name.size() > part.size() &&
        name.compare(name.size() - part.size(), part.size(), part) == 0)
        name.resize(name.size() - part.size());
    if (name == "frames.csv") return true;
    // Frame numbers have six digits and more past frame 999999.
    const size_t digits = name.size() - 4;
    return name.size() >= 10 && name.compare(digits, 4, ".png") == 0 &&
           name.find_first_not_of("0123456789") == digits;
}

bool openFrames(FrameOutput& output, const std::string& dir, std::string& error) {
    output.dir = dir;
    output.count = 0;
    std::error_code failure;
    fs::create_directories(dir, failure);
    if (failure || !fs::is_directory(dir)) {
        error = "cannot make the frames directory " + dir + ": " +
                (failure ? failure.message() : std::string("it is not a directory"));
        return false;
    }
    output.csvPath = (fs::path(dir) / "frames.csv").string();
    output.csvPartPath = output.csvPath + ".part";
    output.csv = std::fopen(output.csvPartPath.c_str(), "wb");
    if (!output.csv) {
        error = "cannot write " + output.csvPartPath + ": " + std::strerror(errno);
        return false;
    }
    partial::track(kPartialCsv, output.csvPartPath.c_str());
    std::fputs("index,tick,sync_count\n", output.csv);
    output.closing = false;
    output.writer = std::thread(writerLoop, &output);
    return true;
}

bool writeFrame(FrameOutput& output, const uint32_t* pixels, int width, int height, uint32_t tick,
                uint32_t syncCount, std::string& error) {
    if (!output.csv) return true;
    FrameJob job;
    {
        std::unique_lock<std::mutex> guard(output.lock);
        output.changed.wait(
            guard, [&] { return !output.error.empty() || output.queue.size() < kFramesInFlight; });
        if (!output.error.empty()) {
            error = output.error;
            return false;
        }
        if (!output.spare.empty()) {
            job = std::move(output.spare.back());
            output.spare.pop_back();
        }
    }
    // The index of an earlier dump goes before the first new frame is written: a dump that
    // stops before its end then has no index, and cannot pass for complete.
    if (output.count == 0 && unlink(output.csvPath.c_str()) != 0 && errno != ENOENT)
        return failFrames(
            output, "cannot remove the earlier " + output.csvPath + ": " + std::strerror(errno),
            error);
    job.index = output.count;
    job.width = width;
    job.height = height;
    job.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    {
        std::lock_guard<std::mutex> guard(output.lock);
        output.queue.push_back(std::move(job));
    }
    output.changed.notify_all();
    if (std::fprintf(output.csv, "%llu,%u,%u\n", static_cast<unsigned long long>(output.count),
                     tick, syncCount) < 0)
        return failFrames(
            output, "cannot write " + output.csvPartPath + ": " + std::strerror(errno), error);
    ++output.count;
    return true;
}

bool finishFrames(FrameOutput& output, std::string& error) {
    stopWriter(output);
    if (!output.csv) return true;
    const bool written = std::fflush(output.csv) == 0 && !std::ferror(output.csv);
    const int writeErrno = errno;
    const bool closed = std::fclose(output.csv) == 0;
    output.csv = nullptr;
    if (output.error.empty() && !(written && closed))
        output.error = "cannot write " + output.csvPartPath + ": " + std::strerror(writeErrno);
    if (!output.error.empty()) {
        std::remove(output.csvPartPath.c_str());
        partial::track(kPartialCsv, nullptr);
        error = output.error;
        return false;
    }
    const bool renamed = renameInto(output.csvPartPath, output.csvPath, error);
    partial::track(kPartialCsv, nullptr);
    if (!renamed) return false;
    std::error_code ignored;
    for (uint64_t index = output.count;; ++index) {
        const std::string stale = framePath(output.dir, index);
        if (!fs::remove(stale, ignored)) break;
    }
    return true;
}

void dropFrames(FrameOutput& output) {
    stopWriter(output);
    if (!output.csv) return;
    std::fclose(output.csv);
    output.csv = nullptr;
    std::remove(output.csvPartPath.c_str());
    partial::track(kPartialCsv, nullptr);
}

std::vector<std::string> wavFiles(const std::string& path) {
    return {path, path + ".part"};
}

bool openWav(WavOutput& output, const std::string& path, uint32_t sampleRate, std::string& error) {
    output = WavOutput{};
    output.path = path;
    output.partPath = wavFiles(path)[1];
    output.sampleRate = sampleRate;
    output.file = std::fopen(output.partPath.c_str(), "wb");
    if (!output.file) {
        error = "cannot write " + output.partPath + ": " + std::strerror(errno);
        return false;
    }
    partial::track(kPartialWav, output.partPath.c_str());
    uint8_t header[44];
    wavHeader(header, sampleRate, 0);
    std::fwrite(header, 1, sizeof header, output.file);
    return true;
}

bool writeWav(WavOutput& output, const float* frames, size_t count) {
    if (!output.error.empty()) return false;
    if (!output.file || count == 0) return true;
    if ((output.frames + count) * 4 > kWavDataLimit) {
        output.error = output.path + ": the sound is longer than a WAV file can hold";
        return false;
    }
    output.samples.resize(count * 2);
    for (size_t i = 0; i < count * 2; ++i) {
        const float value = std::fmin(std::fmax(frames[i], -1.0f), 1.0f);
        output.samples[i] = static_cast<int16_t>(std::lrintf(value * 32767.0f));
    }
    // WAV samples are little-endian, as they are in memory here.
    errno = 0;
    if (std::fwrite(output.samples.data(), sizeof(int16_t), count * 2, output.file) != count * 2) {
        output.error =
            "cannot write " + output.partPath + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    output.frames += count;
    return true;
}

bool finishWav(WavOutput& output, std::string& error) {
    if (!output.file) return true;
    bool ok = output.error.empty();
    if (ok) {
        uint8_t header[44];
        wavHeader(header, output.sampleRate, static_cast<uint32_t>(output.frames * 4));
        ok = std::fseek(output.file, 0, SEEK_SET) == 0 &&
             std::fwrite(header, 1, sizeof header, output.file) == sizeof header &&
             std::fflush(output.file) == 0;
        if (!ok) output.error = "cannot write " + output.partPath + ": " + std::strerror(errno);
    }
    if (std::fclose(output.file) != 0 && ok) {
        ok = false;
        output.error = "cannot write " + output.partPath + ": " + std::strerror(errno);
    }
    output.file = nullptr;
    if (!ok) {
        std::remove(output.partPath.c_str());
        partial::track(kPartialWav, nullptr);
        error = output.error;
        return false;
    }
    const bool renamed = renameInto(output.partPath, output.path, error);
    partial::track(kPartialWav, nullptr);
    return renamed;
}

void dropWav(WavOutput& output) {
    if (!output.file) return;
    std::fclose(output.file);
    output.file = nullptr;
    std::remove(output.partPath.c_str());
    partial::track(kPartialWav, nullptr);
}

}  // namespace platform::offline
