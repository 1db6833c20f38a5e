/*
 * Guards the scenes' reads of loaded pictures. isTruecolour and bytePlane compare the pixel
 * buffer's size against width times height. fitTruecolour copies only the overlap into a frame it
 * first blacks out, and reportPictureForm names the form it actually found.
 */
#include "scenes/picture_forms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace scenes {

bool isTruecolour(const assets::Image& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    const size_t words = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    return image.pixels.size() == 4 * words;
}

bool fitTruecolour(const assets::Image& image, int width, int height, uint32_t* out) {
    // Cleared first, so a refused or smaller picture leaves black rather than stale pixels.
    std::fill(out, out + static_cast<size_t>(width) * height, 0u);
    if (!isTruecolour(image)) return false;
    const int columns = std::min(width, image.width);
    const int rows = std::min(height, image.height);
    const uint8_t* source = image.pixels.data();
    for (int y = 0; y < rows; ++y) {
        std::memcpy(out + static_cast<size_t>(y) * width,
                    source + static_cast<size_t>(y) * image.width * 4, columns * 4);
    }
    // A 640 x 480 picture still fills the 320 x 240 frame from its top-left corner, yet this
    // returns false so the caller reports it.
    return image.width == width && image.height == height;
}

const uint8_t* bytePlane(const assets::Image& image, int width, int height) {
    if (image.width != width || image.height != height) return nullptr;
    if (image.pixels.size() != static_cast<size_t>(width) * height) return nullptr;
    return image.pixels.data();
}

void reportPictureForm(const assets::Image& image, const char* file, const char* wanted,
                       const char* instead) {
    if (image.pixels.empty()) return;
    // Negative sizes count as 0, so a bad header cannot make the area wrap.
    const size_t area = static_cast<size_t>(std::max(image.width, 0)) * std::max(image.height, 0);
    const char* kind = isTruecolour(image)           ? "truecolour"
                       : image.pixels.size() == area ? "8-bit"
                                                     : "malformed";
    std::fprintf(stderr, "%s: %d x %d %s, not %s; %s\n", file, image.width, image.height, kind,
                 wanted, instead);
}

}  // namespace scenes
