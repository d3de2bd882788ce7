// AVX2 kernels: compiled for AVX2 function by function, called only when the processor
// and the operating system support it.

#include "player/media/CColorConverterKernels.h"

#include <immintrin.h>

#include <array>

#define COLOUR_AVX2 __attribute__((target("avx2")))

namespace colour_simd {
namespace {

// Byte shuffles that interleave three 16-byte channel vectors into 48 bytes: for output
// chunk c and channel ch, byte j takes the channel's byte (16c + j) / 3 when
// (16c + j) % 3 == ch, and zero otherwise.
constexpr std::array<uint8_t, 32> interleaveMask(int chunk, int channel) {
    std::array<uint8_t, 32> m{};
    for (int j = 0; j < 16; ++j) {
        const int g = 16 * chunk + j;
        const uint8_t b = g % 3 == channel ? static_cast<uint8_t>(g / 3) : 0x80;
        m[j] = b;
        m[16 + j] = b;
    }
    return m;
}

constexpr std::array<std::array<std::array<uint8_t, 32>, 3>, 3> kInterleave = {{
    {interleaveMask(0, 0), interleaveMask(0, 1), interleaveMask(0, 2)},
    {interleaveMask(1, 0), interleaveMask(1, 1), interleaveMask(1, 2)},
    {interleaveMask(2, 0), interleaveMask(2, 1), interleaveMask(2, 2)},
}};

COLOUR_AVX2 inline __m256i mask(int chunk, int channel) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kInterleave[chunk][channel].data()));
}

COLOUR_AVX2 inline __m256i loadChroma16(const uint8_t* p) {
    return _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm256_set1_epi16(128));
}

struct Signed {
    __m256i abs, sign;
};

COLOUR_AVX2 inline Signed split(__m256i k) {
    return Signed{_mm256_abs_epi16(k), _mm256_srai_epi16(k, 15)};
}

COLOUR_AVX2 inline __m256i withSign(__m256i magnitude, __m256i sign) {
    return _mm256_sub_epi16(_mm256_xor_si256(magnitude, sign), sign);
}

COLOUR_AVX2 inline __m256i floorMul(__m256i a, uint16_t m) {
    return _mm256_mulhi_epu16(a, _mm256_set1_epi16(static_cast<short>(m)));
}

// Writes 32 pixels of three bytes each, c0 first in memory; each input holds the pixels
// in order (pixels 0-15 in the low half).
COLOUR_AVX2 inline void store24(uint8_t* d, __m256i c0, __m256i c1, __m256i c2) {
    __m256i o[3];
    for (int c = 0; c < 3; ++c)
        o[c] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(c0, mask(c, 0)),
                                               _mm256_shuffle_epi8(c1, mask(c, 1))),
                               _mm256_shuffle_epi8(c2, mask(c, 2)));
    // Low halves hold bytes 0-47 of the output, high halves bytes 48-95. 16-byte stores in
    // address order (held there by the empty asm): the destination need not be 32-byte
    // aligned.
    __m128i* out = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(out, _mm256_castsi256_si128(o[0]));
    _mm_storeu_si128(out + 1, _mm256_castsi256_si128(o[1]));
    _mm_storeu_si128(out + 2, _mm256_castsi256_si128(o[2]));
    __asm__ volatile("" ::: "memory");
    _mm_storeu_si128(out + 3, _mm256_extracti128_si256(o[0], 1));
    _mm_storeu_si128(out + 4, _mm256_extracti128_si256(o[1], 1));
    _mm_storeu_si128(out + 5, _mm256_extracti128_si256(o[2], 1));
}

// Within each 128-bit half, unpack pairs chroma samples 0-3 / 8-11 (lo) and 4-7 / 12-15
// (hi) with pixels 0-7 / 16-23 and 8-15 / 24-31, which is how the Y bytes unpack too;
// packus then restores the pixel order.
COLOUR_AVX2 inline __m256i quarterChannel(__m256i yLo, __m256i yHi, __m256i c) {
    const __m256i lo = _mm256_add_epi16(yLo, _mm256_unpacklo_epi16(c, c));
    const __m256i hi = _mm256_add_epi16(yHi, _mm256_unpackhi_epi16(c, c));
    return _mm256_packus_epi16(_mm256_slli_epi16(lo, 2), _mm256_slli_epi16(hi, 2));
}

