// The generator's shared writers and helpers: files the program's loader reads back exactly,
// a quantiser that keeps colours and gradients, tileable noise, text and shapes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/image.h"
#include "common/colour.h"
#include "common/draw.h"
#include "common/files.h"
#include "common/noise.h"
#include "common/png.h"
#include "common/quantise.h"
#include "common/text.h"

namespace {

namespace fs = std::filesystem;

// GenFiles gives each test a scratch directory of its own, made before the test and removed with
// everything in it afterwards.
class GenFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name in the directory name keep tests in separate
        // processes, or run one after another, from seeing each other's files.
        dir_ = fs::temp_directory_path() /
               ("lockstep-gen-common-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload of remove_all reports failure through `ignored` instead of
        // throwing, so a directory that could not be removed fails nothing in TearDown.
        fs::remove_all(dir_, ignored);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    static std::vector<char> bytes(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Starts from a cleared image; the tests expect 1 from loadImage for a file it read, and
    // EXPECT records a mismatch without ending the test.
    static assets::Image load(const std::string& p) {
        assets::Image image{};
        assets::clearImage(image);
        EXPECT_EQ(assets::loadImage(image, p.c_str()), 1);
        return image;
    }
    fs::path dir_;
};

TEST_F(GenFiles, PngWritersRoundTripThroughTheProgramsLoader) {
    // 3 x 2 pictures with distinct values in every pixel, in each of the three forms.
    const std::vector<uint8_t> indices = {0, 1, 2, 255, 3, 1};
    // The palette is padded with zeros to the full 256 entries and entry 255 is given a colour of
    // its own, so pixel 3, which uses index 255, checks that the last entry survives the round
    // trip.
    std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    palette.resize(256, 0);
    palette[255] = 0x123456;
    ASSERT_TRUE(gen::writePngPalette(path("p.png"), 3, 2, indices, palette));
    const assets::Image p = load(path("p.png"));
    EXPECT_EQ(p.pixels, indices);
    EXPECT_EQ(p.palette, palette);

    // Values at both ends of the byte range and next to them (0, 254, 255) show that the grey
    // writer stores each byte unchanged.
    const std::vector<uint8_t> grey = {0, 17, 34, 200, 254, 255};
    ASSERT_TRUE(gen::writePngGrey(path("g.png"), 3, 2, grey));
    const assets::Image g = load(path("g.png"));
    EXPECT_EQ(g.pixels, grey);
    EXPECT_TRUE(g.palette.empty());

    const std::vector<uint8_t> rgb = {255, 0,  0,  0, 0, 255, 1,   2,   3,
                                      10,  20, 30, 0, 0, 0,   255, 255, 255};
    ASSERT_TRUE(gen::writePngRgb(path("c.png"), 3, 2, rgb));
    const assets::Image c = load(path("c.png"));
    // A truecolour image comes back as 4 bytes per pixel, read here as one 32-bit word each with
    // red in the high byte: the fourth triple (10, 20, 30) becomes 0x0A141E, and six pixels of 4
    // bytes give the 24 checked below.
    const auto* words = reinterpret_cast<const uint32_t*>(c.pixels.data());
    const uint32_t want[6] = {0xFF0000, 0x0000FF, 0x010203, 0x0A141E, 0x000000, 0xFFFFFF};
    ASSERT_EQ(c.pixels.size(), 24u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(words[i], want[i]) << i;
}

TEST_F(GenFiles, PngOfAShortPaletteStillStoresAll256Entries) {
    // The palette passed holds one entry, yet the file carries 256, and the rest read back as
    // zero.
    ASSERT_TRUE(gen::writePngPalette(path("p.png"), 1, 1, {0}, {0xABCDEF}));
    const assets::Image p = load(path("p.png"));
    ASSERT_EQ(p.palette.size(), 256u);
    EXPECT_EQ(p.palette[0], 0xABCDEFu);
    EXPECT_EQ(p.palette[255], 0u);
}

// Each call fails for its own reason: 15 bytes for a 4 x 4 picture, an empty palette, a width of
// zero, and a parent directory that does not exist; is_empty then shows that no failed call left
// even a partial file.
TEST_F(GenFiles, PngWritersRefuseBadInputAndLeaveNoFileBehind) {
    EXPECT_FALSE(gen::writePngGrey(path("short.png"), 4, 4, std::vector<uint8_t>(15)));
    EXPECT_FALSE(gen::writePngPalette(path("nopal.png"), 1, 1, {0}, {}));
    EXPECT_FALSE(gen::writePngRgb(path("zero.png"), 0, 1, {}));
    EXPECT_FALSE(gen::writePngGrey((dir_ / "missing" / "x.png").string(), 1, 1, {0}));
    EXPECT_TRUE(fs::is_empty(dir_));
}

// Writing the same pixels twice must give identical files, so nothing in the output may depend on
// the time or the run.
TEST_F(GenFiles, SamePixelsGiveSameBytes) {
    const std::vector<uint8_t> grey(64 * 64, 77);
    ASSERT_TRUE(gen::writePngGrey(path("a.png"), 64, 64, grey));
    ASSERT_TRUE(gen::writePngGrey(path("b.png"), 64, 64, grey));
    EXPECT_EQ(bytes(path("a.png")), bytes(path("b.png")));
}

TEST_F(GenFiles, GzipFilesHaveNoTimeStampAndReadBackWithZlib) {
    // The expected bytes are 0x4D4D as two bytes, the 32-bit field at offset 2 patched to the
    // final size, 1.5f as the little-endian float 0x3FC00000, and "box" with its terminating zero;
    // 2 + 4 + 4 + 4 gives the size of 14.
    gen::ByteWriter w;
    gen::putU16(w, 0x4D4D);
    gen::putU32(w, 0);
    gen::putF32(w, 1.5f);
    gen::putCString(w, "box");
    gen::patchU32(w, 2, static_cast<uint32_t>(w.bytes.size()));
    const std::vector<uint8_t> want = {0x4D, 0x4D, 14,   0,   0,   0,   0x00,
                                       0x00, 0xC0, 0x3F, 'b', 'o', 'x', 0};
    EXPECT_EQ(w.bytes, want);
    ASSERT_TRUE(gen::writeGzipFile(path("t.gz"), w.bytes));
    const std::vector<char> file = bytes(path("t.gz"));
    // A gzip member starts with the bytes 0x1F 0x8B and keeps its modification time in bytes 4 to
    // 7, which must all be zero so that equal input gives equal files.
    ASSERT_GE(file.size(), 10u);
    EXPECT_EQ(static_cast<uint8_t>(file[0]), 0x1F);
    EXPECT_EQ(static_cast<uint8_t>(file[1]), 0x8B);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(file[i], 0) << "time stamp byte " << i;
    // Reading back with zlib's gzread into a buffer larger than the data shows the file
    // decompresses to exactly the 14 bytes and nothing more.
    gzFile in = gzopen(path("t.gz").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    uint8_t back[64];
    const int n = gzread(in, back, sizeof back);
    gzclose(in);
    ASSERT_EQ(n, static_cast<int>(want.size()));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), back));
}

// Fills each row with the same blend, from `from` at column 0 to `to` at column width - 1; every
// caller passes a width of at least 2, since the step divides by width - 1.
gen::ColourImage horizontalRamp(int width, int height, gen::Rgb from, gen::Rgb to) {
    gen::ColourImage image = gen::makeColourImage(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            gen::at(image, x, y) = gen::mix(from, to, static_cast<float>(x) / (width - 1));
        }
    }
    return image;
}

