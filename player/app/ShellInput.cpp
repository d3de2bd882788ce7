/*
 * Turns mouse moves and periodic timer calls into throttled mouse events, gives a flag on every
 * eleventh call of infoDue, and enforces a minimum size on a sizing rectangle.
 */
#include "player/app/ShellInput.h"

#include <algorithm>

std::optional<MouseStepper::Event> MouseStepper::step(int x, int y, unsigned keyState)
{
    lastX_ = x;
    lastY_ = y;
    // A move with an unchanged key state is dropped until a timer call has added 100 since the
    // last event, but its position is still recorded.
    if (sinceMouse_ < 100 && keyState == lastKeyState_)
        return std::nullopt;
    // Kind is 1 while the left button is down, 2 when it was down at the last event and is up now,
    // and 0 otherwise.
    const int kind = (keyState & LeftButton) ? 1 : (lastKeyState_ & LeftButton) ? 2 : 0;
    lastKeyState_ = keyState;
    sinceMouse_ = 0;
    return Event{x, y, kind};
}

std::optional<MouseStepper::Event> MouseStepper::timer()
{
    // Capped: a window left alone for weeks must not wrap around.
    sinceMouse_ = std::min(sinceMouse_ + 100, 1 << 30);
    // Events start again from the fifth timer call after an event and repeat the last position.
    if (sinceMouse_ < 500)
        return std::nullopt;
    return Event{lastX_, lastY_, (lastKeyState_ & LeftButton) ? 1 : 0};
}

bool MouseStepper::infoDue()
{
    infoCounter_ += 100;
    // Ten calls reach 1000, so the eleventh call, at 1100, returns true and restarts the count.
    if (infoCounter_ > 1000) {
        infoCounter_ = 0;
        return true;
    }
    return false;
}

SizingRect limitSizing(SizingRect r, int edge)
{
    // A width under 350 becomes 349: edges 1, 4 and 7 move the left side, and any other edge moves
    // the right. A height under 150 likewise becomes 149.
    if (r.right - r.left < 350) {
        if (edge == 1 || edge == 4 || edge == 7)
            r.left = r.right - 349;
        else
            r.right = r.left + 349;
    }
    if (r.bottom - r.top < 150) {
        if (edge == 3 || edge == 4 || edge == 5)
            r.top = r.bottom - 149;
        else
            r.bottom = r.top + 149;
    }
    return r;
}
