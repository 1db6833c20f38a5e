// Per-frame cost of the pixel routines (both forms) and of one frame of each 2D scene. Each
// runs once per presented frame over the whole 320 x 240 frame; together with presenting they
// must leave a frame well inside 1/60 s on a modest machine, so each should stay near a
// millisecond or below.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/frame.h"
#include "base/random.h"
#include "effects/pixel_variants.h"
#include "effects/pixels.h"
#include "scenes/contour.h"
#include "scenes/drift.h"
#include "scenes/finale.h"
#include "scenes/ripple.h"
#include "scenes/ripple_field.h"

namespace {

constexpr size_t kPixels = base::kFramePixels;

// Fills `count` pixels from a Mersenne Twister with a fixed seed, so every run sees the same data.
// The mask clears the top byte, leaving 24 bits of colour per pixel.
std::vector<uint32_t> noise(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> v(count);
    for (uint32_t& p : v) p = random() & 0x00FFFFFF;
    return v;
}

// Uses the same inputs (seeds 1 and 2) and blend amount as BM_BlendFrames. The pair therefore
// compares the scalar form against the other form on identical data. The scalar form takes the
// pixel count explicitly; the other form is called without one.
void BM_BlendFramesScalar(benchmark::State& state) {
    const auto a = noise(kPixels, 1), b = noise(kPixels, 2);
    std::vector<uint32_t> out(kPixels);
    for (auto _ : state) {
        effects::scalar::blendFrames(a.data(), b.data(), out.data(), 100, kPixels);
        // Keeps the compiler from discarding the writes to `out`, which nothing else reads.
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BlendFramesScalar);

void BM_BlendFrames(benchmark::State& state) {
    const auto a = noise(kPixels, 1), b = noise(kPixels, 2);
    std::vector<uint32_t> out(kPixels);
    for (auto _ : state) {
        effects::blendFrames(a.data(), b.data(), out.data(), 100);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BlendFrames);

// Uses the same input (seed 3), target colour and amount as BM_FadeToColour, so the two forms can
// be compared directly.
void BM_FadeToColourScalar(benchmark::State& state) {
    const auto a = noise(kPixels, 3);
    std::vector<uint32_t> out(kPixels);
    for (auto _ : state) {
        effects::scalar::fadeToColour(a.data(), 0xFFFFFFFF, out.data(), 77, kPixels);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FadeToColourScalar);

void BM_FadeToColour(benchmark::State& state) {
    const auto a = noise(kPixels, 3);
    std::vector<uint32_t> out(kPixels);
    for (auto _ : state) {
        effects::fadeToColour(a.data(), 0xFFFFFFFF, out.data(), 77);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FadeToColour);

void BM_DarkenWindow(benchmark::State& state) {
    // The plane is one row stride times 240 rows, every byte starting at 200. It is changed in
    // place and never restored, so each iteration starts from the bytes the previous one left.
    std::vector<uint8_t> plane(effects::kPlaneRowBytes * 240, 200);
    for (auto _ : state) {
        effects::darkenWindow(plane.data(), 1);
        benchmark::DoNotOptimize(plane.data());
    }
}
BENCHMARK(BM_DarkenWindow);

void BM_DarkenBlockScalar(benchmark::State& state) {
    // The scalar form is given the block's byte count; darkenBlock is called with only the pointer
    // and the amount. Like the plane above, the block is not reset between iterations.
    std::vector<uint8_t> block(effects::kSpriteImageBytes, 200);
    for (auto _ : state) {
        effects::scalar::subtractBytes(block.data(), 1, block.size());
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_DarkenBlockScalar);

void BM_DarkenBlock(benchmark::State& state) {
    std::vector<uint8_t> block(effects::kSpriteImageBytes, 200);
    for (auto _ : state) {
        effects::darkenBlock(block.data(), 1);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_DarkenBlock);

// A frame's worth of disc spans: 240 rows of 150 pixels.
void BM_DimSpan(benchmark::State& state) {
    auto frame = noise(kPixels, 4);
    for (auto _ : state) {
        // Each span starts at column 80 of its row and covers 150 pixels (columns 80 to 229). That
        // is 240 × 150 = 36000 pixels per iteration, dimmed in place and not restored.
        for (int row = 0; row < 240; ++row) effects::dimSpan(frame.data() + row * 320 + 80, 150);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_DimSpan);

// Builds the picture from 32-bit noise words copied byte for byte, four bytes per pixel in host
// byte order. For example, 320 × 240 gives 76800 words and 307200 bytes.
assets::Image truecolourImage(int width, int height, uint32_t seed) {
    assets::Image image{};
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 8;
    const auto words = noise(static_cast<size_t>(width) * height, seed);
    image.pixels.resize(words.size() * 4);
    std::memcpy(image.pixels.data(), words.data(), image.pixels.size());
    return image;
}

// Call order matters: setUp first, then saveFrame on the noise frame, then drawFrame repeatedly at
// one tick. release runs after the timing, so the next benchmark's setUp starts again.
void BM_RippleCrossFadeFrame(benchmark::State& state) {
    const assets::Image face = truecolourImage(320, 240, 5);
    scenes::ripple::setUp(face, 0);
    auto frame = noise(kPixels, 6);
    scenes::ripple::saveFrame(frame.data());
    for (auto _ : state) {
        scenes::ripple::drawFrame(frame.data(), 2470);
        benchmark::DoNotOptimize(frame.data());
    }
    scenes::ripple::release();
}
BENCHMARK(BM_RippleCrossFadeFrame);

void BM_RippleWavesFrame(benchmark::State& state) {
    const assets::Image face = truecolourImage(320, 240, 5);
    // Resets the shared generator first, so the set-up and the ticks that follow begin from the
    // same random state on every run.
    base::resetDemoRandom();
    scenes::ripple::setUp(face, 0);
    for (int i = 0; i < 150; ++i) scenes::ripple::tick(2700);  // waves under way
    auto frame = noise(kPixels, 6);
    for (auto _ : state) {
        // No tick runs inside the loop, so every iteration draws the same wave state reached by
        // the 150 ticks above.
        scenes::ripple::drawFrame(frame.data(), 2700);
        benchmark::DoNotOptimize(frame.data());
    }
    scenes::ripple::release();
}
BENCHMARK(BM_RippleWavesFrame);

void BM_DriftFrame(benchmark::State& state) {
    const auto backdrop = noise(kPixels, 7);
    // Sprites of soft blobs on black, as the content draws them.
    std::vector<uint32_t> a(120 * 180, 0), b(120 * 180, 0);
    // Only the first 88 of the 180 rows are drawn; the rest stay black. The level is 255 minus a
    // eighth of the squared distance from (60, 44), floored at zero. At the centre it is 255
    // (0xFFFFFF). At dx = 40, dy = 0 it is 255 − 200 = 55 (0x373737). Once the squared distance
    // reaches 2040 the level is 0.
    for (int y = 0; y < 88; ++y) {
        for (int x = 0; x < 120; ++x) {
            const int dx = x - 60, dy = y - 44;
            const int level = std::max(0, 255 - (dx * dx + dy * dy) / 8);
            // Multiplying by 0x010101 copies the level into all three colour bytes, giving a grey.
            a[y * 120 + x] = b[y * 120 + x] = static_cast<uint32_t>(level * 0x010101);
        }
    }
    std::vector<uint32_t> frame(kPixels);
    for (auto _ : state) {
        // Reset before every frame, so no iteration depends on what the previous drawFrame left in
        // the state.
        scenes::drift::state = {3200, 0, 50};
        scenes::drift::drawFrame(frame.data(), backdrop.data(), {a.data(), a.size()},
                                 {b.data(), b.size()});
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_DriftFrame);

void BM_ContourFrame(benchmark::State& state) {
    // A 512 × 422 picture, larger than the frame.
    const assets::Image whot = truecolourImage(512, 422, 8);
    const auto overlay = noise(kPixels, 9);
    std::vector<uint8_t> maps[5];
    for (int m = 0; m < 5; ++m) {
        maps[m].resize(kPixels);
        // Each map holds (row + 40·m + column) / 2, truncated to a byte. For example, m = 1, row
        // 10, column 20 gives (10 + 40 + 20) / 2 = 35. The five maps are offset copies of one
        // diagonal ramp.
        for (size_t i = 0; i < kPixels; ++i)
            maps[m][i] = static_cast<uint8_t>((i / 320 + m * 40 + i % 320) / 2);
    }
    const std::vector<uint8_t> mask(kPixels, 3);
    const auto preview = noise(kPixels, 10);
    // The fields in order: the picture as pointer, width and height; the overlay; the five maps;
    // the mask; the preview.
    const scenes::contour::Inputs inputs{
        {reinterpret_cast<const uint32_t*>(whot.pixels.data()), 512, 422},
        overlay.data(),
        {maps[0].data(), maps[1].data(), maps[2].data(), maps[3].data(), maps[4].data()},
        mask.data(),
        preview.data()};
    base::resetDemoRandom();
    scenes::contour::state = {3670, 1, 1};
    scenes::contour::setUp(maps[1].data(), 3670);
    // lastTick is advanced by one before each of the 100 tick() calls, reaching the scene state
    // the timed frames draw from.
    for (int i = 0; i < 100; ++i) {
        ++scenes::contour::state.lastTick;
        scenes::contour::tick();
    }
    auto frame = noise(kPixels, 11);
    for (auto _ : state) {
        // One morph step owed per frame, as at one tick per frame after tick 3870.
        scenes::contour::state.mapStep = 1;
        scenes::contour::state.lastTick = 4000;
        scenes::contour::drawFrame(frame.data(), inputs, 3);
        benchmark::DoNotOptimize(frame.data());
    }
    scenes::contour::release();
}
BENCHMARK(BM_ContourFrame);

void BM_FinaleFrame(benchmark::State& state) {
    const auto picture = noise(kPixels, 12);
    std::vector<uint32_t> frame(kPixels);
    for (auto _ : state) {
        // Reset each iteration, so each timed frame starts from the same finale state.
        scenes::finale::state = {0, 100};
        scenes::finale::drawFrame(frame.data(), picture.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_FinaleFrame);

}  // namespace