TEST(GenQuantise, KeepsAPictureOfFewColoursExactly) {
    const uint32_t colours[5] = {0x000000, 0xFF8800, 0x2040A0, 0xFFFFFF, 0x7F7F7F};
    gen::ColourImage image = gen::makeColourImage(20, 10);
    // (i * 7) % 5 gives neighbouring pixels different colours and, as 7 and 5 share no factor,
    // uses all five: pixels 0 to 4 take colours 0, 2, 4, 1, 3.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = gen::hex(colours[(i * 7) % 5]);
    // With only five colours in the picture, every dither mode must map each pixel back to its
    // exact colour.
    for (gen::Dither dither : {gen::Dither::None, gen::Dither::Ordered, gen::Dither::Diffusion}) {
        gen::QuantiseOptions options;
        options.dither = dither;
        const gen::PaletteImage q = gen::quantise(image, options);
        ASSERT_EQ(q.palette.size(), 256u);
        ASSERT_EQ(q.indices.size(), image.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            ASSERT_EQ(q.palette[q.indices[i]], colours[(i * 7) % 5]) << "pixel " << i;
        }
    }
}

TEST(GenQuantise, DitheredGradientKeepsItsLocalAverage) {
    // Few colours for a long ramp: dithering must keep the mean of each column close to the
    // original, where plain nearest-colour mapping bands.
    const gen::ColourImage ramp = horizontalRamp(256, 32, gen::hex(0x101040), gen::hex(0xF0A040));
    gen::QuantiseOptions options;
    options.colours = 8;
    options.dither = gen::Dither::Diffusion;
    options.ditherStrength = 1.0f;
    const gen::ColourImage out = gen::expand(gen::quantise(ramp, options));
    options.dither = gen::Dither::None;
    const gen::ColourImage banded = gen::expand(gen::quantise(ramp, options));
    // Sums red over strips 8 columns wide and 32 rows tall, 256 pixels, so dividing the difference
    // by 256 gives the mean error per pixel; the first and last 8 columns are left out, and the
    // worst strip is returned.
    auto worstColumn = [&](const gen::ColourImage& img) {
        float worst = 0;
        for (int x = 8; x < 248; x += 8) {
            float got = 0, want = 0;
            for (int dx = 0; dx < 8; ++dx) {
                for (int y = 0; y < 32; ++y) {
                    got += gen::at(img, x + dx, y).r;
                    want += gen::at(ramp, x + dx, y).r;
                }
            }
            worst = std::max(worst, std::fabs(got - want) / 256.0f);
        }
        return worst;
    };
    // Diffusion must keep each strip's mean red within 0.02, and plain nearest-colour mapping must
    // do worse than that.
    EXPECT_LT(worstColumn(out), 0.02f);
    EXPECT_GT(worstColumn(banded), worstColumn(out));
}

