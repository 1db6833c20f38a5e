#pragma once
// The pictures loaded at start-up and kept for the whole run; scenes read them by file.
#include "assets/image.h"

namespace driver {

enum class Picture {
    K1,        // "k1.png"
    K2,        // "k2.png"
    Otvorene,  // "otvorene.png"
    Konec,     // "konec.png"
    Pozadie1,  // "pozadie1.png"
    Ksicht,    // "ksicht.png"
    Fleer1,    // "fleer1.png"
    Fleer2,    // "fleer2.png"
    Whot,      // "whot.png"
    Mapa0,     // "mapa0.png" ... "mapa4.png"
    Mapa1,
    Mapa2,
    Mapa3,
    Mapa4,
    Mask,      // "mask.png"
    Greets2,   // "greets2.png"
    Txtra2,    // "txtra2.png"
    Count
};

assets::Image& picture(Picture which);
const char* pictureFile(Picture which);

// "load.png", shown by the loading screen.
extern assets::Image loadingImage;

}  // namespace driver
