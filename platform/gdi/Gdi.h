#pragma once
#include <QImage>
#include <QRect>
#include <QRgb>

// Raster operations with the pixel rules of the album program's original platform: rectangles
// cover x..x+w-1, lines leave out their end point, blends use exact integer arithmetic.
namespace gdi {

// Copies a w x h block of src at (sx, sy) to dst at (dx, dy), clipped to both images.
void bitBlt(QImage& dst, int dx, int dy, int w, int h, const QImage& src, int sx, int sy);

// Nearest-neighbour stretch of the source rectangle onto the destination rectangle, clipped.
void stretchBlt(QImage& dst, const QRect& to, const QImage& src, const QRect& from);

// stretchBlt combined with AND (raster operation SRCAND): each covered pixel becomes
// dst & src, so white source pixels keep the destination and dark ones darken it. A source
// with an alpha channel counts its transparent parts as white.
void andStretch(QImage& dst, const QRect& to, const QImage& src, const QRect& from);

// Fills, from (x, y), the 4-connected area of pixels that are not the border colour with the
// fill colour; a start pixel of the border colour fills nothing. Colours compare without alpha.
void floodFill(QImage& img, int x, int y, QRgb border, QRgb fill);

// Draws src scaled to (x, y, w, h) with real-valued placement, as a picture painter does:
// every destination pixel whose centre lies in the rectangle takes its nearest source pixel.
void paintPicture(QImage& dst, const QImage& src, double x, double y, double w, double h);

// Constant-alpha source-over: dst + (src - dst) * alpha / 255 per channel, truncated towards
// zero; the result is opaque. Clipped to both images; alpha is clamped to 0..255.
void alphaBlend(QImage& dst, int dx, int dy, int w, int h, const QImage& src, int sx, int sy, int alpha);

// The same blend over the whole of dst, starting from base instead of from dst's own pixels:
// dst = base + (src - base) * alpha / 255, in one pass, with no copy of base into dst first.
// src must cover dst from (0, 0); false (nothing drawn) when it does not or base and dst differ
// in size. dst may share base's pixels: it then gets storage of its own, uninitialised.
bool alphaBlendOnto(QImage& dst, const QImage& base, const QImage& src, int alpha);

// The row kernel the blends use. Every path gives the same pixels; the widest one the CPU
// has is chosen at start, and tests and benchmarks may narrow it (false: the CPU lacks it).
enum class BlendPath { Plain, Sse2, Avx2 };
BlendPath blendPath();
bool setBlendPath(BlendPath path);

// A line from (x1, y1) towards (x2, y2), end point left out.
void lineTo(QImage& img, int x1, int y1, int x2, int y2, QRgb color);

// The outline of the box whose opposite corners are (x1, y1) and (x2, y2), both corners drawn.
void box(QImage& img, int x1, int y1, int x2, int y2, QRgb color);

// Filled rectangle covering x..x+w-1, y..y+h-1.
void fillRect(QImage& img, int x, int y, int w, int h, QRgb color);

// Every image the raster functions work on is 32-bit RGB.
QImage toRaster(const QImage& img);

} // namespace gdi
