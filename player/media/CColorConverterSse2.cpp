/*
 * Implements the SSE2 row-pair kernels, each stepping 16 pixels at a time, with 8 chroma samples
 * shared by both rows. Chroma is widened to signed 16-bit offsets, split into magnitude and sign,
 * and multiplied by the proven multipliers, so every product is truncated toward zero like the
 * table builder's int cast. The 24-bit kernel sums channels in 16-bit lanes and packs the bytes
 * through store24. The 32-bit kernel interleaves the channels with a constant 255, and the packed
 * kernel only interleaves bytes.
 */
#include "player/media/CColorConverterKernels.h"

#include <emmintrin.h>

namespace colour_simd {
namespace {

// Zero-extends 8 chroma bytes to 16-bit lanes and removes 128, giving offsets -128..127.
inline __m128i loadChroma8(const uint8_t* p) {
    return _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                           _mm_setzero_si128()),
                         _mm_set1_epi16(128));
}

// A signed chroma offset k split into |k| and its sign mask.
struct Signed {
    __m128i abs, sign;
};

inline Signed split(__m128i k) {
    // s is all ones in negative lanes, and (k ^ s) - s negates those: k = -5 gives 4 - (-1) = 5,
    // and -128 gives 128, the largest magnitude the multipliers are proven for.
    const __m128i s = _mm_srai_epi16(k, 15);
    return Signed{_mm_sub_epi16(_mm_xor_si128(k, s), s), s};
}

// Reverses split, so the result is sign(k) x floor(c x |k|).
inline __m128i withSign(__m128i magnitude, __m128i sign) {
    return _mm_sub_epi16(_mm_xor_si128(magnitude, sign), sign);
}

inline __m128i floorMul(__m128i a, uint16_t m) {
    // The unsigned high half of a x m is (a x m) >> 16.
    return _mm_mulhi_epu16(a, _mm_set1_epi16(static_cast<short>(m)));
}

// Four 32-bit pixels with a zero top byte, squeezed into the low 12 bytes.
inline __m128i squeeze(__m128i px) {
    // Within each 64-bit half, low32 keeps the first pixel's four bytes. The 8-bit shift moves the
    // second pixel's three bytes to bytes 3..5, where mid24 keeps them. The OR at byte 3 is exact
    // only because the first pixel's top byte is zero.
    const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
    const __m128i mid24 = _mm_set_epi32(0x0000ffff, static_cast<int>(0xff000000u),
                                        0x0000ffff, static_cast<int>(0xff000000u));
    const __m128i q = _mm_or_si128(_mm_and_si128(px, low32),
                                   _mm_and_si128(_mm_srli_epi64(px, 8), mid24));
    // The upper half, packed at bytes 8..13, is shifted down 2 bytes to follow the lower six,
    // leaving bytes 12..15 zero.
    const __m128i lowLane = _mm_set_epi32(0, 0, -1, -1);
    return _mm_or_si128(_mm_and_si128(q, lowLane),
                        _mm_srli_si128(_mm_andnot_si128(lowLane, q), 2));
}

