#pragma once

#include <cstdint>

// The YUV to RGB rules the player shows pictures by.
//
// The table rule: raw YUV files, through the table converter, its SIMD kernels and the OpenGL
// renderer's shader alike, so that such a picture looks the same whichever renderer draws it:
// each term truncated toward zero,
//   R = Y' + trunc(kVR x V'),  G = Y' - (trunc(kUG x U') + trunc(kVG x V')),  B = Y' + trunc(kUB x U'),
// with Y' = trunc(kY x (Y - 16)), U' = U - 128, V' = V - 128, clipped to 0..255.
namespace yuvcoef {

constexpr double kY = 1.164;
constexpr double kVR = 1.793;
constexpr double kUG = 0.213;
constexpr double kVG = 0.534;
constexpr double kUB = 2.115;

} // namespace yuvcoef

// Decoded pictures are shown by the matrix and range their stream signals, BT.601 limited range
// when it says nothing (what MPEG-4 Visual and H.263 assume, and libswscale's default), with
// the terms rounded as libswscale rounds them, so that the OpenGL renderer's shader and
// libswscale's RGB output (the GDI-style renderer) agree.
enum class YuvMatrix : uint8_t {
    Table,   // the table rule above; the range does not apply
    Bt601,
    Bt709,
};

struct YuvColour {
    YuvMatrix matrix = YuvMatrix::Table;
    bool fullRange = false;   // samples 0..255 instead of Y 16..235, chroma 16..240
    bool operator==(const YuvColour&) const = default;
};

// One rule's terms: R = Y' + vr x V', G = Y' - (ug x U' + vg x V'), B = Y' + ub x U', with
// Y' = y x (Y - black), U' = U - 128, V' = V - 128; each term truncated toward zero when truncated,
// otherwise the sum rounded to nearest; clipped to 0..255.
struct YuvTerms {
    double y, black, vr, ug, vg, ub;
    bool truncated;
};

namespace yuvcoef {

// A matrix from its red and blue weights (Kr, Kb), for samples of the range.
constexpr YuvTerms fromWeights(double kr, double kb, bool fullRange)
{
    const double kg = 1.0 - kr - kb;
    const double luma = fullRange ? 1.0 : 255.0 / 219.0;
    const double chroma = fullRange ? 1.0 : 255.0 / 224.0;
    return {luma,
            fullRange ? 0.0 : 16.0,
            2.0 * (1.0 - kr) * chroma,
            2.0 * kb * (1.0 - kb) / kg * chroma,
            2.0 * kr * (1.0 - kr) / kg * chroma,
            2.0 * (1.0 - kb) * chroma,
            false};
}

} // namespace yuvcoef

constexpr YuvTerms yuvTerms(YuvColour colour)
{
    switch (colour.matrix) {
    case YuvMatrix::Bt601: return yuvcoef::fromWeights(0.299, 0.114, colour.fullRange);
    case YuvMatrix::Bt709: return yuvcoef::fromWeights(0.2126, 0.0722, colour.fullRange);
    case YuvMatrix::Table: break;
    }
    return {yuvcoef::kY, 16.0, yuvcoef::kVR, yuvcoef::kUG, yuvcoef::kVG, yuvcoef::kUB, true};
}
