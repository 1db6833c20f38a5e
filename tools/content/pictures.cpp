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

}  // namespace

bool writePictures(const std::string& dir) {
    using namespace pictures;
    bool ok = writeIndexed(dir, "load.png", makeLoadingScreen());
    ok = ok && writeColour(dir, "ksicht.png", makeFace());
    ok = ok && writeColour(dir, "pozadie1.png", makeDuskBackdrop());
    ok = ok && writeColour(dir, "fleer1.png", makeWarmSprite());
    ok = ok && writeColour(dir, "fleer2.png", makeCoolSprite());
    ok = ok && writeColour(dir, "whot.png", makeCaveLight());
    for (int i = 0; ok && i < 5; ++i) {
        // Maps are not dithered: each grey level is a wave position, and noise in the levels
        // would break the wave fronts into speckle.
        const std::string name = "mapa" + std::to_string(i) + ".png";
        ok = writeGrey(dir, name.c_str(), makeContourMap(i), false);
    }
    ok = ok && writePngGrey(joinPath(dir, "mask.png"), 320, 240, makeRevealMask());
    ok = ok && writeGrey(dir, "flare.png", makeFlare(), false);
    ok = ok && writeIndexed(dir, "greets2.png", makeGreetings());
    ok = ok && writeGrey(dir, "txtra2.png", makeWaveHeights(), false);
    ok = ok && writeIndexed(dir, "k1.png", makeOpeningFrame(0));
    ok = ok && writeIndexed(dir, "k2.png", makeOpeningFrame(1));
    ok = ok && writeIndexed(dir, "otvorene.png", makeOpeningFrame(2));
    ok = ok && writeColour(dir, "konec.png", makeClosingPicture());
    if (!ok) std::fprintf(stderr, "lockstep-gen: the pictures could not all be written\n");
    return ok;
}

}  // namespace gen