// Writes 16 pixels of three bytes each, c0 first in memory.
inline void store24(uint8_t* d, __m128i c0, __m128i c1, __m128i c2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo01 = _mm_unpacklo_epi8(c0, c1), hi01 = _mm_unpackhi_epi8(c0, c1);
    const __m128i lo2 = _mm_unpacklo_epi8(c2, zero), hi2 = _mm_unpackhi_epi8(c2, zero);
    // r0..r3 hold pixels 0-3, 4-7, 8-11 and 12-15 as 12 bytes each; the zero fourth byte from lo2
    // and hi2 is what squeeze requires.
    const __m128i r0 = squeeze(_mm_unpacklo_epi16(lo01, lo2));
    const __m128i r1 = squeeze(_mm_unpackhi_epi16(lo01, lo2));
    const __m128i r2 = squeeze(_mm_unpacklo_epi16(hi01, hi2));
    const __m128i r3 = squeeze(_mm_unpackhi_epi16(hi01, hi2));
    __m128i* out = reinterpret_cast<__m128i*>(d);
    // The three stores write exactly 48 bytes: all of r0 plus 4 bytes of r1, then r1's last 8 plus
    // r2's first 8, then r2's last 4 plus all of r3.
    _mm_storeu_si128(out, _mm_or_si128(r0, _mm_slli_si128(r1, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(r1, 4), _mm_slli_si128(r2, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(r2, 8), _mm_slli_si128(r3, 4)));
}

// Quarter-unit value of one channel for 16 pixels: min(255, 4 x max(0, y + chroma)).
inline __m128i quarterChannel(__m128i yLo, __m128i yHi, __m128i c) {
    // Each chroma lane serves two neighbouring pixels, so it is duplicated before the add. The
    // unsigned pack clamps negatives to 0 and large values to 255: 64 + 64 = 128 becomes 512 after
    // the shift and is stored as 255.
    const __m128i lo = _mm_add_epi16(yLo, _mm_unpacklo_epi16(c, c));
    const __m128i hi = _mm_add_epi16(yHi, _mm_unpackhi_epi16(c, c));
    return _mm_packus_epi16(_mm_slli_epi16(lo, 2), _mm_slli_epi16(hi, 2));
}

inline void quarterRow(uint8_t* d, const uint8_t* y, __m128i b, __m128i g, __m128i r, bool rgb) {
    // Saturation sends luma below 16 to 0, and the min with 64 caps the scaled value. This matches
    // the table's clamp to 0..64 without the table's 64 bias, which 16-bit lanes do not need.
    const __m128i m = _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)),
                                    _mm_set1_epi8(16));
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(64);
    const __m128i yLo = _mm_min_epi16(floorMul(_mm_unpacklo_epi8(m, zero), kQuarterY), top);
    const __m128i yHi = _mm_min_epi16(floorMul(_mm_unpackhi_epi8(m, zero), kQuarterY), top);
    const __m128i B = quarterChannel(yLo, yHi, b);
    const __m128i G = quarterChannel(yLo, yHi, g);
    const __m128i R = quarterChannel(yLo, yHi, r);
    if (rgb)
        store24(d, R, G, B);
    else
        store24(d, B, G, R);
}

// Plain channel value for 16 pixels: clip(y + chroma).
inline __m128i plainChannel(__m128i yLo, __m128i yHi, __m128i c) {
    return _mm_packus_epi16(_mm_add_epi16(yLo, _mm_unpacklo_epi16(c, c)),
                            _mm_add_epi16(yHi, _mm_unpackhi_epi16(c, c)));
}

inline void rgb32Row(uint8_t* d, const uint8_t* y, __m128i ub, __m128i uvg, __m128i vr, bool bgr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
    const __m128i yLo = _mm_unpacklo_epi8(ys, zero), yHi = _mm_unpackhi_epi8(ys, zero);
    const __m128i B = plainChannel(yLo, yHi, ub);
    // Luma enters unscaled and without the 16 offset; the 16-bit sums cannot overflow before the
    // pack clips them to 0..255.
    const __m128i G = plainChannel(yLo, yHi, _mm_sub_epi16(zero, uvg));
    const __m128i R = plainChannel(yLo, yHi, vr);
    const __m128i c0 = bgr ? B : R, c2 = bgr ? R : B;
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xff));
    // Interleaving c0 with G and c2 with 255, then unpacking 16-bit pairs, gives c0, G, c2, 255
    // for each pixel; the four stores write 64 bytes.
    const __m128i lo01 = _mm_unpacklo_epi8(c0, G), hi01 = _mm_unpackhi_epi8(c0, G);
    const __m128i lo2a = _mm_unpacklo_epi8(c2, opaque), hi2a = _mm_unpackhi_epi8(c2, opaque);
    __m128i* out = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(lo01, lo2a));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(lo01, lo2a));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(hi01, hi2a));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(hi01, hi2a));
}

}  // namespace

