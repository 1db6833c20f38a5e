#pragma once
// The one frame everything is drawn into: 320 x 240 pixels 0x00RRGGBB, rows of 1280 bytes, top
// row first.
namespace base {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;

}  // namespace base
