#pragma once
// The twelve timeline entries: each scene's load-time set-up and its loop.
#include <cstdint>

namespace scenes {

// Load-time set-ups, in the program flow's order.
void setUpRoom();      // entry 1, "izba1.3ds"
void setUpRipple();    // entry 2, "ksicht.png"
void setUpCave();      // entry 5, "jaskyna.3ds" (renders the cave preview)
void setUpWander();    // entry 6, "ambient.3ds"
void setUpWaves();     // entry 7, "plochy.3ds"
void setUpLattice();   // entry 8, "matrix.3ds"
void setUpLayers();    // entry 10, "pic.3ds"
void setUpCredits();   // entry 9, "creditz.3ds"
void setUpClosing();   // entry 11, "koniec.3ds"

// Scene loops (start tick, end tick) -> escape flag.
uint8_t roomLoop(uint32_t start, uint32_t end);      // 1
uint8_t rippleLoop(uint32_t start, uint32_t end);    // 2
uint8_t driftLoop(uint32_t start, uint32_t end);     // 3
uint8_t contourLoop(uint32_t start, uint32_t end);   // 4
uint8_t caveLoop(uint32_t start, uint32_t end);      // 5
uint8_t wanderLoop(uint32_t start, uint32_t end);    // 6
uint8_t wavesLoop(uint32_t start, uint32_t end);     // 7
uint8_t latticeLoop(uint32_t start, uint32_t end);   // 8
uint8_t creditsLoop(uint32_t start, uint32_t end);   // 9
uint8_t layersLoop(uint32_t start, uint32_t end);    // 10
uint8_t closingLoop(uint32_t start, uint32_t end);   // 11
uint8_t finaleLoop(uint32_t start, uint32_t end);    // 12

// The exit-time clean-up: releases every 3D scene's Scene (a second release is harmless).
void releaseAllScenes();

// The cave's first frame, rendered at load time (76800 pixels), or nullptr before that.
const uint32_t* cavePreview();

}  // namespace scenes
