#pragma once

#include <QRect>

#include <optional>

// The main window's mouse debounce and hold-repeat, as plain state. Key-state words use the
// bits of the window system's mouse messages: left button 0x1, right 0x2, shift 0x4, ctrl 0x8,
// middle 0x10. GUI thread only.
class MouseStepper {
public:
    enum : unsigned { LeftButton = 0x1, RightButton = 0x2, Shift = 0x4, Control = 0x8, MiddleButton = 0x10 };
    struct Event {
        int x, y, kind;   // kind 0 move, 1 press, 2 release
        bool operator==(const Event&) const = default;
    };

    // A mouse message: the event to deliver, or nothing when it repeats the last key state
    // within 100 ms. The position is remembered either way.
    std::optional<Event> step(int x, int y, unsigned keyState);
    // A position that repeats use (the middle button's).
    void remember(int x, int y) { lastX_ = x; lastY_ = y; }
    // The 100 ms timer: from 500 ms of stillness on, the last event again (a held left button
    // presses again).
    std::optional<Event> timer();
    // The movie information counter: true on every eleventh step.
    bool infoDue();

private:
    int lastX_ = 0, lastY_ = 0;
    unsigned lastKeyState_ = 0;
    int sinceMouse_ = 0;   // ms, in steps of 100
    int infoCounter_ = 0;  // ms, in steps of 100
};

// The sizing rule: a window dragged smaller than 350 x 150 (outer size) stops at 349 x 149,
// the dragged edge giving way. Edges as the window system numbers them: 1 left, 2 right,
// 3 top, 4 top-left, 5 top-right, 6 bottom, 7 bottom-left, 8 bottom-right. Rectangles are
// left, top, right, bottom.
struct SizingRect { int left, top, right, bottom; bool operator==(const SizingRect&) const = default; };
SizingRect limitSizing(SizingRect proposed, int edge);
