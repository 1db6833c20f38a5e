// Writes every picture the program loads: the loading screen, the 2D scenes' pictures,
// sprites and maps, the flare, and the pictures that replace textures of the 3D scenes.
#include <cstdio>
#include <string>

#include "common/files.h"
#include "common/png.h"
#include "content/content.h"
#include "content/pictures/pictures.h"

namespace gen {

namespace {

// True-colour pictures are ordered-dithered down to 8 bits per channel, so slow gradients
// (the sky, the smoke behind the face) show no bands.
bool writeColour(const std::string& dir, const char* name, const ColourImage& image) {
    return writePngRgb(joinPath(dir, name), image.width, image.height, toRgb8(image, true));
}

bool writeGrey(const std::string& dir, const char* name, const GreyImage& image, bool dither) {
    return writePngGrey(joinPath(dir, name), image.width, image.height, toGrey8(image, dither));
}

bool writeIndexed(const std::string& dir, const char* name, const PaletteImage& image) {
    return writePngPalette(joinPath(dir, name), image.width, image.height, image.indices,
                           image.palette);
}

// Every picture, in the order the program loads them.
const char* const kPictureNames[] = {
    "load.png",  "ksicht.png", "pozadie1.png", "fleer1.png",  "fleer2.png",
    "whot.png",  "mapa0.png",  "mapa1.png",    "mapa2.png",   "mapa3.png",
    "mapa4.png", "mask.png",   "flare.png",    "greets2.png", "txtra2.png",
    "k1.png",    "k2.png",     "otvorene.png", "konec.png",
};

// Makes and writes the named picture; false for an unknown name.
bool writeNamed(const std::string& dir, const std::string& name) {
    using namespace pictures;
    const char* n = name.c_str();
    if (name == "load.png") return writeIndexed(dir, n, makeLoadingScreen());
    if (name == "ksicht.png") return writeColour(dir, n, makeFace());
    if (name == "pozadie1.png") return writeColour(dir, n, makeDuskBackdrop());
    if (name == "fleer1.png") return writeColour(dir, n, makeWarmSprite());
    if (name == "fleer2.png") return writeColour(dir, n, makeCoolSprite());
    if (name == "whot.png") return writeColour(dir, n, makeCaveLight());
    if (name.size() == 9 && name.compare(0, 4, "mapa") == 0 && name[4] >= '0' && name[4] <= '4' &&
        name.compare(5, 4, ".png") == 0) {
        // Maps are not dithered: each grey level is a wave position, and noise in the levels
        // would break the wave fronts into speckle.
        return writeGrey(dir, n, makeContourMap(name[4] - '0'), false);
    }
    if (name == "mask.png") return writePngGrey(joinPath(dir, n), 320, 240, makeRevealMask());
    if (name == "flare.png") return writeGrey(dir, n, makeFlare(), false);
    if (name == "greets2.png") return writeIndexed(dir, n, makeGreetings());
    if (name == "txtra2.png") return writeGrey(dir, n, makeWaveHeights(), false);
    if (name == "k1.png") return writeIndexed(dir, n, makeOpeningFrame(0));
    if (name == "k2.png") return writeIndexed(dir, n, makeOpeningFrame(1));
    if (name == "otvorene.png") return writeIndexed(dir, n, makeOpeningFrame(2));
    if (name == "konec.png") return writeColour(dir, n, makeClosingPicture());
    std::fprintf(stderr, "lockstep-gen: no picture is called %s\n", n);
    return false;
}

}  // namespace

bool writePictures(const std::string& dir) {
    for (const char* name : kPictureNames) {
        if (!writeNamed(dir, name)) {
            std::fprintf(stderr, "lockstep-gen: the pictures could not all be written\n");
            return false;
        }
    }
    return true;
}

namespace pictures {
bool writePicture(const std::string& dir, const std::string& name) {
    return writeNamed(dir, name);
}
}  // namespace pictures

}  // namespace gen
