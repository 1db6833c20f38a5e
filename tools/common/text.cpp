/*
 * Renders and measures UTF-8 text through FreeType: openFont builds a shared FontFace and the
 * metrics in pixels, and measureText and drawText walk the string codepoint by codepoint, adding
 * kerning and glyph advances. The horizontal stretch is a FreeType transform set before glyphs
 * load, so measureText resets it once and drawText sets it for every glyph. Glyphs load into the
 * face's single glyph slot, whose contents last only until the next load. wrapText and drawLines
 * measure each candidate line with measureText.
 */
#include "common/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gen {

// Owns the FreeType library and face; the face is freed before the library it belongs to. Copies
// of a Font share one FontFace through the shared_ptr.
struct FontFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FontFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// Decodes one UTF-8 sequence at text[i], advancing i; malformed bytes give U+FFFD.
uint32_t nextCodepoint(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b0 = byte(i++);
    if (b0 < 0x80) return b0;
    // The lead byte sets how many continuation bytes follow; a stray continuation byte (0x80 to
    // 0xBF) has no meaning as a lead.
    int extra = b0 >= 0xF0 ? 3 : (b0 >= 0xE0 ? 2 : (b0 >= 0xC0 ? 1 : -1));
    if (extra < 0) return 0xFFFD;
    // Keeps the lead byte's payload bits. For example, "é" is C3 A9: 0xC3 & 0x1F = 3, then (3 <<
    // 6) | 0x29 = 0xE9.
    uint32_t cp = b0 & (0x3F >> extra);
    for (; extra > 0; --extra) {
        // A truncated sequence or a byte that is not 10xxxxxx ends decoding here; i stays on that
        // byte, so it is read next as a new lead.
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

// 26.6 fixed point (FreeType's unit) to pixels.
float fromF26(FT_Pos v) {
    return static_cast<float>(v) / 64.0f;
}

void setTransform(const Font& font, float subpixelX) {
    FT_Matrix matrix;
    // 16.16 matrix stretching x only: an xScale of 0.8 gives 52429. The delta is in 26.6, so a
    // fraction of 0.5 gives 32.
    matrix.xx = static_cast<FT_Fixed>(std::lround(font.xScale * 65536.0f));
    matrix.xy = 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    FT_Vector delta;
    delta.x = static_cast<FT_Pos>(std::lround(subpixelX * 64.0f));
    delta.y = 0;
    FT_Set_Transform(font.face->face, &matrix, &delta);
}

}  // namespace

std::string fontFile(const std::string& name) {
    return "/usr/share/fonts/truetype/dejavu/" + name;
}

Font openFont(const std::string& path, float pixelSize, float xScale) {
    Font font;
    auto face = std::make_shared<FontFace>();
    if (FT_Init_FreeType(&face->library) != 0) {
        std::fprintf(stderr, "%s: FreeType could not be initialised\n", path.c_str());
        return font;
    }
    if (FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0) {
        std::fprintf(stderr, "%s: cannot open font (install fonts-dejavu-core)\n", path.c_str());
        return font;
    }
    // At 72 dpi a point is one pixel, so the 26.6 size is the pixel size; width 0 means the same
    // as the height.
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(pixelSize * 64.0f));
    if (FT_Set_Char_Size(face->face, 0, size, 72, 72) != 0) {
        std::fprintf(stderr, "%s: cannot set size %.1f\n", path.c_str(), pixelSize);
        return font;
    }
    // The face is attached only once every step has succeeded, so a failure returns a Font that is
    // not valid, and the FontFace is freed on return.
    font.face = face;
    font.pixelSize = pixelSize;
    font.xScale = xScale;
    const FT_Size_Metrics& m = face->face->size->metrics;
    font.ascent = fromF26(m.ascender);
    // FreeType's descender is negative below the baseline.
    font.descent = -fromF26(m.descender);
    font.lineHeight = fromF26(m.height);
    return font;
}

float measureText(const Font& font, const std::string& text) {
    if (!valid(font)) return 0;
    FT_Face face = font.face->face;
    // Offset 0 also clears any fraction left by drawText. Kerning is scaled by xScale by hand,
    // while the loaded glyph's advance comes out already stretched.
    setTransform(font, 0);
    float width = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < text.size();) {
        const FT_UInt glyph = FT_Get_Char_Index(face, nextCodepoint(text, i));
        // Glyph 0 is a missing character, and previous is 0 at the start: neither is kerned.
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern);
            width += fromF26(kern.x) * font.xScale;
        }
        // Unhinted advances stay fractional, so widths match drawText's subpixel placement; a
        // glyph that fails to load adds nothing.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) == 0) {
            width += fromF26(face->glyph->advance.x);
        }
        previous = glyph;
    }
    return width;
}

std::vector<std::string> wrapText(const Font& font, const std::string& text, float maxWidth) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Using <= makes text ending in '\n' give a trailing empty line, and empty text give one empty
    // line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        size_t p = 0;
        bool any = false;
        while (p < paragraph.size()) {
            size_t q = paragraph.find(' ', p);
            if (q == std::string::npos) q = paragraph.size();
            const std::string word = paragraph.substr(p, q - p);
            // Skips the space; runs of spaces give empty words, which are dropped.
            p = q + 1;
            if (word.empty()) continue;
            const std::string candidate = line.empty() ? word : line + " " + word;
            // Only a non-empty line is broken, so a word wider than maxWidth still gets a line to
            // itself.
            if (!line.empty() && measureText(font, candidate) > maxWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            any = true;
        }
        // A paragraph of spaces only adds no line; an empty one (from "\n\n") adds a blank line.
        if (any || paragraph.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

float drawText(GreyImage& mask, const Font& font, const std::string& text, float x,
               float baseline) {
    if (!valid(font)) return 0;
    FT_Face face = font.face->face;
    float penX = x;
    FT_UInt previous = 0;
    for (size_t i = 0; i < text.size();) {
        const FT_UInt glyph = FT_Get_Char_Index(face, nextCodepoint(text, i));
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern);
            penX += fromF26(kern.x) * font.xScale;
        }
        // Set before loading, so a glyph that fails still takes part in the next kerning pair.
        previous = glyph;
        // The pen's fraction goes into the glyph transform, so spacing stays exact rather
        // than snapping every glyph to whole pixels.
        const float whole = std::floor(penX);
        setTransform(font, penX - whole);
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING) != 0) continue;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int originX = static_cast<int>(whole) + slot->bitmap_left;
        // bitmap_top is the height of the bitmap's top row above the baseline.
        const int originY = static_cast<int>(std::lround(baseline)) - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int y = originY + static_cast<int>(row);
            if (y < 0 || y >= mask.height) continue;
            // The row is cast so that the product with the signed pitch stays signed.
            const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                const int px = originX + static_cast<int>(col);
                if (px < 0 || px >= mask.width) continue;
                float& cell = at(mask, px, y);
                cell = std::max(cell, static_cast<float>(src[col]) / 255.0f);
            }
        }
        penX += fromF26(slot->advance.x);
    }
    return penX - x;
}

float drawLines(GreyImage& mask, const Font& font, const std::vector<std::string>& lines,
                float left, float width, float firstBaseline, Align align, float lineSpacing) {
    float baseline = firstBaseline;
    for (const std::string& line : lines) {
        const float w = measureText(font, line);
        float x = left;
        if (align == Align::Centre) x = left + (width - w) * 0.5f;
        if (align == Align::Right) x = left + width - w;
        drawText(mask, font, line, x, baseline);
        // Every line advances the baseline, including empty ones.
        baseline += font.lineHeight * lineSpacing;
    }
    return baseline;
}

}  // namespace gen
