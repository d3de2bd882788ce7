#pragma once

// A rectangle of the widget kit: x, y, width, height.
struct CRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
