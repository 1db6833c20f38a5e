#pragma once
// The ripple machinery shared by the picture ripple (entry 2) and the contour ripples (entry 4):
// a ring of wave phases indexed by distance, the ramps that turn a phase into a displacement
// and a brightness, the per-distance tables rebuilt from the ring every tick, the per-pixel
// ripple table, and the two compositions that draw with them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/vector_forms.h"

namespace scenes {

// One pixel of the ripple table. The distance selects the pixel's wave phase; the row and
// column factors scale the phase's displacement into a vertical and a horizontal offset.
struct RippleRecord {
    uint8_t distance;     // 0..200 from the centre (entry 2) or a map's grey level (entry 4)
    int8_t rowFactor;     // trunc((y - 120) / f)
    int8_t columnFactor;  // trunc((x - 160) / f)
};
static_assert(sizeof(RippleRecord) == 3);

// How a phase's wave height becomes brightness.
enum class RampBrightness {
    Shade,  // 255 - |height|: the picture is shown at rest and darkened by passing waves
    Light,  // |height|: nothing at rest, light where a wave passes
};

// The one shared set; entry 2 has finished with it when entry 4 starts.
struct RippleField {
    // Indexed by phase. The formula is taken at all 256 phases: at 255 it gives the values of
    // phase 0, and the seed does reach 255.
    int8_t displacementRamp[256];  // trunc(w * 32.5), -42..42
    uint8_t brightnessRamp[256];
    uint8_t ring[256];  // wave phase per distance
    // Indexed by distance, rebuilt from the ring every tick. Entry 4's distances are map grey
    // levels, so the tables cover all 256 of them.
    int8_t strength[256];     // S
    uint8_t brightness[256];  // I
    uint8_t seed;
};

extern RippleField rippleField;

void buildRamps(RippleField& field, RampBrightness kind);
// Ring all 0, seed 255, and the tables rebuilt from the quiet ring.
void resetRing(RippleField& field);
// One pass: the seed rises by 1 (up to 255) into the centre, every phase moves one distance
// outward losing a step (two at even distances), and the centre decays.
void propagate(RippleField& field);
void rebuildTables(RippleField& field);
// 40..79 ticks until the next wave, from the shared generator.
uint16_t nextCountdown();

// The per-pixel table. With a map (320 x 240 bytes) the distances are its grey levels,
// otherwise the geometric distance from the centre; the factors always come from the
// geometric distance d, with f = exp(d / falloff + 0.1) / 1.5.
void buildRippleTable(std::vector<RippleRecord>& table, long double falloff,
                      const uint8_t* distanceMap);

// Entry 2: every frame pixel becomes (v + 3 old) / 4 per byte, v = the displaced sample of the
// picture times the brightness / 256. `picture` points at the picture's top-left pixel inside
// a plane of `stride` pixels that is black at least 20 pixels around the picture.
void composePicture(const RippleRecord* table, const RippleField& field, const uint32_t* picture,
                    size_t stride, uint32_t* frame);

// Entry 4's warp source: a truecolour picture sampled only inside its bounds, black outside.
struct WarpImage {
    const uint32_t* pixels;  // nullptr: no picture, every sample black
    int width;
    int height;
};
// Entry 4: the sample is taken at (414 - x - dx, 371 - y - dy), so the picture's window of
// columns 95..414 and rows 132..371 appears turned by 180 degrees; the overlay pixel is added
// (saturating) before the trail mix.
void composeContour(const RippleRecord* table, const RippleField& field, const WarpImage& warp,
                    const uint32_t* overlay, uint32_t* frame);

// The two compositions in a plain scalar form, the reference, and in a form for processors with
// AVX2 that takes eight pixels at a time (gathered lookups and samples, the byte arithmetic in
// 16-bit lanes); they give the same bytes, and the routines above use the AVX2 form where the
// processor has it.
namespace scalar {
void composePicture(const RippleRecord* table, const RippleField& field, const uint32_t* picture,
                    size_t stride, uint32_t* frame);
void composeContour(const RippleRecord* table, const RippleField& field, const WarpImage& warp,
                    const uint32_t* overlay, uint32_t* frame);
}  // namespace scalar
namespace avx2 {
void composePicture(const RippleRecord* table, const RippleField& field, const uint32_t* picture,
                    size_t stride, uint32_t* frame);
void composeContour(const RippleRecord* table, const RippleField& field, const WarpImage& warp,
                    const uint32_t* overlay, uint32_t* frame);
}  // namespace avx2

}  // namespace scenes
