/*
 * Implements the fast converter. Each public entry first checks the width: widths the vector path
 * does not suit go to the plain CColorConverter, and the rest are walked two rows at a time with
 * forEachRowPair. For each row pair, vectorPart runs the AVX2 kernel on the largest multiple of 32
 * pixels when the level allows it, then the SSE2 kernel on the next multiple of 16. For 24-bit
 * output, quarterTail then finishes the remaining columns from the quarter tables. The level is
 * fixed at construction; the tables are built at compile time and shared by quarterTail and
 * quarterTables().
 */
#include "player/media/CColorConverterMmx.h"

#include "player/colour/YuvCoefficients.h"
#include "player/media/CColorConverterKernels.h"
#include "player/media/CColorConverterWalk.h"

#include <algorithm>

namespace {

using colour_walk::RowPair;

// The int cast truncates toward zero rather than flooring, and the result is then limited to
// ±limit; the blue U entry for s = 0 ends at -64, as the static_assert below checks.
constexpr int truncQuarter(double coefficient, int s, int limit) {
    return std::clamp(static_cast<int>(coefficient * (s - 128) / 4), -limit, limit);
}

constexpr CColorConverterMmx::QuarterTables buildQuarterTables() {
    CColorConverterMmx::QuarterTables t{};
    for (int s = 0; s < 256; ++s) {
        // Y is stored as 64 plus the quarter-unit luma clamped to 0..64, so it lies in 64..128: s
        // = 128 gives 112 x 0.291 = 32.59, truncated to 32, hence 96. The bias keeps y + u + v
        // non-negative even when a chroma term is -64.
        const auto yq = static_cast<uint8_t>(64 + std::clamp(static_cast<int>((s - 16) * yuvcoef::kY / 4), 0, 64));
        t.y[s][0] = t.y[s][1] = t.y[s][2] = yq;
        // A Y record is four bytes: three equal channel bytes and a zero.
        t.y[s][3] = 0;
        const auto ub = static_cast<int8_t>(truncQuarter(yuvcoef::kUB, s, 64));
        const auto ug = static_cast<int8_t>(truncQuarter(-yuvcoef::kUG, s, 64));
        const auto vg = static_cast<int8_t>(truncQuarter(-yuvcoef::kVG, s, 64));
        const auto vr = static_cast<int8_t>(truncQuarter(yuvcoef::kVR, s, 64));
        // Both halves of the eight-byte record get the same three bytes, one half per pixel of the
        // chroma pair, and bytes 6 and 7 stay zero. Blue takes only a U term, red only a V term,
        // and green both.
        for (int half = 0; half < 2; ++half) {
            int8_t* ubgr = &t.u[0][s][3 * half];
            int8_t* urgb = &t.u[1][s][3 * half];
            int8_t* vbgr = &t.v[0][s][3 * half];
            int8_t* vrgb = &t.v[1][s][3 * half];
            ubgr[0] = ub; ubgr[1] = ug; ubgr[2] = 0;
            urgb[0] = 0;  urgb[1] = ug; urgb[2] = ub;
            vbgr[0] = 0;  vbgr[1] = vg; vbgr[2] = vr;
            vrgb[0] = vr; vrgb[1] = vg; vrgb[2] = 0;
        }
    }
    return t;
}

constexpr CColorConverterMmx::QuarterTables kQuarter = buildQuarterTables();

static_assert(kQuarter.y[19][0] == 64 && kQuarter.y[20][0] == 65 && kQuarter.y[128][0] == 96 &&
              kQuarter.y[255][0] == 128);
static_assert(kQuarter.u[0][0][0] == -64 && kQuarter.u[0][0][1] == 6 && kQuarter.v[0][0][1] == 17 &&
              kQuarter.v[0][0][2] == -57);
static_assert(kQuarter.u[0][255][0] == 64 && kQuarter.u[0][255][1] == -6 &&
              kQuarter.v[0][255][1] == -16 && kQuarter.v[0][255][2] == 56);

// Byte-saturated sum of the three table bytes, back from quarter units.
inline uint8_t quarterValue(uint8_t y, int8_t u, int8_t v) {
    const int s = (y + static_cast<uint8_t>(u) + static_cast<uint8_t>(v)) & 0xff;
    // Removing the 64 bias and multiplying by 4 returns whole units. For example, Y 96 plus a blue
    // term of -64 gives 32, below the bias, so the channel is 0; Y 128 plus 64 gives 4 x 64 = 256,
    // saturated to 255.
    return static_cast<uint8_t>(std::min(255, 4 * std::max(0, s - 64)));
}

// Quarter-unit conversion of the pixels from..width of one row pair, for the columns the
// vector kernels leave over.
void quarterTail(const RowPair& p, int from, int width, int order) {
    // Steps over pixel pairs because each chroma sample covers two columns; x + 1 < width stops
    // before a lone last column.
    for (int x = from; x + 1 < width; x += 2) {
        // order selects the blue-green-red (0) or red-green-blue (1) records; one U and one V
        // record serve both rows of the pair.
        const int8_t* ut = kQuarter.u[order][p.u[x / 2]];
        const int8_t* vt = kQuarter.v[order][p.v[x / 2]];
        const uint8_t* rows[2] = {p.y0, p.y1};
        uint8_t* dsts[2] = {p.d0, p.d1};
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 2; ++i) {
                const uint8_t* yt = kQuarter.y[rows[r][x + i]];
                uint8_t* d = dsts[r] + 3 * (x + i);
                for (int c = 0; c < 3; ++c)
                    d[c] = quarterValue(yt[c], ut[3 * i + c], vt[3 * i + c]);
            }
    }
}

