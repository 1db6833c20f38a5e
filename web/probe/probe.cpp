// probe: the three libraries the show needs, used as the show uses them, on any platform.
//
//   probe MODULE.xm PICTURE.png MESH.3pz [--seconds N] [--raw OUT.f32] [--rgba OUT.rgba]
//   probe --compare A.f32 B.f32
//
// Renders N seconds (default 10) of the module at 48 kHz float stereo in blocks of 8 frames,
// as the player does, and follows its orders, rows and W commands; decodes the picture to
// RGBA; reads the gzip file whole. Prints a hash of each, so a native and a WebAssembly build
// can be compared line by line. --raw keeps the samples; --compare tells how far two such
// files are apart; --rgba keeps the picture (width and height as two little-endian 32-bit
// words, then the pixels).
#include <libopenmpt/libopenmpt.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr size_t kBlock = 8;

// FNV-1a, 64 bits: enough to tell two byte streams apart, and the same on every platform.
uint64_t fnv1a(const void* data, size_t size, uint64_t hash = 1469598103934665603ull) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

bool readFile(const char* path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int probeModule(const char* path, double seconds, const char* rawPath) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) {
        std::printf("module: cannot read %s\n", path);
        return 1;
    }
    int error = 0;
    const char* message = nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_store,
        nullptr, &error, &message, nullptr);
    if (!module) {
        std::printf("module: refused (%d, %s)\n", error, message ? message : "");
        openmpt_free_string(message);
        return 1;
    }
    openmpt_free_string(message);
    const char* version = openmpt_get_string("library_version");
    std::printf("libopenmpt %s\n", version);
    openmpt_free_string(version);

    openmpt_module_set_repeat_count(module, 0);
    openmpt_module_ctl_set_text(module, "play.at_end", "continue");
    openmpt_module_set_position_order_row(module, 0, 0);

    // The W commands, found by their letter as the player finds them.
    const int32_t patterns = openmpt_module_get_num_patterns(module);
    const int32_t channels = openmpt_module_get_num_channels(module);
    uint64_t syncHash = fnv1a(nullptr, 0);
    int syncCount = 0;
    for (int32_t p = 0; p < patterns; ++p) {
        const int32_t rows = openmpt_module_get_pattern_num_rows(module, p);
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t channel = 0; channel < channels; ++channel) {
                const char* letter = openmpt_module_format_pattern_row_channel_command(
                    module, p, row, channel, OPENMPT_MODULE_COMMAND_EFFECT);
                if (letter && std::strcmp(letter, "W") == 0) {
                    const int32_t record[4] = {
                        p, row, channel,
                        openmpt_module_get_pattern_row_channel_command(
                            module, p, row, channel, OPENMPT_MODULE_COMMAND_PARAMETER)};
                    syncHash = fnv1a(record, sizeof record, syncHash);
                    ++syncCount;
                }
                openmpt_free_string(letter);
            }
        }
    }
    std::printf("module: %d orders, %d patterns, %d channels, %.3f s long, %d W commands (%016llx)\n",
                openmpt_module_get_num_orders(module), patterns, channels,
                openmpt_module_get_duration_seconds(module), syncCount,
                static_cast<unsigned long long>(syncHash));

    const size_t frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> samples(2 * frames, 0.0f);
    uint64_t rowHash = fnv1a(nullptr, 0);
    int rowChanges = 0;
    int32_t lastOrder = -1, lastRow = -1;
    const auto start = std::chrono::steady_clock::now();
    for (size_t done = 0; done < frames; done += kBlock) {
        const size_t block = std::min(kBlock, frames - done);
        const size_t got =
            openmpt_module_read_interleaved_float_stereo(module, kRate, block, &samples[2 * done]);
        if (got == 0) break;
        const int32_t order = openmpt_module_get_current_order(module);
        const int32_t row = openmpt_module_get_current_row(module);
        if (order != lastOrder || row != lastRow) {
            const int32_t record[4] = {static_cast<int32_t>(done), order, row,
                                       openmpt_module_get_current_pattern(module)};
            rowHash = fnv1a(record, sizeof record, rowHash);
            ++rowChanges;
            lastOrder = order;
            lastRow = row;
        }
    }
    const double renderTime = secondsSince(start);
    std::printf("audio: %zu frames, %d row changes (%016llx), samples %016llx, rendered in %.3f s\n",
                frames, rowChanges, static_cast<unsigned long long>(rowHash),
                static_cast<unsigned long long>(
                    fnv1a(samples.data(), samples.size() * sizeof(float))),
                renderTime);

    // A jump to a position and back, as a seek would do.
    const double at = openmpt_module_set_position_seconds(module, seconds / 2);
    std::printf("seek: to %.6f s, order %d row %d\n", at, openmpt_module_get_current_order(module),
                openmpt_module_get_current_row(module));
    openmpt_module_destroy(module);

    if (rawPath) {
        FILE* raw = std::fopen(rawPath, "wb");
        if (!raw || std::fwrite(samples.data(), sizeof(float), samples.size(), raw) != samples.size()) {
            std::printf("audio: cannot write %s\n", rawPath);
            if (raw) std::fclose(raw);
            return 1;
        }
        std::fclose(raw);
    }
    return 0;
}

