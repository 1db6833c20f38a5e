#pragma once
// The loading screen: "load.png" on the frame, and a 9 x 9 piece of its top edge stamped down
// the right-hand side after each stage of loading as a progress indicator.
#include <cstdint>

#include "assets/image.h"

namespace show {

// "load.png", shown by the loading screen.
extern assets::Image loadingImage;

// The frame row of the next progress block; 15 at start and after every redraw, 14 more per
// block.
constexpr int32_t kFirstProgressRow = 15;
extern int32_t progressRow;

// The picture the loading screen shows: loadingImage when it is an 8-bit palette picture of
// 320 x 240, otherwise a built-in plain dark picture of the same form whose top edge carries
// the progress marker, so the screen and its blocks never read outside a plane.
const assets::Image& loadingPicture();

// Locks the frame, copies the picture into it (its recorded size, clipped to the frame),
// unlocks and presents.
void showLoadingPicture();
// Locks the frame and copies all 240 rows of 320 pixels; neither unlocks nor presents.
void redrawLoadingPicture();
// Locks the frame and stamps the 9 x 9 piece at plane rows 1-9, columns 309-317 at frame row
// progressRow, columns 309-317; progressRow moves 14 rows down. Neither unlocks nor presents.
// The plane has 320-byte rows and at least 240 of them; the palette has 256 entries.
void drawProgressBlock(const uint8_t* plane, const uint32_t* palette);
// drawProgressBlock with loadingPicture(), then unlock and present.
void progressBlock();

}  // namespace show
