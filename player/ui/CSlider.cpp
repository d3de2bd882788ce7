/*
 * Draws a slider from four bitmaps it owns: left end, right end, a stretched middle and a knob. It
 * maps a position from 0 to 1 onto the knob's pixel offset. setPos and mouse presses clamp the
 * position and then repaint. paint records where it drew, so that setPos can skip a repaint that
 * would put the knob on the same pixel. Nothing is drawn until all four bitmaps are set.
 */
#include "player/ui/CSlider.h"

#include "player/ui/CBitmap.h"
#include "player/ui/COwnedBitmaps.h"

#include <cmath>

namespace {

// Not a number counts as the start, so no position ever reaches an integer conversion
// undefined.
double clampPosition(double p)
{
    if (std::isnan(p) || p < 0.0)
        return 0.0;
    return p > 1.0 ? 1.0 : p;
}

} // namespace

CSlider::CSlider(CCanvas* canvas) : CWidget(canvas) {}

CSlider::~CSlider() { destroyOwnedBitmaps(bitmaps_, 4); }

void CSlider::setBitmaps(CBitmap* left, CBitmap* right, CBitmap* middle, CBitmap* knob)
{
    CBitmap* fresh[4] = {left, right, middle, knob};
    replaceOwnedBitmaps(bitmaps_, fresh, 4);
    drawn_ = false;
}

int CSlider::knobX(double position) const
{
    int kw = 0, kh = 0;
    if (bitmaps_[Knob])
        bitmaps_[Knob]->getSize(kw, kh);
    // The knob moves over the width minus its own width: width 200, knob 20 and position 0.5 give
    // x 90.
    const double x = std::trunc((static_cast<double>(width_) - kw) * position);
    return std::isfinite(x) ? static_cast<int>(x) : 0;
}

void CSlider::setDisabled(int flag) { disabled_ = flag; }

void CSlider::setPos(double position)
{
    position_ = clampPosition(position);
    // It also repaints when the widget moved or changed width since the last paint, even if the
    // knob offset is unchanged.
    if (drawn_ && drawnX_ == absX_ && drawnY_ == absY_ && drawnWidth_ == width_ && drawnKnob_ == knobX(position_))
        return;
    paint();
}

bool CSlider::onMouse(int x, int y, int event)
{
    if (disabled_ == 1)
        return false;
    if (event != 1 || !hitTest(x, y))
        return false;
    int kw = 0, kh = 0;
    if (bitmaps_[Knob])
        bitmaps_[Knob]->getSize(kw, kh);
    // A press centres the knob on x: with absX 10, knob 20 and width 200, x 110 gives (110 - 10 -
    // 10) / 180 = 0.5.
    const double travel = static_cast<double>(width_) - kw;
    // A slider no wider than its knob has nowhere to move it.
    if (travel > 0.0)
        position_ = clampPosition((static_cast<double>(x) - kw / 2 - absX_) / travel);
    else
        position_ = 0.0;
    paint();
    return true;
}

void CSlider::paint()
{
    for (CBitmap* b : bitmaps_) {
        if (!b)
            return;
    }
    int lw, lh, rw, rh, mw, mh, kw, kh;
    bitmaps_[Left]->getSize(lw, lh);
    bitmaps_[Right]->getSize(rw, rh);
    bitmaps_[Middle]->getSize(mw, mh);
    bitmaps_[Knob]->getSize(kw, kh);
    drawBitmap(CRect{0, 0, lw, lh}, bitmaps_[Left]);
    drawBitmap(CRect{width_ - rw, 0, rw, rh}, bitmaps_[Right]);
    drawBitmap(CRect{lw, 0, width_ - lw - rw, rh}, bitmaps_[Middle]);
    const int knob = knobX(position_);
    drawBitmap(CRect{knob, 0, kw, kh}, bitmaps_[Knob]);
    drawn_ = true;
    drawnX_ = absX_;
    drawnY_ = absY_;
    drawnWidth_ = width_;
    drawnKnob_ = knob;
}
