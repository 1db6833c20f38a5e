#include "scenes/ripple_field.h"

#include <cmath>
#include <cstdlib>

#include "base/frame.h"
#include "base/random.h"

namespace scenes {

RippleField rippleField{};

namespace {

constexpr long double kPi = 3.14159265358979323846;  // the C library's M_PI, a double
constexpr int kCentreX = 160;
constexpr int kCentreY = 120;

// Bytes 0 and 2 of a pixel in two 16-bit lanes of one word. A byte times a byte (at most
// 65025) and a byte plus three bytes (at most 1020) both stay inside their lane, so each lane
// floors exactly as the per-byte formula does.
constexpr uint32_t kEvenBytes = 0x00FF00FFu;
// Bit 8 of each lane: set when a lane's sum of two bytes (at most 510) passed 255.
constexpr uint32_t kLaneCarry = 0x01000100u;

inline uint32_t scaleLanes(uint32_t lanes, uint32_t factor) {
    return ((lanes * factor) >> 8) & kEvenBytes;
}

inline uint32_t saturateLanes(uint32_t lanes) {
    return (lanes | (((lanes & kLaneCarry) >> 8) * 0xFFu)) & kEvenBytes;
}

// floor((v + 3 old) / 4) per lane: the new frame weighs a quarter, which leaves the trail.
inline uint32_t trailLanes(uint32_t v, uint32_t oldLanes) {
    return ((v + 3 * oldLanes) >> 2) & kEvenBytes;
}

}  // namespace

void buildRamps(RippleField& field, RampBrightness kind) {
    for (int i = 0; i < 256; ++i) {
        const long double a = 2.0L * i * kPi / 255;
        const long double w = std::sin(a) * (1 - std::cos(a));
        field.displacementRamp[i] = static_cast<int8_t>(static_cast<int>(w * 0.5L * 65));
        const int height = std::abs(static_cast<int>(w * 0.5L * 255));
        field.brightnessRamp[i] =
            static_cast<uint8_t>(kind == RampBrightness::Shade ? 255 - height : height);
    }
}

void resetRing(RippleField& field) {
    for (uint8_t& phase : field.ring) phase = 0;
    field.seed = 255;
    rebuildTables(field);
}

void propagate(RippleField& field) {
    uint8_t* ring = field.ring;
    if (field.seed <= 254) {
        ++field.seed;
        ring[0] = field.seed;
    }
    // Walking inward lets each distance take its inner neighbour's old phase: one step outward
    // per pass. The extra loss at even distances breaks a wave into fine rings.
    for (int i = 255; i >= 1; --i) {
        if (ring[i - 1] > ring[i]) {
            ring[i] = ring[i - 1];
        } else if (ring[i] != 0) {
            --ring[i];
        }
        if ((i & 1) == 0 && ring[i] != 0) --ring[i];
    }
    if (ring[0] != 0) --ring[0];
}

void rebuildTables(RippleField& field) {
    for (int i = 0; i < 256; ++i) {
        field.strength[i] = field.displacementRamp[field.ring[i]];
        field.brightness[i] = field.brightnessRamp[field.ring[i]];
    }
}

uint16_t nextCountdown() {
    // floor(random * 40 / 2^31) in 64 bits; the limit only matters for a generator that could
    // return 2^31 itself.
    uint64_t r = (static_cast<uint64_t>(base::demoRandom()) * 40) >> 31;
    if (r > 39) r = 39;
    return static_cast<uint16_t>(40 + r);
}

void buildRippleTable(std::vector<RippleRecord>& table, long double falloff,
                      const uint8_t* distanceMap) {
    table.resize(base::kFramePixels);
    // Everything but the map's byte depends on the offsets from the centre only through their
    // sizes: d and f on a^2 + b^2, and a factor's sign on its offset's (trunc(-a / f) is
    // -trunc(a / f)). So each quadrant point is worked out once and written to the up to four
    // pixels it stands for, and d and f once per sum of squares.
    constexpr int kMostRows = base::kFrameHeight - kCentreY;    // a = |y - 120| up to 120
    constexpr int kMostColumns = base::kFrameWidth - kCentreX;  // b = |x - 160| up to 160
    std::vector<float> distanceOf(kMostRows * kMostRows + kMostColumns * kMostColumns + 1, -1.0f);
    std::vector<float> scaleOf(distanceOf.size());
    RippleRecord* records = table.data();
    for (int a = 0; a <= kMostRows; ++a) {
        for (int b = 0; b <= kMostColumns; ++b) {
            const int q = a * a + b * b;
            if (distanceOf[q] < 0.0f) {
                const float d = static_cast<float>(std::sqrt(static_cast<long double>(q)));
                distanceOf[q] = d;
                scaleOf[q] = static_cast<float>(std::exp(d / falloff + 0.1) / 1.5L);
            }
            const float d = distanceOf[q];
            const long double f = scaleOf[q];
            // Both factors stay within a signed byte: at most 29 for falloff 60, 79 for 160.
            const int row = static_cast<int>(a / f);
            const int column = static_cast<int>(b / f);
            const uint8_t distance = static_cast<uint8_t>(static_cast<int>(d));
            // Each sign once: an offset of 0 has only the one.
            for (int ry = a, ySigns = a == 0 ? 1 : 2; ySigns > 0; --ySigns, ry = -a) {
                const int y = kCentreY + ry;
                if (y < 0 || y >= base::kFrameHeight) continue;
                for (int rx = b, xSigns = b == 0 ? 1 : 2; xSigns > 0; --xSigns, rx = -b) {
                    const int x = kCentreX + rx;
                    if (x < 0 || x >= base::kFrameWidth) continue;
                    const int i = y * base::kFrameWidth + x;
                    records[i].distance = distanceMap != nullptr ? distanceMap[i] : distance;
                    records[i].rowFactor = static_cast<int8_t>(ry < 0 ? -row : row);
                    records[i].columnFactor = static_cast<int8_t>(rx < 0 ? -column : column);
                }
            }
        }
    }
}

namespace scalar {

void composePicture(const RippleRecord* table, const RippleField& field, const uint32_t* picture,
                    size_t stride, uint32_t* frame) {
    const int8_t* strength = field.strength;
    const uint8_t* brightness = field.brightness;
    const ptrdiff_t rowStride = static_cast<ptrdiff_t>(stride);
    for (int y = 0; y < base::kFrameHeight; ++y) {
        for (int x = 0; x < base::kFrameWidth; ++x, ++table, ++frame) {
            const RippleRecord r = *table;
            const int s = strength[r.distance];
            const uint32_t b = brightness[r.distance];
            // Arithmetic shifts: negative offsets round toward minus infinity.
            const int dy = (r.rowFactor * s) >> 6;
            const int dx = (r.columnFactor * s) >> 6;
            const uint32_t sample = picture[(y + dy) * rowStride + (x + dx)];
            const uint32_t old = *frame;
            const uint32_t even = trailLanes(scaleLanes(sample & kEvenBytes, b), old & kEvenBytes);
            const uint32_t odd =
                trailLanes(scaleLanes((sample >> 8) & kEvenBytes, b), (old >> 8) & kEvenBytes);
            *frame = even | (odd << 8);
        }
    }
}

void composeContour(const RippleRecord* table, const RippleField& field, const WarpImage& warp,
                    const uint32_t* overlay, uint32_t* frame) {
    const int8_t* strength = field.strength;
    const uint8_t* brightness = field.brightness;
    const uint32_t* pixels = warp.pixels;
    const unsigned width = pixels != nullptr ? static_cast<unsigned>(warp.width) : 0;
    const unsigned height = pixels != nullptr ? static_cast<unsigned>(warp.height) : 0;
    for (int y = 0; y < base::kFrameHeight; ++y) {
        for (int x = 0; x < base::kFrameWidth; ++x, ++table, ++frame, ++overlay) {
            const RippleRecord r = *table;
            const int s = strength[r.distance];
            const uint32_t b = brightness[r.distance];
            const int dy = (r.rowFactor * s) >> 6;
            const int dx = (r.columnFactor * s) >> 6;
            // Turned by 180 degrees about the window's centre. A picture smaller than the
            // window the samples reach is read only inside its bounds.
            const unsigned sx = static_cast<unsigned>(414 - x - dx);
            const unsigned sy = static_cast<unsigned>(371 - y - dy);
            const uint32_t sample = (sx < width && sy < height) ? pixels[sy * width + sx] : 0;
            const uint32_t over = *overlay;
            const uint32_t old = *frame;
            const uint32_t even =
                trailLanes(saturateLanes(scaleLanes(sample & kEvenBytes, b) + (over & kEvenBytes)),
                           old & kEvenBytes);
            const uint32_t odd =
                trailLanes(saturateLanes(scaleLanes((sample >> 8) & kEvenBytes, b) +
                                         ((over >> 8) & kEvenBytes)),
                           (old >> 8) & kEvenBytes);
            *frame = even | (odd << 8);
        }
    }
}

}  // namespace scalar

void composePicture(const RippleRecord* table, const RippleField& field, const uint32_t* picture,
                    size_t stride, uint32_t* frame) {
    static const auto form =
        base::chooseForm(scalar::composePicture, nullptr, LOCKSTEP_AVX2_FORM(avx2::composePicture));
    form(table, field, picture, stride, frame);
}

void composeContour(const RippleRecord* table, const RippleField& field, const WarpImage& warp,
                    const uint32_t* overlay, uint32_t* frame) {
    static const auto form =
        base::chooseForm(scalar::composeContour, nullptr, LOCKSTEP_AVX2_FORM(avx2::composeContour));
    form(table, field, warp, overlay, frame);
}

}  // namespace scenes
