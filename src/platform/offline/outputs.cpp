#include "platform/offline/outputs.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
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

// The fastest level: frames are written by the thousand, and this deflate's level 1 packs them
// a little smaller than zlib's level 1 in about three fifths of its time (bench/notes.md).
constexpr int kDeflateLevel = 1;
// Far beyond any frame, and small enough that no size computed from it overflows.
constexpr int kPngMaxSide = 1 << 14;

void putBigEndian32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Completes the chunk at `chunk` whose `length` bytes of data already follow its 8-byte head:
// the head, and the CRC over the type and the data. Gives the end of the chunk.
uint8_t* closeChunk(uint8_t* chunk, const char* type, size_t length) {
    putBigEndian32(chunk, static_cast<uint32_t>(length));
    std::memcpy(chunk + 4, type, 4);
    putBigEndian32(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, length + 4));
    return chunk + 12 + length;
}

// Each row behind filter type 1 (Sub): every byte less the same channel of the pixel to its
// left (0 left of the row), which leaves small numbers in the smooth parts of a frame for the
// deflate to find, at the cost of a subtraction.
void filterRows(const uint32_t* pixels, int width, int height, uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        *out++ = 1;
        uint32_t left = 0;
        for (int x = 0; x < width; ++x, out += 3) {
            const uint32_t pixel = row[x];
            out[0] = static_cast<uint8_t>((pixel >> 16) - (left >> 16));
            out[1] = static_cast<uint8_t>((pixel >> 8) - (left >> 8));
            out[2] = static_cast<uint8_t>(pixel - left);
            left = pixel;
        }
    }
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

void freePngEncoder(PngEncoder& encoder) {
    libdeflate_free_compressor(encoder.compressor);
    encoder.compressor = nullptr;
}

bool encodePng(PngEncoder& encoder, const uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0 || width > kPngMaxSide || height > kPngMaxSide) return false;
    if (!encoder.compressor) encoder.compressor = libdeflate_alloc_compressor(kDeflateLevel);
    if (!encoder.compressor) return false;
    const size_t rowsSize = (1 + 3 * static_cast<size_t>(width)) * static_cast<size_t>(height);
    if (encoder.rows.size() < rowsSize) encoder.rows.resize(rowsSize);
    filterRows(pixels, width, height, encoder.rows.data());

    // Signature, IHDR (13 bytes of data), IDAT, IEND: chunks of 12 bytes around their data.
    const size_t bound = libdeflate_zlib_compress_bound(encoder.compressor, rowsSize);
    encoder.file.resize(8 + (12 + 13) + (12 + bound) + 12);
    uint8_t* const start = encoder.file.data();
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(start, kSignature, sizeof kSignature);
    uint8_t* const header = start + sizeof kSignature;
    putBigEndian32(header + 8, static_cast<uint32_t>(width));
    putBigEndian32(header + 12, static_cast<uint32_t>(height));
    // 8 bits a channel, RGB, deflate, adaptive filters, no interlace.
    const uint8_t kRgb8[5] = {8, 2, 0, 0, 0};
    std::memcpy(header + 16, kRgb8, sizeof kRgb8);
    uint8_t* const data = closeChunk(header, "IHDR", 13);
    const size_t packed = libdeflate_zlib_compress(encoder.compressor, encoder.rows.data(),
                                                   rowsSize, data + 8, bound);
    if (packed == 0) return false;
    uint8_t* const end = closeChunk(data, "IDAT", packed);
    encoder.file.resize(static_cast<size_t>(closeChunk(end, "IEND", 0) - start));
    return true;
}

bool writePng(const std::string& path, const uint32_t* pixels, int width, int height,
              PngEncoder& encoder, std::string& error) {
    if (!encodePng(encoder, pixels, width, height)) {
        error = "cannot write " + path + ": a picture of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels cannot be encoded";
        return false;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const uint8_t* bytes = encoder.file.data();
    size_t left = encoder.file.size();
    int writeErrno = 0;
    while (left > 0 && writeErrno == 0) {
        const ssize_t written = write(fd, bytes, left);
        if (written > 0) {
            bytes += written;
            left -= static_cast<size_t>(written);
        } else if (written == 0) {
            writeErrno = EIO;
        } else if (errno != EINTR) {
            writeErrno = errno;
        }
    }
    if (close(fd) != 0 && writeErrno == 0 && errno != EINTR) writeErrno = errno;
    if (writeErrno == 0) return true;
    error = "cannot write " + path + ": " + std::strerror(writeErrno);
    std::remove(path.c_str());
    return false;
}

namespace {

// Keeps `text` as the output's failure unless a frame before `index` failed. Called with the
// lock held.
void recordFailure(FrameOutput& output, const std::string& text, uint64_t index) {
    if (!output.error.empty() && output.errorIndex <= index) return;
    output.error = text;
    output.errorIndex = index;
}

// The failure to tell, once the frames being written are done: with two writers a later frame
// may fail before an earlier one, and the earliest is told, as one writer would have told it.
std::string settledFailure(FrameOutput& output, std::unique_lock<std::mutex>& guard) {
    output.changed.wait(guard, [&] { return output.writing == 0; });
    return output.error;
}

// Enough frames queued that neither writer waits for the show while the other writes.
constexpr size_t kFramesInFlight = 8;

void writerLoop(FrameOutput* output, int writer) {
    // The signals that end a run are taken by the main thread, whose handler waits for this
    // thread's file in flight; taken here, the handler would wait for itself.
    sigset_t ending;
    sigemptyset(&ending);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signalNumber);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    const int slot = kPartialPng[writer];
    PngEncoder encoder;
    std::unique_lock<std::mutex> guard(output->lock);
    for (;;) {
        output->changed.wait(guard, [&] { return output->closing || !output->queue.empty(); });
        if (output->queue.empty()) break;
        FrameJob job = std::move(output->queue.front());
        output->queue.pop_front();
        const bool wanted = output->error.empty();
        ++output->writing;
        guard.unlock();

        std::string error;
        bool written = true;
        if (wanted) {
            const std::string path = framePath(output->dir, job.index);
            const std::string partPath = path + ".part";
            // Refused only while a signal is ending the run: nothing more is written then.
            if (partial::beginWorkerFile(slot, partPath.c_str())) {
                written =
                    writePng(partPath, job.pixels.data(), job.width, job.height, encoder, error) &&
                    renameInto(partPath, path, error);
                partial::endWorkerFile(slot);
            }
        }

        guard.lock();
        if (!written) recordFailure(*output, error, job.index);
        --output->writing;
        output->spare.push_back(std::move(job));
        output->changed.notify_all();
    }
    guard.unlock();
    freePngEncoder(encoder);
}

// Waits for the writers to finish every queued frame and ends them.
void stopWriters(FrameOutput& output) {
    {
        std::lock_guard<std::mutex> guard(output.lock);
        output.closing = true;
    }
    output.changed.notify_all();
    for (std::thread& writer : output.writers)
        if (writer.joinable()) writer.join();
}

// Marks the output failed with `text` for the frame being handed over, and gives the failure to
// tell.
bool failFrames(FrameOutput& output, const std::string& text, std::string& error) {
    std::unique_lock<std::mutex> guard(output.lock);
    recordFailure(output, text, output.count);
    error = settledFailure(output, guard);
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
    for (int writer = 0; writer < kFrameWriters; ++writer)
        output.writers[writer] = std::thread(writerLoop, &output, writer);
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
            error = settledFailure(output, guard);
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
    stopWriters(output);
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
    stopWriters(output);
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
