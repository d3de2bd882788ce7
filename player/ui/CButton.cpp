/*
 * Keeps a button's state from mouse events and paints the bitmap for that state, falling back to
 * the normal bitmap when a state has none. The button owns its four bitmaps and replaces and
 * destroys them through the owned-bitmap helpers.
 */
#include "player/ui/CButton.h"

#include "player/ui/CBitmap.h"
#include "player/ui/COwnedBitmaps.h"

CButton::CButton(CCanvas* canvas) : CWidget(canvas) {}

CButton::~CButton() { destroyOwnedBitmaps(bitmaps_, 4); }

void CButton::setBitmaps(CBitmap* normal, CBitmap* pressed, CBitmap* hover, CBitmap* disabled)
{
    CBitmap* fresh[4] = {normal, pressed, hover, disabled};
    replaceOwnedBitmaps(bitmaps_, fresh, 4);
    // Without a normal bitmap the size stays as it was.
    if (normal)
        normal->getSize(width_, height_);
}

void CButton::setState(int state) { state_ = state; }

void CButton::setMode(int mode)
{
    mode_ = mode;
    // Switching to push mode drops any latched pressed or hover state.
    if (mode == Push)
        state_ = Normal;
}

bool CButton::onMouse(int x, int y, int event)
{
    if (state_ == Disabled)
        return false;
    if (hitTest(x, y)) {
        if (event == Press) {
            state_ = Pressed;
            paint();
            return true;
        }
        if (event == Release) {
            // On a release over the button, a push button returns to hover and a latching one
            // stays pressed.
            state_ = mode_ == Push ? Hover : Pressed;
            paint();
            return false;
        }
        if (event == Move && state_ == Normal) {
            state_ = Hover;
            paint();
        }
        return false;
    }
    // Leaving the button clears hover, and a push button's press; a latching button stays pressed.
    if (state_ == Hover || (state_ == Pressed && mode_ == Push)) {
        state_ = Normal;
        paint();
    }
    return false;
}

void CButton::paint()
{
    CBitmap* bitmap = state_ >= 0 && state_ < 4 ? bitmaps_[state_] : nullptr;
    if (!bitmap)
        bitmap = bitmaps_[Normal];
    if (!bitmap)
        return;
    drawBitmap(CRect{0, 0, width_, height_}, bitmap);
}
