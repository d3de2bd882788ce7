#pragma once

#include "player/ui/CWidget.h"

// A skinned horizontal position slider: two ends, a stretched middle and a knob.
class CSlider : public CWidget {
public:
    explicit CSlider(CCanvas* canvas);
    ~CSlider() override;
    void paint() override;

    // Takes ownership; the widget size is not changed.
    void setBitmaps(CBitmap* left, CBitmap* right, CBitmap* middle, CBitmap* knob);
    void setDisabled(int flag);
    void setPos(double position);   // clamped to 0.0 .. 1.0, then repainted
    double getPos() const { return position_; }
    int isDisabled() const { return disabled_; }
    // True when a press moved the knob; x, y in window client coordinates.
    bool onMouse(int x, int y, int event);

private:
    enum { Left = 0, Right = 1, Middle = 2, Knob = 3 };
    CBitmap* bitmaps_[4] = {nullptr, nullptr, nullptr, nullptr};
    double position_ = 0.0;
    int disabled_ = 0;
};
