/*
 * Converts planar YUV 4:2:0 pictures into packed RGB layouts or packed 4:2:2, and reports
 * processor features used to pick a vector converter. Each RGB method hands convertRgb a small
 * lambda that writes one pixel in its byte layout. convertRgb walks row pairs through
 * colour_walk::forEachRowPair and works out the chroma terms once for each 2 x 2 block. The packed
 * 4:2:2 methods only copy samples. The coefficient and clip tables are built once through
 * call_once, from the constructor and from both table accessors.
 */
#include "player/media/CColorConverter.h"

#include "player/colour/YuvCoefficients.h"
#include "player/media/CColorConverterMmx.h"
#include "player/media/CColorConverterWalk.h"

#include <algorithm>
#include <cpuid.h>
#include <mutex>
#include <new>

namespace {

// One record per sample value 0..255, filled by buildTables.
CColorConverter::Coefficients g_coefficients[256];
// Entry i holds i - 256 clamped to 0..255, so it covers sums from -256 to 511 with an offset of
// 256.
uint8_t g_clip[768];
std::once_flag g_tablesOnce;

void buildTables() {
    for (int s = 0; s < 256; ++s) {
        CColorConverter::Coefficients& c = g_coefficients[s];
        // static_cast truncates toward zero, which is what the table wants.
        c.y = static_cast<int32_t>((s - 16) * yuvcoef::kY);
        c.vr = static_cast<int32_t>(yuvcoef::kVR * (s - 128));
        c.ug = static_cast<int32_t>(yuvcoef::kUG * (s - 128));
        c.vg = static_cast<int32_t>(yuvcoef::kVG * (s - 128));
        c.ub = static_cast<int32_t>(yuvcoef::kUB * (s - 128));
    }
    for (int i = 0; i < 768; ++i)
        g_clip[i] = static_cast<uint8_t>(std::clamp(i - 256, 0, 255));
}

// Clamping first keeps any int inside the table: 1000 becomes 511 and yields 255.
inline uint8_t clip(int value) { return g_clip[std::clamp(value, -256, 511) + 256]; }

struct Rgb {
    uint8_t r, g, b;
};

// The 24-bit layouts scale Y by its table term; the others use the sample itself.
template <bool ScaledY>
inline Rgb pixel(uint8_t ySample, int vr, int uvg, int ub) {
    const int yv = ScaledY ? g_coefficients[ySample].y : ySample;
    // Green subtracts the summed U and V terms; red uses V alone and blue uses U alone.
    return Rgb{clip(yv + vr), clip(yv - uvg), clip(yv + ub)};
}

// Walks the picture in 2 x 2 blocks; put(dst, rgb, alpha) writes one pixel of Bpp bytes.
template <bool ScaledY, int Bpp, class Put>
void convertRgb(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* alpha, int width,
                int height, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                uint8_t flip, Put put) {
    // width / 2 blocks per row: a width of 7 converts 6 pixels.
    const int cols = width / 2;
    colour_walk::forEachRowPair(
        dst, dstStride, height, y, alpha, yStride, u, v, uvStride, flip != 0,
        [&](const colour_walk::RowPair& p) {
            uint8_t* d0 = p.d0;
            uint8_t* d1 = p.d1;
            for (int x = 0; x < cols; ++x) {
                // One U and one V sample serve the whole 2 x 2 block, so the three chroma terms
                // are computed once for four pixels.
                const CColorConverter::Coefficients& cu = g_coefficients[p.u[x]];
                const CColorConverter::Coefficients& cv = g_coefficients[p.v[x]];
                const int vr = cv.vr, uvg = cu.ug + cv.vg, ub = cu.ub;
                const int i = 2 * x;
                // Without an alpha row the writer gets 0; writers for layouts without alpha ignore
                // it.
                put(d0, pixel<ScaledY>(p.y0[i], vr, uvg, ub), p.a0 ? p.a0[i] : 0);
                put(d0 + Bpp, pixel<ScaledY>(p.y0[i + 1], vr, uvg, ub), p.a0 ? p.a0[i + 1] : 0);
                put(d1, pixel<ScaledY>(p.y1[i], vr, uvg, ub), p.a1 ? p.a1[i] : 0);
                put(d1 + Bpp, pixel<ScaledY>(p.y1[i + 1], vr, uvg, ub), p.a1 ? p.a1[i + 1] : 0);
                d0 += 2 * Bpp;
                d1 += 2 * Bpp;
            }
        });
}

// Packed 4:2:2: no colour arithmetic, no flip, the chroma row serves both rows of a pair.
template <bool Yuy2>
void convertPacked(uint8_t* dst, int dstStride16, const uint8_t* y, int width, int height,
                   int yStride, const uint8_t* u, const uint8_t* v, int uvStride) {
    const int cols = width / 2;
    colour_walk::forEachRowPair(
        dst, 2 * static_cast<std::ptrdiff_t>(dstStride16), height, y, nullptr, yStride, u, v,
        uvStride, false, [&](const colour_walk::RowPair& p) {
            uint8_t* d0 = p.d0;
            uint8_t* d1 = p.d1;
            for (int x = 0; x < cols; ++x) {
                const uint8_t cu = p.u[x], cv = p.v[x];
                const int i = 2 * x;
                if (Yuy2) {
                    // Four bytes per two pixels, with both rows of the pair sharing the same
                    // chroma bytes.
                    d0[0] = p.y0[i]; d0[1] = cu; d0[2] = p.y0[i + 1]; d0[3] = cv;
                    d1[0] = p.y1[i]; d1[1] = cu; d1[2] = p.y1[i + 1]; d1[3] = cv;
                } else {
                    d0[0] = cu; d0[1] = p.y0[i]; d0[2] = cv; d0[3] = p.y0[i + 1];
                    d1[0] = cu; d1[1] = p.y1[i]; d1[2] = cv; d1[3] = p.y1[i + 1];
                }
                d0 += 4;
                d1 += 4;
            }
        });
}

}  // namespace

