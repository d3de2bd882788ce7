#pragma once

// Vector row-pair kernels of the fast converter. Each converts `pixels` pixels of both rows
// of one row pair (a multiple of 16 for SSE2, of 32 for AVX2); the caller handles the rest.
//
// Products with the colour coefficients are formed as sign(k) x floor(c x |k|), |k| <= 128,
// with floor(c x a) = (a x M) >> 16. The multipliers below give exactly the truncated
// products of the tables for every sample value; the static_asserts prove it.

#include "player/media/CColorConverterWalk.h"

#include <cstdint>

namespace colour_simd {

// floor(num / den x a) for a in 0..amax equals (a x m) >> 16.
constexpr bool exactMultiplier(uint32_t m, long num, long den, int amax) {
    for (long a = 0; a <= amax; ++a)
        if (static_cast<long>((a * m) >> 16) != a * num / den)
            return false;
    return true;
}

// Quarter units of the 24-bit fast path.
constexpr uint16_t kQuarterY = 19069;     // 0.291 = 1.164 / 4, for (y - 16) in 0..239
constexpr uint16_t kQuarterUB = 34655;    // 0.52875 = 2.115 / 4
constexpr uint16_t kQuarterUG = 3491;     // 0.05325 = 0.213 / 4
constexpr uint16_t kQuarterVG = 8756;     // 0.1335 = 0.534 / 4
constexpr uint16_t kQuarterVR = 29370;    // 0.44825 = 1.793 / 4
// Fractional parts of the full coefficients (the whole parts are added separately).
constexpr uint16_t kFracVR = 51967;       // 1.793 = 1 + 0.793
constexpr uint16_t kFracUG = 13962;       // 0.213
constexpr uint16_t kFracVG = 34999;       // 0.534
constexpr uint16_t kFracUB = 7536;        // 2.115 = 2 + 0.115

static_assert(exactMultiplier(kQuarterY, 291, 1000, 239));
static_assert(exactMultiplier(kQuarterUB, 52875, 100000, 128));
static_assert(exactMultiplier(kQuarterUG, 5325, 100000, 128));
static_assert(exactMultiplier(kQuarterVG, 1335, 10000, 128));
static_assert(exactMultiplier(kQuarterVR, 44825, 100000, 128));
static_assert(exactMultiplier(kFracVR, 793, 1000, 128));
static_assert(exactMultiplier(kFracUG, 213, 1000, 128));
static_assert(exactMultiplier(kFracVG, 534, 1000, 128));
static_assert(exactMultiplier(kFracUB, 115, 1000, 128));

using colour_walk::RowPair;

// 24-bit in quarter units; rgb false writes blue, green, red.
void quarter24Sse2(const RowPair& p, int pixels, bool rgb);
void quarter24Avx2(const RowPair& p, int pixels, bool rgb);

// Opaque 32-bit with the plain arithmetic; bgr true writes blue, green, red, 255.
void rgb32Sse2(const RowPair& p, int pixels, bool bgr);
void rgb32Avx2(const RowPair& p, int pixels, bool bgr);

// Packed 4:2:2; yuy2 false writes UYVY.
void packedSse2(const RowPair& p, int pixels, bool yuy2);
void packedAvx2(const RowPair& p, int pixels, bool yuy2);

}  // namespace colour_simd