// The fixed colours take palette entries 0 and 1; with matchFixed false no pixel may be mapped to
// them, not even the black that the ramp starts on.
TEST(GenQuantise, FixedColoursComeFirstAndCanBeKeptFromPixels) {
    const gen::ColourImage ramp = horizontalRamp(64, 4, gen::hex(0x000000), gen::hex(0x00FF00));
    gen::QuantiseOptions options;
    options.fixedColours = {0x000000, 0xFF00FF};
    options.matchFixed = false;
    const gen::PaletteImage q = gen::quantise(ramp, options);
    EXPECT_EQ(q.palette[0], 0x000000u);
    EXPECT_EQ(q.palette[1], 0xFF00FFu);
    for (uint8_t i : q.indices) ASSERT_GE(i, 2) << "a fixed entry was used for a pixel";
    // The found colours follow, dark to light.
    EXPECT_LT(gen::toOklab(gen::hex(q.palette[2])).L, gen::toOklab(gen::hex(q.palette[3])).L);
}

// A picture of one colour maps every pixel to that colour, and an empty picture still gets the
// full 256-entry palette with no indices.
TEST(GenQuantise, EmptyOrUniformPicturesDoNotBreakIt) {
    const gen::PaletteImage flat = gen::quantise(gen::makeColourImage(8, 8, gen::hex(0x336699)));
    for (uint8_t i : flat.indices) EXPECT_EQ(flat.palette[i], 0x336699u);
    const gen::PaletteImage none = gen::quantise(gen::ColourImage{});
    EXPECT_TRUE(none.indices.empty());
    EXPECT_EQ(none.palette.size(), 256u);
}

TEST(GenNoise, PeriodicNoiseTilesAndSeedsDiffer) {
    // The checks below show this fbm repeating every 3 in x and every 5 in y, the same periods
    // given to perlin as its last two arguments.
    const gen::FbmParams tile{4, 0.5f, 3, 5};
    // Starting at 0.05 and stepping by 0.37 and 0.29 keeps the samples off whole-number
    // coordinates.
    for (float y = 0.05f; y < 5.0f; y += 0.37f) {
        for (float x = 0.05f; x < 3.0f; x += 0.29f) {
            ASSERT_NEAR(gen::perlin(x, y, 9u, 3, 5), gen::perlin(x + 3.0f, y + 5.0f, 9u, 3, 5),
                        1e-5f);
            ASSERT_NEAR(gen::fbm(x, y, 9u, tile), gen::fbm(x + 3.0f, y, 9u, tile), 1e-5f);
            ASSERT_NEAR(gen::fbm(x, y, 9u, tile), gen::fbm(x, y - 5.0f, 9u, tile), 1e-5f);
        }
    }
    // Different seeds must give different values at the same point.
    EXPECT_NE(gen::perlin(0.3f, 0.7f, 1u), gen::perlin(0.3f, 0.7f, 2u));
}

