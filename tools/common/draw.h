#pragma once
// Small raster helpers for painting pictures and textures in float: shapes as anti-aliased
// coverage masks, blurs, compositing of masks with colours, gradients and relief shading.
#include <vector>

#include "common/colour.h"

namespace gen {

struct Point2 {
    float x, y;
};

// Coverage 0..1 of a disc of radius r at (cx, cy) for the pixel whose centre is (x, y):
// 1 inside r - feather / 2, 0 outside r + feather / 2, smooth in between.
float discCoverage(float x, float y, float cx, float cy, float r, float feather = 1.0f);

// Anti-aliased filled polygon (non-zero winding, 4 x 4 samples per pixel), combined into the
// mask with max(). Any vertex order; the polygon closes itself.
void fillPolygon(GreyImage& mask, const std::vector<Point2>& polygon, float value = 1.0f);

// Soft disc combined into the mask with max().
void fillDisc(GreyImage& mask, float cx, float cy, float r, float feather = 1.0f,
              float value = 1.0f);

// Gaussian-like blur of standard deviation about `sigma` pixels (three box passes per axis),
// edges clamped. Cost does not depend on sigma.
void blur(GreyImage& image, float sigma);
void blur(ColourImage& image, float sigma);

// dst = mix(dst, colour, mask * opacity) per pixel.
void paint(ColourImage& dst, const GreyImage& mask, Rgb colour, float opacity = 1.0f);
// dst = screen(dst, colour * mask * opacity): light that can only brighten.
void paintScreen(ColourImage& dst, const GreyImage& mask, Rgb colour, float opacity = 1.0f);
// dst += colour * mask * opacity, clamped.
void paintAdd(ColourImage& dst, const GreyImage& mask, Rgb colour, float opacity = 1.0f);

// Fills the image with a gradient along the line from (x0, y0) to (x1, y1).
void linearGradient(ColourImage& dst, const std::vector<GradientStop>& stops, float x0, float y0,
                    float x1, float y1);

// Lambert shading of a height field lit from direction (lx, ly, lz) (need not be unit;
// z points out of the picture, x right, y down); `depth` scales the heights. 0..1 per pixel.
GreyImage reliefLight(const GreyImage& height, float depth, float lx, float ly, float lz);

// The picture turned by 180 degrees.
ColourImage rotate180(const ColourImage& image);
GreyImage rotate180(const GreyImage& image);

// Linearly maps the image's values so its minimum becomes lo and its maximum hi.
void normalise(GreyImage& image, float lo = 0.0f, float hi = 1.0f);

}  // namespace gen