COLOUR_AVX2 inline void quarterRow(uint8_t* d, const uint8_t* y, __m256i b, __m256i g, __m256i r,
                                   bool rgb) {
    const __m256i m = _mm256_subs_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)),
                                       _mm256_set1_epi8(16));
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(64);
    const __m256i yLo = _mm256_min_epi16(floorMul(_mm256_unpacklo_epi8(m, zero), kQuarterY), top);
    const __m256i yHi = _mm256_min_epi16(floorMul(_mm256_unpackhi_epi8(m, zero), kQuarterY), top);
    const __m256i B = quarterChannel(yLo, yHi, b);
    const __m256i G = quarterChannel(yLo, yHi, g);
    const __m256i R = quarterChannel(yLo, yHi, r);
    if (rgb)
        store24(d, R, G, B);
    else
        store24(d, B, G, R);
}

COLOUR_AVX2 inline __m256i plainChannel(__m256i yLo, __m256i yHi, __m256i c) {
    return _mm256_packus_epi16(_mm256_add_epi16(yLo, _mm256_unpacklo_epi16(c, c)),
                               _mm256_add_epi16(yHi, _mm256_unpackhi_epi16(c, c)));
}

COLOUR_AVX2 inline void rgb32Row(uint8_t* d, const uint8_t* y, __m256i ub, __m256i uvg, __m256i vr,
                                 bool bgr) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
    const __m256i yLo = _mm256_unpacklo_epi8(ys, zero), yHi = _mm256_unpackhi_epi8(ys, zero);
    const __m256i B = plainChannel(yLo, yHi, ub);
    const __m256i G = plainChannel(yLo, yHi, _mm256_sub_epi16(zero, uvg));
    const __m256i R = plainChannel(yLo, yHi, vr);
    const __m256i c0 = bgr ? B : R, c2 = bgr ? R : B;
    const __m256i opaque = _mm256_set1_epi8(static_cast<char>(0xff));
    const __m256i lo01 = _mm256_unpacklo_epi8(c0, G), hi01 = _mm256_unpackhi_epi8(c0, G);
    const __m256i lo2a = _mm256_unpacklo_epi8(c2, opaque), hi2a = _mm256_unpackhi_epi8(c2, opaque);
    // Halves: q0 pixels 0-3 / 16-19, q1 4-7 / 20-23, q2 8-11 / 24-27, q3 12-15 / 28-31.
    const __m256i q0 = _mm256_unpacklo_epi16(lo01, lo2a), q1 = _mm256_unpackhi_epi16(lo01, lo2a);
    const __m256i q2 = _mm256_unpacklo_epi16(hi01, hi2a), q3 = _mm256_unpackhi_epi16(hi01, hi2a);
    __m128i* out = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(out, _mm256_castsi256_si128(q0));
    _mm_storeu_si128(out + 1, _mm256_castsi256_si128(q1));
    _mm_storeu_si128(out + 2, _mm256_castsi256_si128(q2));
    _mm_storeu_si128(out + 3, _mm256_castsi256_si128(q3));
    __asm__ volatile("" ::: "memory");
    _mm_storeu_si128(out + 4, _mm256_extracti128_si256(q0, 1));
    _mm_storeu_si128(out + 5, _mm256_extracti128_si256(q1, 1));
    _mm_storeu_si128(out + 6, _mm256_extracti128_si256(q2, 1));
    _mm_storeu_si128(out + 7, _mm256_extracti128_si256(q3, 1));
}

}  // namespace

