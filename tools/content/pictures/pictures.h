#pragma once
// The show's pictures, each made by one function in float form; pictures.cpp quantises and
// writes them. Every picture is a pure function of the code: no input files besides the
// DejaVu fonts, no randomness beyond fixed seeds.
#include <string>
#include <vector>

#include "common/colour.h"
#include "common/quantise.h"

namespace gen::pictures {

// The colours the whole show is painted from: night blues and violets, dusk rose and amber,
// with cool teal light for the cave and the water. Shared so the pictures read as one journey.
namespace look {
inline const Rgb kNight = hex(0x07081a);
inline const Rgb kIndigo = hex(0x1a1a45);
inline const Rgb kViolet = hex(0x3c2a68);
inline const Rgb kPlum = hex(0x6b2f6c);
inline const Rgb kRose = hex(0xc24f69);
inline const Rgb kEmber = hex(0xe9783c);
inline const Rgb kAmber = hex(0xf6aa48);
inline const Rgb kGold = hex(0xffd98c);
inline const Rgb kCream = hex(0xfff2dc);
inline const Rgb kTeal = hex(0x24a7ad);
inline const Rgb kIce = hex(0xa6ecf5);
}  // namespace look

// Makes and writes one picture of the show by its file name (e.g. "mask.png") into dir;
// false, with a message, for a name that is not one of them or a file that cannot be written.
// writePictures (content/content.h) writes them all.
bool writePicture(const std::string& dir, const std::string& name);

// The valley under the sky, shared by the dusk backdrop and the closing picture: `dawn` 0 is
// dusk, 1 is sunrise.
ColourImage paintValley(int width, int height, float dawn);

PaletteImage makeLoadingScreen();       // load.png
ColourImage makeFace();                 // ksicht.png
ColourImage makeDuskBackdrop();         // pozadie1.png
ColourImage makeWarmSprite();           // fleer1.png
ColourImage makeCoolSprite();           // fleer2.png
ColourImage makeCaveLight();            // whot.png (stored turned, as the show reads it)
GreyImage makeContourMap(int which);    // mapa0.png .. mapa4.png, levels 0..250
std::vector<uint8_t> makeRevealMask();  // mask.png, levels 0..6
GreyImage makeFlare();                  // flare.png
PaletteImage makeGreetings();           // greets2.png
GreyImage makeWaveHeights();            // txtra2.png
// k1.png (0), k2.png (1), otvorene.png (2): the doors of the last room opening.
PaletteImage makeOpeningFrame(int frame);
ColourImage makeClosingPicture();  // konec.png

}  // namespace gen::pictures
