// Reading stored track keys.
#include "model/track.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/model_fixtures.h"

namespace {

// Lays out one whole/fraction pair in its stored byte form through the fixture writer, so
// readFixedPair reads the same layout it gets from a file.
std::vector<uint8_t> pairBytes(int32_t whole, int32_t fraction) {
    std::vector<uint8_t> out;
    fixtures::putFixedPair(out, {whole, fraction});
    return out;
}

TEST(FixedPair, DividesTheFractionBy65535) {
    struct {
        int32_t whole, fraction;
        double want;
        const char* why;
    } const cases[] = {
        {2, 32767, 2.49999237, "32767/65535 is just under one half"},
        {-1, -32767, -1.49999237, "both parts carry the sign"},
        {0, 65535, 1.0, "a full fraction is one"},
        {-3, 0, -3.0, "whole numbers stay whole"},
        {0, -1, -1.0 / 65535, "a negative fraction alone"},
        {INT32_MAX, INT32_MAX, INT32_MAX + INT32_MAX / 65535.0, "no overflow at the extremes"},
    };
    // The value is whole + fraction / 65535 with both parts signed: 2 and 32767 give 2.49999237;
    // 5e-9 covers expected values rounded to eight places.
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = pairBytes(c.whole, c.fraction);
        EXPECT_NEAR(model::readFixedPair(bytes.data()), c.want, 5e-9) << c.why;
    }
    // Compared exactly with the double expression 2.0 + 32767.0 / 65535.0, which a result rounded
    // through float would not match.
    const std::vector<uint8_t> half = pairBytes(2, 32767);
    EXPECT_EQ(model::readFixedPair(half.data()), 2.0 + 32767.0 / 65535.0);
}

}  // namespace
