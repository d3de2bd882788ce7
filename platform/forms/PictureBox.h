#pragma once
#include "Control.h"

#include <QImage>

namespace forms {

// A picture box: a Picture, and a persistent drawing surface (Image) that starts as the
// Picture on the background colour. Scale mode pixels or twips for the drawing methods.
// A picture that covers the surface exactly is shared with it, not copied: the surface copies
// itself at the first drawing into it (QImage's copy on write), so a box that only shows a
// picture holds it once and a clear costs nothing.
class PictureBox : public Control {
public:
    enum { ScaleTwips = 1, ScalePixels = 3 };
    PictureBox();

    // The client area in pixels; the persistent image has this size.
    void setClientSize(int widthPx, int heightPx);
    int ClientWidth() const { return image_.width(); }
    int ClientHeight() const { return image_.height(); }

    const QImage& Picture() const { return picture_; }
    // Replaces the picture; the drawing surface shows it again (what was drawn is gone).
    void setPicture(const QImage& pic);
    // The persistent drawing surface; call Refresh() after drawing into it.
    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }

    void Cls();
    void Refresh();
    // Puts the surface on screen at the next paint, with whatever is drawn by then: for a loop
    // that draws faster than the screen shows pictures and refreshes only when one is due.
    void Invalidate();
    // Paints only the part of the surface that changed (pixels): a drawing that changes a small
    // block refreshes that block.
    void Refresh(const QRect& changed);
    // What Cls would make the surface, when that is exactly the Picture (same size, nothing of
    // the background showing); null otherwise. Lets a drawing start from the cleared state
    // without clearing.
    const QImage* ClearedImage() const;

    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool a);
    bool AutoRedraw() const { return autoRedraw_; }
    void setAutoRedraw(bool a) { autoRedraw_ = a; }
    int ScaleMode() const { return scaleMode_; }
    void setScaleMode(int m) { scaleMode_ = m; }
    double ScaleWidth() const;
    double ScaleHeight() const;
    QRgb BackColor() const { return backColor_; }
    void setBackColor(QRgb c);
    void setBorder(bool b);

    // Drawing in scale units.
    void PaintPicture(const QImage& pic, double x, double y, double w = -1, double h = -1);
    void Line(double x1, double y1, double x2, double y2, QRgb color, bool box = false);
    double CurrentX = 0, CurrentY = 0;
    QFont Font;
    QRgb ForeColor = qRgb(0, 0, 0);
    void Print(const QString& text);

private:
    double toPx(double v) const { return scaleMode_ == ScaleTwips ? v / 15.0 : v; }
    void rebuild();

    QImage picture_;
    QImage image_;
    QRgb backColor_ = qRgb(255, 255, 255);
    bool autoSize_ = false;
    bool autoRedraw_ = true;
    bool border_ = false;
    int scaleMode_ = ScaleTwips;
};

} // namespace forms
