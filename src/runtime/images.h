#pragma once
// The pictures loaded at start-up and kept for the whole run; scenes read them by file.
#include <cstdint>

#include "assets/image.h"

namespace runtime {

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
    Mask,     // "mask.png"
    Greets2,  // "greets2.png"
    Txtra2,   // "txtra2.png"
    Count
};

// An empty record (no palette, no pixels, size 0) until loadPictures has read its file, and
// again after releasePictures; a file that failed to load leaves it empty.
assets::Image& picture(Picture which);
const char* pictureFile(Picture which);

// Loads the pictures in the show's order ("flare.png" between "mask.png" and "greets2.png");
// results are not checked: whoever reads a picture checks its size and kind.
void loadPictures();
// The plane of "flare.png" as the draw pass reads it (raster::kFlareSize square, one byte per
// pixel), or nullptr while the record is not such a plane (not loaded yet, released, or a
// picture of another form): no flares are drawn then.
const uint8_t* flarePlane();
// Release the records and leave them empty: the seventeen pictures, and the flare's.
void releasePictures();
void releaseFlarePicture();

}  // namespace runtime