TEST(GenNoise, ValuesStayInTheirRanges) {
    // lo and hi start at 0, so they record only how far below and above zero the signed noises
    // reach.
    float lo = 0, hi = 0;
    for (int i = 0; i < 4000; ++i) {
        const float x = i * 0.173f, y = i * 0.091f;
        const float p = gen::perlin(x, y, 3u), s = gen::simplex(x, y, 3u),
                    v = gen::valueNoise(x, y, 3u);
        const float r = gen::ridged(x, y, 3u);
        lo = std::min({lo, p, s});
        hi = std::max({hi, p, s});
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
    }
    // Perlin and simplex may overshoot [-1, 1] by 5% at most, and must reach past ±0.4 so that
    // their output is not squeezed into a narrow band.
    EXPECT_GE(lo, -1.05f);
    EXPECT_LE(hi, 1.05f);
    EXPECT_LT(lo, -0.4f) << "noise uses its range";
    EXPECT_GT(hi, 0.4f);
}

TEST(GenNoise, RngIsRepeatableAndUniformEnough) {
    gen::Rng a = gen::makeRng(42), b = gen::makeRng(42);
    // 10000 draws in ten buckets of width 0.1 expect 1000 each, and 150 either way is allowed.
    int buckets[10] = {};
    for (int i = 0; i < 10000; ++i) {
        const float f = gen::nextFloat(a);
        ASSERT_EQ(f, gen::nextFloat(b));
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        ++buckets[static_cast<int>(f * 10)];
        ASSERT_LT(gen::nextBelow(a, 7), 7u);
        // b also draws its nextBelow, so both generators take the same number of steps and stay in
        // step for the next comparison.
        gen::nextBelow(b, 7);
    }
    for (int n : buckets) EXPECT_NEAR(n, 1000, 150);
}

TEST(GenText, MeasuresDrawsAndWraps) {
    const gen::Font font = gen::openFont(gen::fontFile("DejaVuSans.ttf"), 16.0f);
    ASSERT_TRUE(gen::valid(font));
    EXPECT_GT(font.ascent, 10.0f);
    const float one = gen::measureText(font, "lock");
    const float two = gen::measureText(font, "locklock");
    // Advances add up: "locklock" is within a pixel of twice "lock", and 0.5 as the third argument
    // of openFont halves the width.
    EXPECT_NEAR(two, 2 * one, 1.0f);
    EXPECT_EQ(gen::measureText(font, ""), 0.0f);
    const gen::Font narrow = gen::openFont(gen::fontFile("DejaVuSans.ttf"), 16.0f, 0.5f);
    EXPECT_NEAR(gen::measureText(narrow, "locklock"), two * 0.5f, 1.0f);

    gen::GreyImage mask = gen::makeGreyImage(100, 30);
    // Drawing at x 10 on baseline 20 must advance the pen as far as measureText says.
    const float advance = gen::drawText(mask, font, "Hi", 10.0f, 20.0f);
    EXPECT_NEAR(advance, gen::measureText(font, "Hi"), 0.5f);
    // All coverage must fall in the box from column 9 to 12 + advance and from row 6 to row 21,
    // and every value must stay within [0, 1].
    float ink = 0, outside = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 100; ++x) {
            const float v = gen::at(mask, x, y);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            (x >= 9 && x <= 12 + advance && y >= 6 && y <= 21 ? ink : outside) += v;
        }
    }
    EXPECT_GT(ink, 30.0f);
    EXPECT_EQ(outside, 0.0f);
    // Text partly off the mask is clipped, not written out of bounds.
    gen::drawText(mask, font, "edge", -8.0f, 5.0f);
    // These calls draw partly left of the mask and below it; they only have to clip.
    gen::drawText(mask, font, "edge", 90.0f, 40.0f);

    // The explicit newline forces "second" onto a line of its own, and every wrapped line must fit
    // in 90 pixels.
    const std::vector<std::string> lines =
        gen::wrapText(font, "to every coder who counts cycles\nsecond", 90.0f);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "second");
    for (const std::string& line : lines) EXPECT_LE(gen::measureText(font, line), 90.0f) << line;
}