void quarter24Sse2(const RowPair& pair, int pixels, bool rgb) {
    const RowPair p = pair;    // a local copy: stores cannot alias it
    for (int x = 0; x < pixels; x += 16) {
        const Signed u = split(loadChroma8(p.u + x / 2));
        const Signed v = split(loadChroma8(p.v + x / 2));
        // Blue is limited to ±64 like the table: |u| = 128 gives floor(128 x 0.52875) = 67,
        // clamped to 64.
        const __m128i b = _mm_max_epi16(
            _mm_min_epi16(withSign(floorMul(u.abs, kQuarterUB), u.sign), _mm_set1_epi16(64)),
            _mm_set1_epi16(-64));
        // Green takes minus both products, each truncated on its own.
        const __m128i g = _mm_sub_epi16(
            _mm_sub_epi16(_mm_setzero_si128(), withSign(floorMul(u.abs, kQuarterUG), u.sign)),
            withSign(floorMul(v.abs, kQuarterVG), v.sign));
        // Red needs no clamp, because its largest magnitude, floor(128 x 0.44825) = 57, is below
        // 64.
        const __m128i r = withSign(floorMul(v.abs, kQuarterVR), v.sign);
        quarterRow(p.d0 + 3 * x, p.y0 + x, b, g, r, rgb);
        quarterRow(p.d1 + 3 * x, p.y1 + x, b, g, r, rgb);
    }
}

void rgb32Sse2(const RowPair& pair, int pixels, bool bgr) {
    const RowPair p = pair;
    for (int x = 0; x < pixels; x += 16) {
        const Signed u = split(loadChroma8(p.u + x / 2));
        const Signed v = split(loadChroma8(p.v + x / 2));
        // |v| + floor(0.793 |v|) equals floor(1.793 |v|) because |v| is whole. Blue likewise adds
        // 2|u| to the 0.115 part: |u| = 100 gives 200 + 11 = 211.
        const __m128i vr = withSign(_mm_add_epi16(v.abs, floorMul(v.abs, kFracVR)), v.sign);
        // The two green products are truncated separately and then subtracted from luma in
        // rgb32Row.
        const __m128i uvg = _mm_add_epi16(withSign(floorMul(u.abs, kFracUG), u.sign),
                                          withSign(floorMul(v.abs, kFracVG), v.sign));
        const __m128i ub = withSign(
            _mm_add_epi16(_mm_add_epi16(u.abs, u.abs), floorMul(u.abs, kFracUB)), u.sign);
        rgb32Row(p.d0 + 4 * x, p.y0 + x, ub, uvg, vr, bgr);
        rgb32Row(p.d1 + 4 * x, p.y1 + x, ub, uvg, vr, bgr);
    }
}

// Both rows of the pair in one pass: each chroma load serves four stores.
void packedSse2(const RowPair& pair, int pixels, bool yuy2) {
    const RowPair p = pair;    // a local copy: the stores cannot alias it
    for (int x = 0; x < pixels; x += 16) {
        const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.u + x / 2));
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.v + x / 2));
        // uv holds U0 V0 U1 V1 and so on, 16 bytes for 16 pixels. Putting Y first gives Y0 U0 Y1
        // V0 (YUY2), and putting uv first gives U0 Y0 V0 Y1 (UYVY); each row gets 32 bytes.
        const __m128i uv = _mm_unpacklo_epi8(u, v);
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.y0 + x));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.y1 + x));
        __m128i* d0 = reinterpret_cast<__m128i*>(p.d0 + 2 * x);
        __m128i* d1 = reinterpret_cast<__m128i*>(p.d1 + 2 * x);
        if (yuy2) {
            _mm_storeu_si128(d0, _mm_unpacklo_epi8(y0, uv));
            _mm_storeu_si128(d0 + 1, _mm_unpackhi_epi8(y0, uv));
            _mm_storeu_si128(d1, _mm_unpacklo_epi8(y1, uv));
            _mm_storeu_si128(d1 + 1, _mm_unpackhi_epi8(y1, uv));
        } else {
            _mm_storeu_si128(d0, _mm_unpacklo_epi8(uv, y0));
            _mm_storeu_si128(d0 + 1, _mm_unpackhi_epi8(uv, y0));
            _mm_storeu_si128(d1, _mm_unpacklo_epi8(uv, y1));
            _mm_storeu_si128(d1 + 1, _mm_unpackhi_epi8(uv, y1));
        }
    }
}

}  // namespace colour_simd