COLOUR_AVX2 void quarter24Avx2(const RowPair& pair, int pixels, bool rgb) {
    const RowPair p = pair;    // a local copy: stores cannot alias it
    for (int x = 0; x < pixels; x += 32) {
        const Signed u = split(loadChroma16(p.u + x / 2));
        const Signed v = split(loadChroma16(p.v + x / 2));
        const __m256i b = _mm256_max_epi16(
            _mm256_min_epi16(withSign(floorMul(u.abs, kQuarterUB), u.sign), _mm256_set1_epi16(64)),
            _mm256_set1_epi16(-64));
        const __m256i g = _mm256_sub_epi16(
            _mm256_sub_epi16(_mm256_setzero_si256(), withSign(floorMul(u.abs, kQuarterUG), u.sign)),
            withSign(floorMul(v.abs, kQuarterVG), v.sign));
        const __m256i r = withSign(floorMul(v.abs, kQuarterVR), v.sign);
        quarterRow(p.d0 + 3 * x, p.y0 + x, b, g, r, rgb);
        quarterRow(p.d1 + 3 * x, p.y1 + x, b, g, r, rgb);
    }
}

COLOUR_AVX2 void rgb32Avx2(const RowPair& pair, int pixels, bool bgr) {
    const RowPair p = pair;
    for (int x = 0; x < pixels; x += 32) {
        const Signed u = split(loadChroma16(p.u + x / 2));
        const Signed v = split(loadChroma16(p.v + x / 2));
        const __m256i vr = withSign(_mm256_add_epi16(v.abs, floorMul(v.abs, kFracVR)), v.sign);
        const __m256i uvg = _mm256_add_epi16(withSign(floorMul(u.abs, kFracUG), u.sign),
                                             withSign(floorMul(v.abs, kFracVG), v.sign));
        const __m256i ub = withSign(
            _mm256_add_epi16(_mm256_add_epi16(u.abs, u.abs), floorMul(u.abs, kFracUB)), u.sign);
        rgb32Row(p.d0 + 4 * x, p.y0 + x, ub, uvg, vr, bgr);
        rgb32Row(p.d1 + 4 * x, p.y1 + x, ub, uvg, vr, bgr);
    }
}

namespace {

// One row at a time with 16-byte stores: the destination need not be 32-byte aligned, and a
// store split across cache lines costs more than two halves.
template <bool Yuy2>
COLOUR_AVX2 void packedRowAvx2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                               int pixels) {
    __m128i* d = reinterpret_cast<__m128i*>(dst);
    for (int n = pixels; n > 0; n -= 32, y += 32, u += 16, v += 16, d += 4) {
        // U in the even and V in the odd bytes of 16 words: pairs 0-7 in the low half,
        // 8-15 in the high half, as the in-half unpacks below expect.
        const __m256i uw = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)));
        const __m256i vw = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
        const __m256i uv = _mm256_or_si256(uw, _mm256_slli_epi16(vw, 8));
        const __m256i ys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
        const __m256i lo = Yuy2 ? _mm256_unpacklo_epi8(ys, uv) : _mm256_unpacklo_epi8(uv, ys);
        const __m256i hi = Yuy2 ? _mm256_unpackhi_epi8(ys, uv) : _mm256_unpackhi_epi8(uv, ys);
        // lo holds pixels 0-7 and 16-23, hi 8-15 and 24-31.
        _mm_storeu_si128(d, _mm256_castsi256_si128(lo));
        _mm_storeu_si128(d + 1, _mm256_castsi256_si128(hi));
        // The empty asm statements keep the stores in address order and on plain base
        // addressing; the compiler's indexed, reordered stores run markedly slower.
        __asm__ volatile("" ::: "memory");
        _mm_storeu_si128(d + 2, _mm256_extracti128_si256(lo, 1));
        _mm_storeu_si128(d + 3, _mm256_extracti128_si256(hi, 1));
        __asm__("" : "+r"(d));
    }
}

}  // namespace

COLOUR_AVX2 void packedAvx2(const RowPair& p, int pixels, bool yuy2) {
    if (yuy2) {
        packedRowAvx2<true>(p.y0, p.u, p.v, p.d0, pixels);
        packedRowAvx2<true>(p.y1, p.u, p.v, p.d1, pixels);
    } else {
        packedRowAvx2<false>(p.y0, p.u, p.v, p.d0, pixels);
        packedRowAvx2<false>(p.y1, p.u, p.v, p.d1, pixels);
    }
}

}  // namespace colour_simd
