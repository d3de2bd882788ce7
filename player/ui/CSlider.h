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
    // Clamped to 0.0 .. 1.0, then repainted, unless the knob would land on the pixel where it
    // was last drawn (the playback thread sets the position about every millisecond).
    void setPos(double position);
    double getPos() const { return position_; }
    int isDisabled() const { return disabled_; }
    // True when a press moved the knob; x, y in window client coordinates.
    bool onMouse(int x, int y, int event);

private:
    enum { Left = 0, Right = 1, Middle = 2, Knob = 3 };
    CBitmap* bitmaps_[4] = {nullptr, nullptr, nullptr, nullptr};
    int knobX(double position) const;
    double position_ = 0.0;
    int disabled_ = 0;
    // Where the last paint put the slider and its knob; drawn_ false until painted whole.
    bool drawn_ = false;
    int drawnX_ = 0, drawnY_ = 0, drawnWidth_ = 0, drawnKnob_ = 0;
};
