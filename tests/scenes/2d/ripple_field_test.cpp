/*
 * Covers the ripple field step by step. buildRamps fills 256-entry displacement and brightness
 * ramps indexed by phase. propagate moves a ring of phases, one per distance from the centre,
 * outward and raises the seed. rebuildTables looks each ring phase up in the ramps to give
 * per-distance strength and brightness. buildRippleTable gives each of the 320 x 240 pixels a
 * distance and row and column factors. composePicture and composeContour combine table, field and
 * picture into a frame, mixing each result with three quarters of the previous frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "scenes/ripple_field.h"

namespace {

using scenes::RippleField;
using scenes::RippleRecord;

TEST(RippleRamps, RangesAndThePhaseThatWrapsToZero) {
    RippleField field{};
    scenes::buildRamps(field, scenes::RampBrightness::Shade);
    // The range is taken over phases 0 to 254 only; phase 255 is checked separately against phase
    // 0.
    const auto [dmin, dmax] =
        std::minmax_element(field.displacementRamp, field.displacementRamp + 255);
    EXPECT_EQ(*dmin, -42);
    EXPECT_EQ(*dmax, 42);
    const auto [bmin, bmax] = std::minmax_element(field.brightnessRamp, field.brightnessRamp + 255);
    EXPECT_EQ(*bmin, 90);
    EXPECT_EQ(*bmax, 255);
    EXPECT_EQ(field.displacementRamp[0], 0);
    EXPECT_EQ(field.brightnessRamp[0], 255) << "at rest the picture is shown";
    EXPECT_EQ(field.displacementRamp[255], field.displacementRamp[0]) << "phase 255 is phase 0";
    EXPECT_EQ(field.brightnessRamp[255], field.brightnessRamp[0]);

    // The Light ramp peaks lower, at 165, and is 0 at rest, so where no wave passes the picture
    // stays dark.
    scenes::buildRamps(field, scenes::RampBrightness::Light);
    EXPECT_EQ(*std::max_element(field.brightnessRamp, field.brightnessRamp + 256), 165);
    EXPECT_EQ(field.brightnessRamp[0], 0) << "at rest nothing shows through";
    EXPECT_EQ(field.brightnessRamp[255], 0);
}

TEST(RippleRing, EvolvesFromAKnownSeed) {
    RippleField field{};
    scenes::buildRamps(field, scenes::RampBrightness::Shade);
    scenes::resetRing(field);
    field.seed = 0;
    // Worked by hand from the pass: rise, move outward, extra loss at even distances, decay.
    const std::vector<std::vector<int>> after = {
        {0, 1, 0, 0}, {1, 2, 0, 0}, {2, 3, 1, 0, 0}, {3, 4, 2, 1, 0, 0}, {4, 5, 3, 2, 0, 0},
    };
    // Each row lists phases from distance 0 outward. Every distance past the row's end must still
    // be 0, so the front moves out by at most one distance per pass.
    for (size_t pass = 0; pass < after.size(); ++pass) {
        scenes::propagate(field);
        for (size_t i = 0; i < after[pass].size(); ++i)
            ASSERT_EQ(field.ring[i], after[pass][i]) << "pass " << pass + 1 << " distance " << i;
        for (size_t i = after[pass].size(); i < 256; ++i) ASSERT_EQ(field.ring[i], 0);
        // Each pass raises the seed by one, so after pass n it equals n.
        EXPECT_EQ(field.seed, pass + 1);
    }
}

TEST(RippleRing, SeedStopsAt255AndTheRingDrainsWithoutWrapping) {
    RippleField field{};
    scenes::resetRing(field);
    field.seed = 250;
    // From 250 the seed reaches 255 after five passes, and the other five passes hold it there.
    for (int pass = 0; pass < 10; ++pass) scenes::propagate(field);
    EXPECT_EQ(field.seed, 255);
    // Once the seed stops feeding the centre every phase only falls; none may wrap past 0.
    for (int pass = 0; pass < 2000; ++pass) {
        scenes::propagate(field);
        for (int i = 0; i < 256; ++i) ASSERT_LE(field.ring[i], 255);
    }
    // A phase that went below 0 would come back as a large value, and the ring could not end all
    // zero.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(field.ring[i], 0) << i;
}

TEST(RippleRing, TablesFollowTheRingAtEveryDistance) {
    RippleField field{};
    scenes::buildRamps(field, scenes::RampBrightness::Shade);
    // Ring phase 255 - i at distance i makes every distance read a different ramp entry; distance
    // 0 reads phase 255.
    for (int i = 0; i < 256; ++i) field.ring[i] = static_cast<uint8_t>(255 - i);
    scenes::rebuildTables(field);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(field.strength[i], field.displacementRamp[255 - i]);
        EXPECT_EQ(field.brightness[i], field.brightnessRamp[255 - i]);
    }
}

TEST(RippleTable, DistancesAndFactors) {
    std::vector<RippleRecord> table;
    scenes::buildRippleTable(table, 60, nullptr);
    // One record per pixel: 320 * 240 = 76800, row-major.
    ASSERT_EQ(table.size(), 76800u);
    auto at = [&](int x, int y) { return table[y * 320 + x]; };
    EXPECT_EQ(at(160, 120).distance, 0);
    // (0, 0) lies 160 columns and 120 rows from the centre: sqrt(160^2 + 120^2) = 200.
    EXPECT_EQ(at(0, 0).distance, 200);
    EXPECT_EQ(at(319, 239).distance, 198);  // sqrt(159^2 + 119^2) = 198.6
    // d = 60: f = exp(1.1) / 1.5 = 2.0028, so 60 / f = 29.96 truncates to 29.
    EXPECT_EQ(at(220, 120).columnFactor, 29);
    EXPECT_EQ(at(100, 120).columnFactor, -29) << "truncated toward zero, not floored";
    EXPECT_EQ(at(160, 180).rowFactor, 29);
    // On the centre row the row offset is 0, so the row factor is 0.
    EXPECT_EQ(at(220, 120).rowFactor, 0);
    // The largest factor is an offset divided by f = exp(d / 60 + 0.1) / 1.5. d / f is largest
    // where d equals the falloff, 60, which is the pixel traced above.
    int largest = 0;
    for (const RippleRecord& r : table)
        largest = std::max({largest, std::abs(r.rowFactor), std::abs(r.columnFactor)});
    EXPECT_EQ(largest, 29);

    std::vector<uint8_t> map(76800);
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i * 7);
    // With a map, each distance is the map's byte at that pixel, so record 12345 reads (12345 * 7)
    // mod 256 = 143. The factors still come from the geometry.
    scenes::buildRippleTable(table, 160, map.data());
    EXPECT_EQ(table[12345].distance, static_cast<uint8_t>(12345 * 7)) << "distances from the map";
    largest = 0;
    for (const RippleRecord& r : table)
        largest = std::max({largest, std::abs(r.rowFactor), std::abs(r.columnFactor)});
    // With falloff 160 the peak is at d = 160: f = exp(1.1) / 1.5 = 2.0028, and 160 / f = 79.89
    // truncates to 79.
    EXPECT_EQ(largest, 79);
}

TEST(RippleTable, EveryRecordFollowsItsPixelsOwnFormula) {
    // The table is built once per quadrant point; each pixel must still get exactly what its
    // own offsets give, signs and the centre row and column included.
    for (const long double falloff : {60.0L, 160.0L}) {
        std::vector<RippleRecord> table;
        scenes::buildRippleTable(table, falloff, nullptr);
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                const int ry = y - 120, rx = x - 160;
                // The distance is taken in long double and then rounded to float, the precision
                // the table must match exactly.
                const float d =
                    static_cast<float>(std::sqrt(static_cast<long double>(ry * ry + rx * rx)));
                const float f = static_cast<float>(std::exp(d / falloff + 0.1) / 1.5L);
                const RippleRecord& got = table[y * 320 + x];
                // The stored distance is the float truncated to int, then to a byte.
                ASSERT_EQ(got.distance, static_cast<uint8_t>(static_cast<int>(d))) << x << "," << y;
                // Each factor divides the signed offset in long double by the float f and
                // truncates toward zero.
                ASSERT_EQ(got.rowFactor, static_cast<int>(ry / static_cast<long double>(f)))
                    << x << "," << y;
                ASSERT_EQ(got.columnFactor, static_cast<int>(rx / static_cast<long double>(f)))
                    << x << "," << y;
            }
        }
    }
}

// A plane with a black border around a 320 x 240 picture whose pixels name their position.
struct Plane {
    // The 24-pixel border lies above, below and to the left of the picture. Right of it there are
    // 512 - 24 - 320 = 168 black columns, and 240 + 48 = 288 rows in all.
    static constexpr int kWidth = 512, kBorder = 24;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * (240 + 2 * kBorder), 0);
    // Points at the picture's top-left, so a sample up to 24 rows or columns before it stays
    // inside the vector and reads black.
    uint32_t* picture() { return pixels.data() + kBorder * kWidth + kBorder; }
    // x fits in 9 bits and y sits above it, so each position has its own value. Bit 22 keeps every
    // value non-black.
    static uint32_t value(int x, int y) { return 0x00400000u | (uint32_t(y) << 9) | uint32_t(x); }
    Plane() {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) picture()[y * kWidth + x] = value(x, y);
    }
};

TEST(ComposePicture, DisplacesFloorsNegativeOffsetsAndMixesATrail) {
    Plane plane;
    RippleField field{};
    field.strength[5] = 42;
    field.brightness[5] = 255;
    field.strength[6] = 0;
    field.brightness[6] = 128;
    // Every pixel gets distance 5, row factor -10 and column factor 29. Pixel 0 instead gets
    // distance 6, whose strength 0 leaves it unmoved at brightness 128.
    std::vector<RippleRecord> table(76800, RippleRecord{5, -10, 29});
    table[0] = RippleRecord{6, 0, 0};
    std::vector<uint32_t> frame(76800, 0);
    scenes::composePicture(table.data(), field, plane.picture(), Plane::kWidth, frame.data());

    // dx = 29 * 42 >> 6 = 19, dy = -420 >> 6 = -7 (floored; truncation would give -6).
    auto shaded = [](uint32_t p, uint32_t b, uint32_t old) {
        // For each byte, the sample is scaled by b / 256, three old bytes are added, and the sum
        // is divided by 4. A byte of 255 at b = 255 over black gives 254 / 4 = 63.
        uint32_t out = 0;
        for (int c = 0; c < 32; c += 8)
            out |= (((((p >> c) & 0xFF) * b >> 8) + 3 * ((old >> c) & 0xFF)) >> 2) << c;
        return out;
    };
    EXPECT_EQ(frame[100 * 320 + 100], shaded(Plane::value(119, 93), 255, 0));
    EXPECT_EQ(frame[0], shaded(Plane::value(0, 0), 128, 0));
    // (310, 3) moved by (+19, -7) lands in the top border, and black at any brightness over a
    // black frame stays 0.
    EXPECT_EQ(frame[3 * 320 + 310], 0u) << "(329, -4) lies in the black border";

    // The second frame keeps three quarters of the first.
    const uint32_t first = frame[100 * 320 + 100];
    // The frame now holds the first result, which is what the second pass mixes with.
    scenes::composePicture(table.data(), field, plane.picture(), Plane::kWidth, frame.data());
    EXPECT_EQ(frame[100 * 320 + 100], shaded(Plane::value(119, 93), 255, first));
}

TEST(ComposeContour, TurnsTheWindowAddsTheOverlayAndSaturates) {
    // whot pixels name their position; the overlay is a flat grey.
    const int w = 512, h = 422;
    // The 512 x 422 picture is larger than any sample offset can leave; each pixel holds y << 12 |
    // x.
    std::vector<uint32_t> whot(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) whot[y * w + x] = (uint32_t(y) << 12) | uint32_t(x);
    RippleField field{};
    field.brightness[0] = 255;  // distance 0: shown in full, not displaced
    field.brightness[1] = 0;    // distance 1: only the overlay
    std::vector<RippleRecord> table(76800, RippleRecord{0, 0, 0});
    table[1] = RippleRecord{1, 0, 0};
    std::vector<uint32_t> overlay(76800, 0x00000010);
    std::vector<uint32_t> frame(76800, 0);
    const scenes::WarpImage warp{whot.data(), w, h};
    scenes::composeContour(table.data(), field, warp, overlay.data(), frame.data());

    // Same per-byte steps as composePicture: the scaled sample plus the overlay byte, capped at
    // 255 before the trail mix.
    auto expect = [](uint32_t sample, uint32_t b, uint32_t over, uint32_t old) {
        uint32_t out = 0;
        for (int c = 0; c < 32; c += 8) {
            uint32_t v = (((sample >> c) & 0xFF) * b >> 8) + ((over >> c) & 0xFF);
            v = std::min(v, 255u);
            out |= ((v + 3 * ((old >> c) & 0xFF)) >> 2) << c;
        }
        return out;
    };
    // Pixel (0, 0) reads (414, 371), while (319, 239) reads (95, 132), so across the frame the
    // sample's x and y both run backwards.
    EXPECT_EQ(frame[0], expect(whot[371 * w + 414], 255, 0x10, 0)) << "top-left shows (414, 371)";
    EXPECT_EQ(frame[76799], expect(whot[132 * w + 95], 255, 0x10, 0)) << "bottom-right (95, 132)";
    // Brightness 0 removes the sample entirely, leaving 0x10 / 4 = 4 in each colour byte.
    EXPECT_EQ(frame[1], expect(0, 0, 0x10, 0)) << "no wave: the overlay alone";

    // A white sample over a bright overlay saturates before the trail mix.
    std::fill(whot.begin(), whot.end(), 0x00FFFFFFu);
    std::fill(overlay.begin(), overlay.end(), 0x00808080u);
    std::fill(frame.begin(), frame.end(), 0u);
    scenes::composeContour(table.data(), field, warp, overlay.data(), frame.data());
    // Each colour byte: 255 * 255 >> 8 = 254, plus 128 is capped to 255, and 255 / 4 = 63 = 0x3F.
    // The top byte stays 0.
    EXPECT_EQ(frame[0], 0x003F3F3Fu) << "min(255, 254 + 128) / 4";
}

TEST(ComposeContour, ASmallOrMissingPictureIsBlackOutsideItsBounds) {
    // 40 x 40 lies wholly left of and above every sample (columns 44.., rows 83..).
    std::vector<uint32_t> small(40 * 40, 0x00FFFFFF);
    RippleField field{};
    std::fill(field.brightness, field.brightness + 256, 255);
    // Full strength and brightness at every distance push each sample as far as the table allows.
    // A sample landing in the picture would show at full brightness.
    std::fill(field.strength, field.strength + 256, 42);
    std::vector<RippleRecord> table;
    scenes::buildRippleTable(table, 160, nullptr);
    std::vector<uint32_t> overlay(76800, 0x00102030);
    std::vector<uint32_t> frame(76800, 0);
    // A picture too small to reach any sample and a null, zero-sized one must both read as black,
    // so only the overlay remains.
    for (const scenes::WarpImage warp :
         {scenes::WarpImage{small.data(), 40, 40}, scenes::WarpImage{nullptr, 0, 0}}) {
        std::fill(frame.begin(), frame.end(), 0u);
        scenes::composeContour(table.data(), field, warp, overlay.data(), frame.data());
        for (uint32_t p : frame) ASSERT_EQ(p, 0x0004080Cu);  // the overlay / 4
    }
}

}  // namespace
