#pragma once
#include "Control.h"

namespace forms {

// A frame: a captioned outline that holds other controls. A control put into a frame is placed
// relative to the frame's top-left corner and moves and hides with it.
class Frame : public Control {
public:
    Frame();
    QString Caption() const { return caption_; }
    void setCaption(const QString& c);
    // Puts a control into this frame at its design position.
    void add(Control& c);

private:
    QString caption_;
};

} // namespace forms
