#pragma once
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

// The drawing of the pictures that the export window makes itself: the 16:9 pictures from the
// album's own files and the pictures framed on the style template.
namespace framepics {

// The 16:9 canvas is a fixed 1920 x 1080 pixels, the size every placement is made for.
constexpr int WideWidth = 1920, WideHeight = 1080;

// Where a W x H picture goes on the wide canvas: a ratio within 5 % of 16:9 (ends included)
// fills the width from the top-left corner; any other ratio covers 1920 x 1080, centred, with
// its long side cut equally at both ends.
QRectF widePlacement(int W, int H);
// The title picture covers the wide canvas in the proportion 1596 x 1000 (1920 x 1203, bottom cut).
QRectF wideTitlePlacement(int W, int H);

// Reads a picture file to be drawn into the rectangle that place() gives for its size. A
// picture larger than its rectangle is decoded and smoothed down to about that size (much
// cheaper for a photograph); the size it had in the file goes to original. Null when the file
// cannot be read.
QImage loadFor(const QString& path, QRectF (*place)(int W, int H), QSize* original = nullptr);

// Draws a picture into its place on a canvas, as a picture painter does, scaled to the rectangle.
void draw(QImage& canvas, const QImage& picture, const QRectF& place);

// The picture's place inside the template frame, and the frame itself.
QRectF templatePlacement(int W, int H);
QRectF fullTemplate(int W, int H);
// On an 800 x 600 canvas: the template stretched over it, the picture at (80, 60) 640 x 480,
// then the white outlines round the picture and the nested squares round its top-left corner.
void drawTemplateFrame(QImage& canvas, const QImage& templ, const QImage& picture);

} // namespace framepics