CpuFeatures getCpuFeatures() {
    CpuFeatures f;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid_max checks the ID flag of EFLAGS on processors where it matters.
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    // A maximum leaf of 0 returns every feature false.
    if (maxLeaf == 0)
        return f;
    f.cpuid = true;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return f;
    // Leaf 1 EDX bits 23, 25 and 26 report MMX, SSE and SSE2.
    f.mmx = (edx >> 23) & 1;
    f.sse = (edx >> 25) & 1;
    f.sse2 = (edx >> 26) & 1;
    const bool osxsave = (ecx >> 27) & 1;
    const bool avx = (ecx >> 28) & 1;
    // AVX2 is checked only when leaf 7 exists and the system has enabled XSAVE and reports AVX.
    if (maxLeaf >= 7 && osxsave && avx) {
        unsigned xcr0lo = 0, xcr0hi = 0;
        __asm__ volatile("xgetbv" : "=a"(xcr0lo), "=d"(xcr0hi) : "c"(0));
        // XCR0 bits 1 and 2 must both be set: the operating system saves both XMM and YMM state.
        const bool ymmSaved = (xcr0lo & 0x6) == 0x6;
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        // Leaf 7, subleaf 0, EBX bit 5 is AVX2.
        f.avx2 = ymmSaved && ((ebx >> 5) & 1);
    }
    return f;
}

CColorConverter* CColorConverter::createInstance(bool useSimd) {
    // The choice rests on SSE2 alone. With nothrow new, running out of memory yields null rather
    // than an exception.
    if (useSimd && getCpuFeatures().sse2)
        return new (std::nothrow) CColorConverterMmx();
    return new (std::nothrow) CColorConverter();
}

// Concurrent first callers block until buildTables finishes, and it runs only once.
void CColorConverter::initTables() { std::call_once(g_tablesOnce, buildTables); }

const CColorConverter::Coefficients* CColorConverter::coefficientTable() {
    initTables();
    return g_coefficients;
}

const uint8_t* CColorConverter::clipTable() {
    initTables();
    return g_clip;
}

CColorConverter::CColorConverter() { initTables(); }

CColorConverter::~CColorConverter() = default;

