#pragma once
// Entry 7, the wave planes with greetings: a fixed camera over two grid planes that a height
// field of "txtra2.png" deforms every fourth tick; the lower plane scrolls a window of
// "greets2.png" from its top to its bottom, the upper plane's texture drifts.
#include <cstdint>

#include "scenes/scene3d.h"

namespace scenes::waves {

constexpr uint32_t kStart = 8350;
constexpr uint32_t kEnd = 9930;     // the light fade-out runs toward this tick
constexpr uint32_t kScroll = 1579;  // ticks over which the greetings window scrolls
constexpr int kColumns = 21;        // grid vertices along z
constexpr int kRows = 16;           // grid vertices along x
constexpr int kGridVertices = kColumns * kRows;
constexpr int kHeightSize = 256;
constexpr int kWindowRows = 256;  // the greetings window: 256 rows of 256 bytes

struct State {
    uint8_t heights[kHeightSize][kHeightSize];  // txtra2.png turned by 180 degrees, [row][col]
    uint32_t gridA[kColumns][kRows];            // lower plane, sums of three samples
    uint32_t gridB[kColumns][kRows];            // upper plane
    uint8_t a0, a1, b0, b1;                     // phases of the moving samples
    uint32_t lastTick;                          // the counted tick, from load time on
    int lowerMesh, upperMesh;                   // mesh slots, -1 when not added
};

extern s3d::Stage stage;
extern State state;

// Fills the height image from an 8-bit 256 x 256 plane (all zero when there is none).
void setHeights(const uint8_t* plane);
// Advances the four phases and recomputes both grids.
void updateHeights();
// The per-tick step on the counted tick (state.lastTick, already advanced): the grids move on
// every multiple of 4.
void tick();
// The scene's light scale for counted tick L: fades in over 100 ticks, out over the last 240.
float lightScaleAt(uint32_t L);
// The first row of the greetings window at counted tick L, for a picture of `height` rows;
// never past the last full window.
uint32_t windowRow(uint32_t height, uint32_t L);
// One frame: lights, heights, texture drift and window, normals, render; presents on its own.
void drawFrame();

}  // namespace scenes::waves
