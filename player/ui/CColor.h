#pragma once

#include <cstdint>

// One colour word with red in the low byte, green next, then blue: ((b * 256) + g) * 256 + r.
class CColor {
public:
    CColor(int red = 0, int green = 0, int blue = 0);
    void set(int red, int green, int blue);
    uint32_t value() const { return value_; }

    int red() const { return static_cast<int>(value_ & 0xFF); }
    int green() const { return static_cast<int>((value_ >> 8) & 0xFF); }
    int blue() const { return static_cast<int>((value_ >> 16) & 0xFF); }
    // As a pixel of a 32-bit QImage (0xFFRRGGBB).
    uint32_t rgb32() const;

private:
    uint32_t value_;
};