int CColorConverter::toRgb565(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height,
                              int yStride, const uint8_t* u, const uint8_t* v, int, int,
                              int uvStride, uint8_t flip) {
    convertRgb<false, 2>(dst, dstStride, y, nullptr, width, height, yStride, u, v, uvStride, flip,
                         [](uint8_t* d, Rgb c, uint8_t) {
                             // For r 255, g 128, b 0 the word is (31 << 11) | (32 << 5) = 0xFC00,
                             // stored as bytes 0x00, 0xFC.
                             const unsigned w = ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3);
                             d[0] = static_cast<uint8_t>(w);
                             d[1] = static_cast<uint8_t>(w >> 8);
                         });
    return 0;
}

int CColorConverter::toBgr24(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height,
                             int yStride, const uint8_t* u, const uint8_t* v, int, int,
                             int uvStride, uint8_t flip) {
    convertRgb<true, 3>(dst, dstStride, y, nullptr, width, height, yStride, u, v, uvStride, flip,
                        [](uint8_t* d, Rgb c, uint8_t) {
                            d[0] = c.b; d[1] = c.g; d[2] = c.r;
                        });
    return 0;
}

int CColorConverter::toRgb24(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height,
                             int yStride, const uint8_t* u, const uint8_t* v, int, int,
                             int uvStride, uint8_t flip) {
    convertRgb<true, 3>(dst, dstStride, y, nullptr, width, height, yStride, u, v, uvStride, flip,
                        [](uint8_t* d, Rgb c, uint8_t) {
                            d[0] = c.r; d[1] = c.g; d[2] = c.b;
                        });
    return 0;
}

int CColorConverter::toBgra32(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* alpha,
                              int width, int height, int yStride, const uint8_t* u,
                              const uint8_t* v, int, int, int uvStride, uint8_t flip) {
    convertRgb<false, 4>(dst, dstStride, y, alpha, width, height, yStride, u, v, uvStride, flip,
                         [](uint8_t* d, Rgb c, uint8_t a) {
                             d[0] = c.b; d[1] = c.g; d[2] = c.r; d[3] = a;
                         });
    return 0;
}

int CColorConverter::toRgba32(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* alpha,
                              int width, int height, int yStride, const uint8_t* u,
                              const uint8_t* v, int, int, int uvStride, uint8_t flip) {
    convertRgb<false, 4>(dst, dstStride, y, alpha, width, height, yStride, u, v, uvStride, flip,
                         [](uint8_t* d, Rgb c, uint8_t a) {
                             d[0] = c.r; d[1] = c.g; d[2] = c.b; d[3] = a;
                         });
    return 0;
}

int CColorConverter::toRgb32(uint8_t* dst, int dstStride, const uint8_t* y, int width, int height,
                             int yStride, const uint8_t* u, const uint8_t* v, int, int,
                             int uvStride, uint8_t order, uint8_t flip) {
    // Any nonzero order selects blue first.
    if (order)
        convertRgb<false, 4>(dst, dstStride, y, nullptr, width, height, yStride, u, v, uvStride,
                             flip, [](uint8_t* d, Rgb c, uint8_t) {
                                 // The fourth byte is always 255, since these layouts take no
                                 // alpha plane.
                                 d[0] = c.b; d[1] = c.g; d[2] = c.r; d[3] = 255;
                             });
    else
        convertRgb<false, 4>(dst, dstStride, y, nullptr, width, height, yStride, u, v, uvStride,
                             flip, [](uint8_t* d, Rgb c, uint8_t) {
                                 d[0] = c.r; d[1] = c.g; d[2] = c.b; d[3] = 255;
                             });
    return 0;
}

int CColorConverter::toYuy2(uint8_t* dst, int dstStride16, const uint8_t* y, int width, int height,
                            int yStride, const uint8_t* u, const uint8_t* v, int, int,
                            int uvStride) {
    // The stride is passed in 16-bit units; convertPacked turns it into bytes.
    convertPacked<true>(dst, dstStride16, y, width, height, yStride, u, v, uvStride);
    return 0;
}

int CColorConverter::toUyvy(uint8_t* dst, int dstStride16, const uint8_t* y, int width, int height,
                            int yStride, const uint8_t* u, const uint8_t* v, int, int,
                            int uvStride) {
    convertPacked<false>(dst, dstStride16, y, width, height, yStride, u, v, uvStride);
    return 0;
}
