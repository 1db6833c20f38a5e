// The public pixel routines: the whole extents of the frame, window, block or span, handed to
// the form of each routine that base::chooseForm picks.
#include "effects/pixels.h"

#include "base/frame.h"
#include "effects/pixel_variants.h"

namespace effects {

namespace {

void subtractBytes(uint8_t* bytes, uint32_t amount, size_t count) {
    static const auto form =
        base::chooseForm(scalar::subtractBytes, LOCKSTEP_SSE2_FORM(sse2::subtractBytes), nullptr);
    form(bytes, amount, count);
}

}  // namespace

void blendFrames(const uint32_t* first, const uint32_t* second, uint32_t* output, uint32_t weight) {
    static const auto form =
        base::chooseForm(scalar::blendFrames, LOCKSTEP_SSE2_FORM(sse2::blendFrames), nullptr);
    form(first, second, output, weight, base::kFramePixels);
}

void fadeToColour(const uint32_t* source, uint32_t colour, uint32_t* output, uint32_t weight) {
    static const auto form =
        base::chooseForm(scalar::fadeToColour, LOCKSTEP_SSE2_FORM(sse2::fadeToColour), nullptr);
    form(source, colour, output, weight, base::kFramePixels);
}

void darkenWindow(uint8_t* plane, uint32_t amount) {
    for (int row = 0; row < kWindowRows; ++row)
        subtractBytes(plane + row * kPlaneRowBytes, amount, kWindowRowBytes);
}

void darkenBlock(uint8_t* block, uint32_t amount, size_t bytes) {
    subtractBytes(block, amount, bytes);
}

void dimSpan(uint32_t* pixels, uint32_t count) {
    // Only the low byte counts; the callers keep it within 1..255, and 0 dims nothing.
    static const auto form =
        base::chooseForm(scalar::dimPixels, LOCKSTEP_SSE2_FORM(sse2::dimPixels), nullptr);
    form(pixels, count & 0xFF);
}

}  // namespace effects
