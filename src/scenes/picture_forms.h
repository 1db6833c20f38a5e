#pragma once
// The 2D scenes read their pictures in fixed forms (a 320 x 240 truecolour backdrop, 120-pixel
// sprite rows, 8-bit maps). A picture that is missing or of another form must never make a
// scene read outside it, so the scenes look at their pictures through these checks and draw
// what they safely can.
#include <cstdint>

#include "assets/image.h"

namespace scenes {

// True when the pixel plane holds width x height words 0x00RRGGBB.
bool isTruecolour(const assets::Image& image);

// Copies a truecolour picture into a width x height frame: the overlapping part of the picture,
// black everywhere else (all of it when the picture is missing or not truecolour). Returns
// whether the picture had exactly the form.
bool fitTruecolour(const assets::Image& image, int width, int height, uint32_t* out);

// The picture's bytes when it is an 8-bit (one byte per pixel) width x height picture;
// otherwise nullptr.
const uint8_t* bytePlane(const assets::Image& image, int width, int height);

// One line on standard error for a picture that was loaded but has another form than the scene
// needs, naming the file, the form it needs and what the scene does instead. A missing picture
// has been reported by the loader already and is not reported again.
void reportPictureForm(const assets::Image& image, const char* file, const char* wanted,
                       const char* instead);

}  // namespace scenes