// Moves every pointer past `pixels` columns: luma by pixels, chroma by pixels / 2, destinations by
// pixels x bytesPerPixel, in ptrdiff_t.
RowPair advance(const RowPair& p, int pixels, int bytesPerPixel) {
    RowPair q = p;
    q.y0 += pixels;
    q.y1 += pixels;
    q.u += pixels / 2;
    q.v += pixels / 2;
    q.d0 += static_cast<std::ptrdiff_t>(pixels) * bytesPerPixel;
    q.d1 += static_cast<std::ptrdiff_t>(pixels) * bytesPerPixel;
    return q;
}

// Runs the AVX2 kernel on multiples of 32 pixels when allowed, then the SSE2 kernel on
// multiples of 16; returns how many pixels they covered.
template <class Avx2, class Sse2>
int vectorPart(const RowPair& p, int width, int bytesPerPixel, bool avx2, Avx2 wide, Sse2 narrow) {
    int done = 0;
    if (avx2) {
        // For example, width 1016 with AVX2: the wide kernel takes 992 pixels, SSE2 the next 16,
        // and 8 are left to the caller. Without AVX2, SSE2 alone takes 1008.
        done = width & ~31;
        if (done)
            wide(p, done);
    }
    const int more = (width - done) & ~15;
    if (more)
        narrow(advance(p, done, bytesPerPixel), more);
    return done + more;
}

// AVX2 is granted only when requested and getCpuFeatures reports it; every other case falls back
// to SSE2.
CColorConverterMmx::Level available(CColorConverterMmx::Level wanted) {
    if (wanted == CColorConverterMmx::Level::Avx2 && getCpuFeatures().avx2)
        return CColorConverterMmx::Level::Avx2;
    return CColorConverterMmx::Level::Sse2;
}

}  // namespace

// Requests AVX2, so the level is AVX2 whenever the processor reports it.
CColorConverterMmx::CColorConverterMmx() : m_level(available(Level::Avx2)) {}

CColorConverterMmx::CColorConverterMmx(Level wanted) : m_level(available(wanted)) {}

CColorConverterMmx::~CColorConverterMmx() = default;

const CColorConverterMmx::QuarterTables& CColorConverterMmx::quarterTables() { return kQuarter; }

void CColorConverterMmx::quarter24(uint8_t* dst, int dstStride, const uint8_t* y, int width,
                                   int height, int yStride, const uint8_t* u, const uint8_t* v,
                                   int uvStride, bool flip, bool rgb) const {
    const bool avx2 = m_level == Level::Avx2;
    colour_walk::forEachRowPair(
        dst, dstStride, height, y, nullptr, yStride, u, v, uvStride, flip, [&](const RowPair& p) {
            const int done = vectorPart(
                p, width, 3, avx2,
                [rgb](const RowPair& q, int n) { colour_simd::quarter24Avx2(q, n, rgb); },
                [rgb](const RowPair& q, int n) { colour_simd::quarter24Sse2(q, n, rgb); });
            // The tail starts where the kernels stopped; with width a multiple of 4, 0, 4, 8 or 12
            // columns remain.
            quarterTail(p, done, width, rgb ? 1 : 0);
        });
}

