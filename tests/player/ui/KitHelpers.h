#pragma once

#include "player/ui/CBitmap.h"
#include "player/ui/CCanvas.h"
#include "player/ui/CColor.h"

#include <QImage>

// A bitmap of one colour.
inline CBitmap* solidBitmap(int w, int h, const CColor& c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c.rgb32());
    return CBitmap::create(img);
}

// The pixel as a colour word of the kit (red in the low byte).
inline uint32_t pixelAt(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return CColor(qRed(p), qGreen(p), qBlue(p)).value();
}

// A window-less canvas of the given size, cleared to one colour.
inline void clearCanvas(CCanvas& canvas, int w, int h, const CColor& c)
{
    canvas.setClientSize(w, h);
    canvas.setClipRect(CRect{-1, -1, -1, -1});
    canvas.setForeColor(c);
    canvas.setBackColor(c);
    canvas.drawRect(CRect{0, 0, w, h});
}