int probePicture(const char* path, const char* rgbaPath) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        std::printf("picture: %s\n", image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::printf("picture: %s\n", image.message);
        png_image_free(&image);
        return 1;
    }
    std::printf("libpng %s\npicture: %u x %u, pixels %016llx\n", png_get_libpng_ver(nullptr),
                image.width, image.height,
                static_cast<unsigned long long>(fnv1a(pixels.data(), pixels.size())));
    if (rgbaPath) {
        FILE* out = std::fopen(rgbaPath, "wb");
        const uint32_t size[2] = {image.width, image.height};
        const bool ok = out && std::fwrite(size, sizeof size, 1, out) == 1 &&
                        std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
        if (out) std::fclose(out);
        if (!ok) {
            std::printf("picture: cannot write %s\n", rgbaPath);
            return 1;
        }
    }
    return 0;
}

int probeGzip(const char* path) {
    gzFile file = gzopen(path, "rb");
    if (!file) {
        std::printf("gzip: cannot open %s\n", path);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[16384];
    int got;
    while ((got = gzread(file, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    // A stream cut short reads as a plain end: only gzerror tells (Z_BUF_ERROR).
    int code = Z_OK;
    const char* reason = gzerror(file, &code);
    if (got != 0 || code != Z_OK) {
        std::printf("gzip: %s is damaged (%s)\n", path, reason);
        gzclose(file);
        return 1;
    }
    gzclose(file);
    std::printf("zlib %s\ngzip: %zu bytes, %016llx\n", zlibVersion(), bytes.size(),
                static_cast<unsigned long long>(fnv1a(bytes.data(), bytes.size())));
    return 0;
}

// How far two raw sample files are apart: how many samples differ, by how much at most, and
// the largest difference in units in the last place of float.
int compare(const char* pathA, const char* pathB) {
    std::vector<uint8_t> a, b;
    if (!readFile(pathA, a) || !readFile(pathB, b)) {
        std::printf("compare: cannot read the two files\n");
        return 1;
    }
    if (a.size() != b.size() || a.size() % sizeof(float) != 0) {
        std::printf("compare: sizes differ (%zu and %zu bytes)\n", a.size(), b.size());
        return 1;
    }
    const size_t count = a.size() / sizeof(float);
    size_t differ = 0, first = count;
    double largest = 0.0;
    int64_t largestUlps = 0;
    for (size_t i = 0; i < count; ++i) {
        float x, y;
        std::memcpy(&x, &a[i * 4], 4);
        std::memcpy(&y, &b[i * 4], 4);
        if (std::memcmp(&x, &y, 4) == 0) continue;
        if (first == count) first = i;
        ++differ;
        largest = std::max(largest, std::fabs(double(x) - double(y)));
        int32_t ix, iy;
        std::memcpy(&ix, &x, 4);
        std::memcpy(&iy, &y, 4);
        // Signed magnitude to a straight line, so neighbouring floats are one apart.
        const int64_t lx = ix < 0 ? -int64_t(ix & 0x7FFFFFFF) : ix;
        const int64_t ly = iy < 0 ? -int64_t(iy & 0x7FFFFFFF) : iy;
        largestUlps = std::max<int64_t>(largestUlps, lx > ly ? lx - ly : ly - lx);
    }
    if (differ == 0) {
        std::printf("compare: %zu samples, byte-identical\n", count);
        return 0;
    }
    std::printf("compare: %zu of %zu samples differ (first at frame %zu); largest difference %.3g"
                " (%lld ulp)\n",
                differ, count, first / 2, largest, static_cast<long long>(largestUlps));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) return compare(argv[2], argv[3]);
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: probe MODULE.xm PICTURE.png FILE.3pz [--seconds N] [--raw OUT.f32]\n"
                     "       probe --compare A.f32 B.f32\n");
        return 2;
    }
    double seconds = 10.0;
    const char* rawPath = nullptr;
    const char* rgbaPath = nullptr;
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--raw") == 0) rawPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--rgba") == 0) rgbaPath = argv[i + 1];
    }
    int failures = 0;
    failures += probeModule(argv[1], seconds, rawPath);
    failures += probePicture(argv[2], rgbaPath);
    failures += probeGzip(argv[3]);
    return failures == 0 ? 0 : 1;
}
