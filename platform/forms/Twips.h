#pragma once
#include <cmath>

namespace forms {

// Layouts are kept in twips, fixed at 15 per pixel; this is the one place they convert.
constexpr int TwipsPerPixel = 15;

inline int toPixels(double twips) { return static_cast<int>(std::lround(twips / TwipsPerPixel)); }
inline int toTwips(double pixels) { return static_cast<int>(std::lround(pixels * TwipsPerPixel)); }

} // namespace forms
