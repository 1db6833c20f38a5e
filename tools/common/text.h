#pragma once
// Anti-aliased text through FreeType with the DejaVu fonts of the system
// (/usr/share/fonts/truetype/dejavu, Debian package fonts-dejavu-core). Text is rendered as
// coverage (0..1) into a GreyImage, which the caller then uses as a mask: fill it with a
// colour or gradient, blur it into a glow, offset it as a shadow.
#include <memory>
#include <string>
#include <vector>

#include "common/colour.h"

namespace gen {

// Where the DejaVu files live; fontFile("DejaVuSans-Bold.ttf") gives the full path.
std::string fontFile(const std::string& name);

struct FontFace;  // FreeType state, private to text.cpp

// A font file at one pixel size. `xScale` stretches or squeezes the glyphs horizontally (1 =
// as designed), for text that will be seen stretched on a texture.
struct Font {
    std::shared_ptr<FontFace> face;
    float pixelSize = 0;
    float xScale = 1;
    float ascent = 0, descent = 0, lineHeight = 0;  // pixels; descent is positive below
};

// Loads the font; on failure prints "<path>: <reason>" and returns a Font without a face.
Font openFont(const std::string& path, float pixelSize, float xScale = 1.0f);
inline bool valid(const Font& font) {
    return font.face != nullptr;
}

// Advance width of a UTF-8 string in pixels, kerning included.
float measureText(const Font& font, const std::string& text);

// Splits text at spaces into lines no wider than maxWidth (a single word wider than that gets
// a line of its own). Explicit '\n' starts a new line.
std::vector<std::string> wrapText(const Font& font, const std::string& text, float maxWidth);

// Renders the string with its baseline starting at (x, baseline), taking the maximum with the
// coverage already in `mask` (overlapping strings merge instead of adding up). Positions are
// subpixel. Returns the advance width.
float drawText(GreyImage& mask, const Font& font, const std::string& text, float x, float baseline);

enum class Align { Left, Centre, Right };
// Draws lines one below the other, the first baseline at `firstBaseline`, each aligned within
// [left, left + width]; `lineSpacing` multiplies the font's line height. Returns the baseline
// after the last line.
float drawLines(GreyImage& mask, const Font& font, const std::vector<std::string>& lines,
                float left, float width, float firstBaseline, Align align,
                float lineSpacing = 1.0f);

}  // namespace gen
