// music-render <module.xm> [out.wav]: plays the module as the show does and reports what was
// heard: the sync events in demo ticks, peak, true peak and loudness overall and per timeline
// entry. With a second argument it also writes the rendering as a 16-bit WAV file, for
// listening and for `sox out.wav -n spectrogram` or ffmpeg's ebur128 filter.
#include <cmath>
#include <cstdio>
#include <string>

#include "music/analysis.h"

namespace {

const double kEntryStart[13] = {0,    2400,  2980,  3670,  4750,  6487, 8350,
                                9930, 12420, 13580, 14300, 15270, 15894};

double dB(double v) {
    return 20 * std::log10(v);
}

bool writeWav(const std::string& path, const std::vector<float>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(musictest::kRate);
    u32(musictest::kRate * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (float s : samples) {
        const long v = std::lround(std::fmax(-1.0, std::fmin(1.0, s)) * 32767.0);
        u16(uint16_t(int16_t(v)));
    }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: music-render <module.xm> [out.wav]\n");
        return 2;
    }
    const auto bytes = musictest::readFile(argv[1]);
    const musictest::Playback p = musictest::play(bytes, 600);
    if (!p.log.empty()) std::printf("libopenmpt log:\n%s\n", p.log.c_str());
    std::printf("order 0: %.4f s, tick %.6f s (%.3f per second), looped: %s, length %.2f s\n",
                p.orderOneFrame / musictest::kRate, p.orderOneFrame / musictest::kRate / 227.8,
                227.8 * musictest::kRate / p.orderOneFrame, p.looped ? "yes" : "no",
                double(p.samples.size() / 2) / musictest::kRate);
    std::printf("sync events (%zu):", p.events.size());
    for (size_t i = 0; i < p.events.size(); ++i)
        std::printf("%s%zu@%.2f", i % 8 ? " " : "\n  ", i + 1,
                    musictest::demoTick(p, p.events[i].frame));
    std::printf("\n");
    const size_t end = p.samples.size() / 2;
    std::printf("peak %.2f dBFS, true peak %.2f dBTP, integrated %.2f LUFS\n",
                dB(musictest::peak(p.samples, 0, end)), dB(musictest::truePeak(p.samples, 0, end)),
                musictest::loudness(p.samples, 0, end));
    for (int k = 0; k < 12; ++k) {
        const size_t a = size_t(musictest::frameOfTick(p, kEntryStart[k]));
        const size_t b = size_t(musictest::frameOfTick(p, kEntryStart[k + 1]));
        std::printf("entry %2d ticks %5.0f-%5.0f: %6.2f LUFS, peak %6.2f dBFS\n", k + 1,
                    kEntryStart[k], kEntryStart[k + 1], musictest::loudness(p.samples, a, b),
                    dB(musictest::peak(p.samples, a, b)));
    }
    if (argc == 3 && !writeWav(argv[2], p.samples)) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