void CColorConverterMmx::packed(uint8_t* dst, int dstStride16, const uint8_t* y, int width,
                                int height, int yStride, const uint8_t* u, const uint8_t* v,
                                int uvStride, bool yuy2) const {
    const bool avx2 = m_level == Level::Avx2;
    // dstStride16 is doubled into bytes for the walk; packed output is never flipped and has no
    // alpha plane.
    colour_walk::forEachRowPair(
        dst, 2 * static_cast<std::ptrdiff_t>(dstStride16), height, y, nullptr, yStride, u, v,
        uvStride, false, [&](const RowPair& p) {
            // No tail is needed: the callers admit only multiples of 16, which the two kernels
            // cover entirely, for example 48 = 32 + 16.
            vectorPart(
                p, width, 2, avx2,
                [yuy2](const RowPair& q, int n) { colour_simd::packedAvx2(q, n, yuy2); },
                [yuy2](const RowPair& q, int n) { colour_simd::packedSse2(q, n, yuy2); });
        });
}

int CColorConverterMmx::toBgr24(uint8_t* dst, int dstStride, const uint8_t* y, int width,
                                int height, int yStride, const uint8_t* u, const uint8_t* v,
                                int chromaWidth, int chromaHeight, int uvStride, uint8_t flip) {
    // Other widths return the plain converter's result; the fast path always returns 0.
    if (width % 4 != 0)
        return CColorConverter::toBgr24(dst, dstStride, y, width, height, yStride, u, v,
                                        chromaWidth, chromaHeight, uvStride, flip);
    // Any nonzero flip byte flips the output; rgb false writes blue, green, red.
    quarter24(dst, dstStride, y, width, height, yStride, u, v, uvStride, flip != 0, false);
    return 0;
}

int CColorConverterMmx::toRgb24(uint8_t* dst, int dstStride, const uint8_t* y, int width,
                                int height, int yStride, const uint8_t* u, const uint8_t* v,
                                int chromaWidth, int chromaHeight, int uvStride, uint8_t flip) {
    if (width % 4 != 0)
        return CColorConverter::toRgb24(dst, dstStride, y, width, height, yStride, u, v,
                                        chromaWidth, chromaHeight, uvStride, flip);
    quarter24(dst, dstStride, y, width, height, yStride, u, v, uvStride, flip != 0, true);
    return 0;
}

int CColorConverterMmx::toRgb32(uint8_t* dst, int dstStride, const uint8_t* y, int width,
                                int height, int yStride, const uint8_t* u, const uint8_t* v,
                                int chromaWidth, int chromaHeight, int uvStride, uint8_t order,
                                uint8_t flip) {
    // A multiple of 16 is fully covered by vectorPart, so 32-bit output has no scalar tail.
    if (width % 16 != 0)
        return CColorConverter::toRgb32(dst, dstStride, y, width, height, yStride, u, v,
                                        chromaWidth, chromaHeight, uvStride, order, flip);
    // A nonzero order selects blue, green, red, 255 in memory.
    const bool avx2 = m_level == Level::Avx2, bgr = order != 0;
    colour_walk::forEachRowPair(
        dst, dstStride, height, y, nullptr, yStride, u, v, uvStride, flip != 0,
        [&](const RowPair& p) {
            vectorPart(
                p, width, 4, avx2,
                [bgr](const RowPair& q, int n) { colour_simd::rgb32Avx2(q, n, bgr); },
                [bgr](const RowPair& q, int n) { colour_simd::rgb32Sse2(q, n, bgr); });
        });
    return 0;
}

int CColorConverterMmx::toYuy2(uint8_t* dst, int dstStride16, const uint8_t* y, int width,
                               int height, int yStride, const uint8_t* u, const uint8_t* v,
                               int chromaWidth, int chromaHeight, int uvStride) {
    // As in toRgb32, only widths that the vector kernels cover entirely take the fast path.
    if (width % 16 != 0)
        return CColorConverter::toYuy2(dst, dstStride16, y, width, height, yStride, u, v,
                                       chromaWidth, chromaHeight, uvStride);
    // yuy2 true gives Y, U, Y, V byte order; toUyvy passes false for U, Y, V, Y.
    packed(dst, dstStride16, y, width, height, yStride, u, v, uvStride, true);
    return 0;
}

int CColorConverterMmx::toUyvy(uint8_t* dst, int dstStride16, const uint8_t* y, int width,
                               int height, int yStride, const uint8_t* u, const uint8_t* v,
                               int chromaWidth, int chromaHeight, int uvStride) {
    if (width % 16 != 0)
        return CColorConverter::toUyvy(dst, dstStride16, y, width, height, yStride, u, v,
                                       chromaWidth, chromaHeight, uvStride);
    packed(dst, dstStride16, y, width, height, yStride, u, v, uvStride, false);
    return 0;
}
