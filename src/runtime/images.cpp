// The global pictures: one record per file, loaded once, read by the scenes for the whole run.
#include "runtime/images.h"

#include <array>
#include <cstddef>

#include "raster/flare.h"

namespace runtime {

namespace {

constexpr size_t kPictureCount = static_cast<size_t>(Picture::Count);

constexpr std::array<const char*, kPictureCount> kFiles{
    "k1.png",     "k2.png",     "otvorene.png", "konec.png",   "pozadie1.png", "ksicht.png",
    "fleer1.png", "fleer2.png", "whot.png",     "mapa0.png",   "mapa1.png",    "mapa2.png",
    "mapa3.png",  "mapa4.png",  "mask.png",     "greets2.png", "txtra2.png",
};

std::array<assets::Image, kPictureCount> pictures{};
assets::Image flareImage{};

void load(assets::Image& image, const char* file) {
    assets::clearImage(image);
    assets::loadImage(image, file);
}

}  // namespace

assets::Image& picture(Picture which) {
    return pictures[static_cast<size_t>(which)];
}

const char* pictureFile(Picture which) {
    return kFiles[static_cast<size_t>(which)];
}

void loadPictures() {
    for (size_t i = 0; i < kPictureCount; ++i) {
        load(pictures[i], kFiles[i]);
        if (static_cast<Picture>(i) == Picture::Mask) load(flareImage, "flare.png");
    }
}

const uint8_t* flarePlane() {
    using raster::kFlareSize;
    // One byte per pixel: a true-colour file also reports 8 bits, but holds four bytes each.
    const bool usable = flareImage.width == kFlareSize && flareImage.height == kFlareSize &&
                        flareImage.bitsPerPixel == 8 &&
                        flareImage.pixels.size() == static_cast<size_t>(kFlareSize * kFlareSize);
    return usable ? flareImage.pixels.data() : nullptr;
}

void releasePictures() {
    for (assets::Image& image : pictures) {
        assets::freeImage(image);
        assets::clearImage(image);
    }
}

void releaseFlarePicture() {
    assets::freeImage(flareImage);
    assets::clearImage(flareImage);
}

}  // namespace runtime
