#pragma once

#include "player/ui/CWidget.h"

// A skinned push button with four state bitmaps, or a latching one that stays pressed
// until its owner releases it.
class CButton : public CWidget {
public:
    enum State { Normal = 0, Pressed = 1, Hover = 2, Disabled = 3 };
    enum Mode { Push = 0, Latching = 1 };
    enum Event { Move = 0, Press = 1, Release = 2 };

    explicit CButton(CCanvas* canvas);
    ~CButton() override;
    void paint() override;

    // Takes ownership of the four bitmaps and takes the normal one's size.
    void setBitmaps(CBitmap* normal, CBitmap* pressed, CBitmap* hover, CBitmap* disabled);
    void setState(int state);
    void setMode(int mode);
    int getState() const { return state_; }
    int getMode() const { return mode_; }
    // True only when the event pressed the button; x, y in window client coordinates.
    bool onMouse(int x, int y, int event);

private:
    CBitmap* bitmaps_[4] = {nullptr, nullptr, nullptr, nullptr};
    int state_ = Normal;
    int mode_ = Latching;
};