TEST(GenText, MissingFontIsReported) {
    EXPECT_FALSE(gen::valid(gen::openFont("/nonexistent/font.ttf", 12.0f)));
}

TEST(GenDraw, ShapesCoverTheirArea) {
    gen::GreyImage mask = gen::makeGreyImage(64, 64);
    // The rectangle is 40 wide and 20.5 tall, so the half row at its bottom tests partial
    // coverage; its area, 820, must match within 2.
    gen::fillPolygon(mask, {{10.0f, 10.0f}, {50.0f, 10.0f}, {50.0f, 30.5f}, {10.0f, 30.5f}});
    float area = 0;
    for (float v : mask.pixels) area += v;
    EXPECT_NEAR(area, 40.0f * 20.5f, 2.0f);
    // Either winding fills the same triangle.
    gen::GreyImage cw = gen::makeGreyImage(32, 32), ccw = gen::makeGreyImage(32, 32);
    gen::fillPolygon(cw, {{2, 2}, {30, 4}, {8, 28}});
    gen::fillPolygon(ccw, {{8, 28}, {30, 4}, {2, 2}});
    EXPECT_EQ(cw.pixels, ccw.pixels);

    // A disc of radius 10 must cover pi x 100, about 314.2, within 3.
    gen::GreyImage disc = gen::makeGreyImage(64, 64);
    gen::fillDisc(disc, 32.0f, 32.0f, 10.0f);
    float discArea = 0;
    for (float v : disc.pixels) discArea += v;
    EXPECT_NEAR(discArea, 3.14159265f * 100.0f, 3.0f);
}

TEST(GenDraw, BlurKeepsFlatAreasAndTotalLight) {
    gen::GreyImage flat = gen::makeGreyImage(40, 30, 0.25f);
    // Blurring a flat image must leave every value at 0.25, so the edges lose no light.
    gen::blur(flat, 4.0f);
    for (float v : flat.pixels) ASSERT_NEAR(v, 0.25f, 1e-5f);
    gen::GreyImage dot = gen::makeGreyImage(61, 61);
    gen::at(dot, 30, 30) = 1.0f;
    // A single lit pixel keeps its total of 1 after blurring, falls off away from the centre, and
    // spreads equally left and right, so columns 27 and 33 match.
    gen::blur(dot, 3.0f);
    float sum = 0;
    for (float v : dot.pixels) sum += v;
    EXPECT_NEAR(sum, 1.0f, 1e-3f);
    EXPECT_GT(gen::at(dot, 30, 30), gen::at(dot, 33, 30));
    EXPECT_NEAR(gen::at(dot, 27, 30), gen::at(dot, 33, 30), 1e-6f);
}

TEST(GenColour, OklabRoundTripsAndGradientsHitTheirStops) {
    // Each listed colour must survive the trip through Oklab exactly once packed back to 8 bits a
    // channel.
    for (uint32_t c : {0x000000u, 0xFFFFFFu, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0x7F3A99u}) {
        EXPECT_EQ(gen::packRgb(gen::fromOklab(gen::toOklab(gen::hex(c)))), c);
    }
    const std::vector<gen::GradientStop> stops = {{0.0f, gen::hex(0x102030)},
                                                  {1.0f, gen::hex(0xF0E0D0)}};
    // Positions before the first stop and after the last take that stop's colour.
    EXPECT_EQ(gen::packRgb(gen::sampleGradient(stops, -1.0f)), 0x102030u);
    EXPECT_EQ(gen::packRgb(gen::sampleGradient(stops, 0.0f)), 0x102030u);
    EXPECT_EQ(gen::packRgb(gen::sampleGradient(stops, 2.0f)), 0xF0E0D0u);
    const gen::Rgb midway = gen::sampleGradient(stops, 0.5f);
    // Only a broad range is checked at 0.5, so the test holds whatever colour space the gradient
    // blends in.
    EXPECT_GT(midway.r, 0.2f);
    EXPECT_LT(midway.r, 0.8f);
}

}  // namespace
