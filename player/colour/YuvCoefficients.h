#pragma once

// The YUV to RGB rule every path of the player shows pictures by (the table converter, its
// SIMD kernels and the OpenGL renderer's shader), so that a picture looks the same whichever
// renderer draws it: each term truncated toward zero,
//   R = Y' + trunc(kVR x V'),  G = Y' - (trunc(kUG x U') + trunc(kVG x V')),  B = Y' + trunc(kUB x U'),
// with Y' = trunc(kY x (Y - 16)), U' = U - 128, V' = V - 128, clipped to 0..255.
namespace yuvcoef {

constexpr double kY = 1.164;
constexpr double kVR = 1.793;
constexpr double kUG = 0.213;
constexpr double kVG = 0.534;
constexpr double kUB = 2.115;

} // namespace yuvcoef
