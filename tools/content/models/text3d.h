#pragma once
// Solid 3D lettering: glyph outlines from a DejaVu font through FreeType, flattened into
// polygons, holes joined to their outer contour, capped front and back and walled round.
#include <string>
#include <vector>

#include "content/models/model.h"
#include "content/models/shapes.h"

namespace gen::models {

// The outlines of a line of text, one polygon per contour, in units where the font's cap
// height is about `height`; the baseline is y = 0 and the text starts at x = 0. Outer
// contours run counter-clockwise, holes clockwise. Empty when the font cannot be read.
struct TextOutline {
    std::vector<std::vector<P2>> contours;
    double width = 0;  // advance of the whole line
};
TextOutline outlineText(const std::string& fontPath, const std::string& text, double height);

// The text as a solid, its front facing right x up, centred on `centre` (the middle of the
// line's width and of its cap height), `depth` deep behind the front. Front and back take the
// material `face`, the walls `side`.
void addText(MeshBuilder& mesh, const TextOutline& outline, double height, V3 centre, V3 right,
             V3 up, double depth, int face, int side);

}  // namespace gen::models
