// The loading screen and its progress blocks.
#include "show/loading.h"

#include <vector>

#include "base/frame.h"
#include "runtime/images.h"
#include "runtime/sceneloop.h"

namespace show {

assets::Image loadingImage{};
// Shared with loadEverything, which resets it to kFirstProgressRow after redrawing the picture.
int32_t progressRow = kFirstProgressRow;

namespace {

// The block is the 9 x 9 square at plane rows 1 to 9, columns 309 to 317. A step of 14 leaves 5
// blank rows between blocks.
constexpr int kBlockSize = 9;
constexpr int kBlockColumn = 309;
constexpr int kBlockSourceRow = 1;
constexpr int kBlockStep = 14;

// These exact sizes let copyRows and drawProgressBlock index the vectors by frame width and
// height. A 256-entry palette covers every 8-bit index.
bool usableLoadingImage(const assets::Image& image) {
    return image.width == base::kFrameWidth && image.height == base::kFrameHeight &&
           image.bitsPerPixel == 8 && image.palette.size() == 256 &&
           image.pixels.size() == static_cast<size_t>(base::kFramePixels);
}

// A night-blue screen with the marker, a lit square in a darker frame, in the corner the
// blocks are cut from.
assets::Image makeBuiltInPicture() {
    // Palette entry 0 fills the whole screen, 1 draws the marker's frame and 2 its inside. Every
    // other entry stays 0.
    assets::Image image{};
    image.width = base::kFrameWidth;
    image.height = base::kFrameHeight;
    image.bitsPerPixel = 8;
    image.palette.assign(256, 0);
    image.palette[0] = 0x000A0D14;
    image.palette[1] = 0x003A4C66;
    image.palette[2] = 0x00A8C8F0;
    image.pixels.assign(base::kFramePixels, 0);
    for (int y = 0; y < kBlockSize; ++y) {
        for (int x = 0; x < kBlockSize; ++x) {
            const bool edge = y == 0 || x == 0 || y == kBlockSize - 1 || x == kBlockSize - 1;
            image.pixels[(kBlockSourceRow + y) * base::kFrameWidth + kBlockColumn + x] =
                edge ? 1 : 2;
        }
    }
    return image;
}

// Source rows advance by image.width and target rows by the frame width.
void copyRows(uint32_t* frame, const assets::Image& image, int width, int height) {
    const uint8_t* plane = image.pixels.data();
    const uint32_t* palette = image.palette.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = plane + y * image.width;
        uint32_t* target = frame + y * base::kFrameWidth;
        for (int x = 0; x < width; ++x) target[x] = palette[source[x]];
    }
}

}  // namespace

const assets::Image& loadingPicture() {
    static const assets::Image builtIn = makeBuiltInPicture();
    return usableLoadingImage(loadingImage) ? loadingImage : builtIn;
}

void showLoadingPicture() {
    const assets::Image& image = loadingPicture();
    // Clipped to the frame, so a picture of another size cannot write past the frame's rows.
    copyRows(runtime::lockFrame(), image,
             image.width < base::kFrameWidth ? image.width : base::kFrameWidth,
             image.height < base::kFrameHeight ? image.height : base::kFrameHeight);
    runtime::unlockFrame();
    runtime::presentFrame();
}

void redrawLoadingPicture() {
    // Leaves the frame locked. loadEverything follows it with progressBlock, which unlocks and
    // presents.
    copyRows(runtime::lockFrame(), loadingPicture(), base::kFrameWidth, base::kFrameHeight);
}

void drawProgressBlock(const uint8_t* plane, const uint32_t* palette) {
    uint32_t* frame = runtime::lockFrame();
    const int32_t row = progressRow;
    // The row advances before the bounds check, so a skipped block still moves the next one down:
    // 15 becomes 29.
    progressRow = row + kBlockStep;
    // Only seven blocks are ever drawn, the lowest at row 85; a block that would leave the
    // frame is not drawn at all.
    if (row < 0 || row > base::kFrameHeight - kBlockSize) return;
    const uint8_t* source = plane + kBlockSourceRow * base::kFrameWidth + kBlockColumn;
    uint32_t* target = frame + row * base::kFrameWidth + kBlockColumn;
    for (int y = 0; y < kBlockSize; ++y, source += base::kFrameWidth, target += base::kFrameWidth) {
        for (int x = 0; x < kBlockSize; ++x) target[x] = palette[source[x]];
    }
}

void progressBlock() {
    const assets::Image& image = loadingPicture();
    drawProgressBlock(image.pixels.data(), image.palette.data());
    runtime::unlockFrame();
    runtime::presentFrame();
}

}  // namespace show
