/*
 * Software raster drawing on 32-bit images, working directly on scanlines. Functions that read a
 * source image first bring it to RGB32 or ARGB32 through toRaster, then clip the block to both
 * images, then write whole rows. The two blends share one kernel choice kept in a process-wide
 * atomic. It is picked from the CPU at first use and can be changed through setBlendPath.
 * blendBlock sends each row to the AVX2 kernel, the SSE2 kernel or a lookup table. The line, box
 * and fill primitives clip per pixel or per rectangle, so coordinates may lie outside the image.
 */
#include "Gdi.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace gdi {

namespace {

// The non-const scanLine gives write access, so by QImage's copy on write it detaches a shared
// image before returning.
inline QRgb* row(QImage& img, int y) { return reinterpret_cast<QRgb*>(img.scanLine(y)); }
inline const QRgb* row(const QImage& img, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y)); }

// Points off the image are dropped, so a line may start or run outside it.
inline void plot(QImage& img, int x, int y, QRgb c) {
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
        row(img, y)[x] = c;
}

// Clips a block copy against the source, then against the destination; false when nothing is left.
bool clip(const QImage& dst, int& dx, int& dy, int& w, int& h, const QImage& src, int& sx, int& sy) {
    // A negative source offset moves the destination by the same amount and shortens the block.
    // For example, sx = -3, dx = 10, w = 20 becomes sx = 0, dx = 13, w = 17.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    // The width is then cut to what both images have left. With a source 100 wide and sx = 90, w =
    // 17 becomes 10.
    w = std::min({w, src.width() - sx, dst.width() - dx});
    h = std::min({h, src.height() - sy, dst.height() - dy});
    return w > 0 && h > 0;
}

// ARGB32 counts as raster too, so its pixels are read as QRgb with their alpha byte as it is.
bool isRaster(const QImage& img) {
    return img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32;
}

} // namespace

// A null image and an RGB32 image are returned unchanged, sharing their pixels.
QImage toRaster(const QImage& img) {
    if (img.isNull())
        return img;
    if (img.format() == QImage::Format_RGB32)
        return img;
    // Transparent pixels count as white, as on a white picture box.
    if (img.hasAlphaChannel()) {
        QImage out(img.size(), QImage::Format_RGB32);
        out.fill(Qt::white);
        const QImage a = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < a.height(); ++y) {
            const QRgb* s = row(a, y);
            QRgb* d = row(out, y);
            for (int x = 0; x < a.width(); ++x) {
                const int al = qAlpha(s[x]);
                // Composites over white per channel. Red 200 at alpha 128 gives (200*128 +
                // 255*127)/255 = 57985/255, which truncates to 227.
                d[x] = qRgb((qRed(s[x]) * al + 255 * (255 - al)) / 255, (qGreen(s[x]) * al + 255 * (255 - al)) / 255,
                            (qBlue(s[x]) * al + 255 * (255 - al)) / 255);
            }
        }
        return out;
    }
    return img.convertToFormat(QImage::Format_RGB32);
}

// Because both images hold 4-byte pixels after clipping, each row copies as one memcpy.
void bitBlt(QImage& dst, int dx, int dy, int w, int h, const QImage& src0, int sx, int sy) {
    if (dst.isNull() || src0.isNull() || w <= 0 || h <= 0)
        return;
    const QImage src = isRaster(src0) ? src0 : toRaster(src0);
    if (!clip(dst, dx, dy, w, h, src, sx, sy))
        return;
    for (int y = 0; y < h; ++y)
        std::memcpy(row(dst, dy + y) + dx, row(src, sy + y) + sx, static_cast<size_t>(w) * sizeof(QRgb));
}

namespace {

// Nearest-neighbour mapping of one rectangle onto another; op combines each pair of pixels.
template <typename Op>
void stretchWith(QImage& dst, const QRect& to, const QImage& src, const QRect& from, Op op) {
    if (dst.isNull() || src.isNull() || to.width() <= 0 || to.height() <= 0 || from.width() <= 0 ||
        from.height() <= 0)
        return;
    // Only the part of the target rectangle that lies on the destination is visited.
    const int y0 = std::max(0, to.top()), y1 = std::min(dst.height(), to.top() + to.height());
    const int x0 = std::max(0, to.left()), x1 = std::min(dst.width(), to.left() + to.width());
    if (x0 >= x1 || y0 >= y1)
        return;
    // Source columns once per call; -1 where the mapping falls outside the source.
    std::vector<int> columns(static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x) {
        // Maps a column proportionally, in 64 bits so the product cannot overflow. x is never left
        // of to.left(), so the division floors. For example, with to 200 wide and from 100 wide,
        // offset 3 gives 3*100/200 = 1.
        const int sx = from.left() + static_cast<int>((static_cast<int64_t>(x - to.left()) * from.width()) / to.width());
        columns[static_cast<size_t>(x - x0)] = sx >= 0 && sx < src.width() ? sx : -1;
    }
    for (int y = y0; y < y1; ++y) {
        const int sy = from.top() + static_cast<int>((static_cast<int64_t>(y - to.top()) * from.height()) / to.height());
        // Rows that map outside the source leave the destination untouched, as columns marked -1
        // do.
        if (sy < 0 || sy >= src.height())
            continue;
        const QRgb* s = row(src, sy);
        QRgb* d = row(dst, y) + x0;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i] >= 0)
                d[i] = op(d[i], s[columns[i]]);
    }
}

} // namespace

void stretchBlt(QImage& dst, const QRect& to, const QImage& src0, const QRect& from) {
    if (src0.isNull())
        return;
    const QImage src = isRaster(src0) ? src0 : toRaster(src0);
    stretchWith(dst, to, src, from, [](QRgb, QRgb s) { return s; });
}

// Unlike the other copies, only RGB32 passes unchanged here. ARGB32 also goes through toRaster, so
// its alpha is composited onto white.
void andStretch(QImage& dst, const QRect& to, const QImage& src0, const QRect& from) {
    if (src0.isNull())
        return;
    // toRaster puts transparent parts on white; an opaque 32-bit picture passes unchanged.
    const QImage src = src0.format() == QImage::Format_RGB32 ? src0 : toRaster(src0);
    // The AND works on all bits at once and then forces the alpha byte opaque. For example, d =
    // 0xff808080 and s = 0xffff00ff give 0xff800080.
    stretchWith(dst, to, src, from, [](QRgb d, QRgb s) { return (d & s) | 0xff000000u; });
}

void floodFill(QImage& img, int x, int y, QRgb border, QRgb fill) {
    if (img.isNull() || x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return;
    // The alpha byte is masked off both sides of every comparison.
    const QRgb stop = border & 0xffffffu;
    const int w = img.width(), h = img.height();
    auto open = [&](const QRgb* r, int px) { return (r[px] & 0xffffffu) != stop; };
    if (!open(row(img, y), x))
        return;
    // Scan-line fill with a visited mask, so a fill colour other than the border still ends.
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
    // An explicit stack of seeds replaces recursion, so large areas cannot overflow the call
    // stack.
    std::vector<std::pair<int, int>> todo{{x, y}};
    while (!todo.empty()) {
        auto [sx, sy] = todo.back();
        todo.pop_back();
        QRgb* r = row(img, sy);
        uint8_t* m = seen.data() + static_cast<size_t>(sy) * w;
        // A seed may have been covered by another run since it was pushed, or it may be a border
        // pixel.
        if (m[sx] || !open(r, sx))
            continue;
        // Widens the seed to the longest open, unvisited run in its row.
        int left = sx, right = sx;
        while (left > 0 && !m[left - 1] && open(r, left - 1))
            --left;
        while (right < w - 1 && !m[right + 1] && open(r, right + 1))
            ++right;
        for (int px = left; px <= right; ++px) {
            m[px] = 1;
            r[px] = fill;
        }
        // Pushes one seed per run of open pixels directly above and below. Areas that reach beyond
        // left..right are found later from their own runs.
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            const QRgb* nr = row(img, ny);
            const uint8_t* nm = seen.data() + static_cast<size_t>(ny) * w;
            bool inRun = false;
            for (int px = left; px <= right; ++px) {
                const bool candidate = !nm[px] && open(nr, px);
                if (candidate && !inRun)
                    todo.emplace_back(px, ny);
                inRun = candidate;
            }
        }
    }
}

void paintPicture(QImage& dst, const QImage& src0, double x, double y, double w, double h) {
    if (dst.isNull() || src0.isNull() || !(w > 0) || !(h > 0))
        return;
    const QImage src = isRaster(src0) ? src0 : toRaster(src0);
    // Unscaled at whole-pixel positions: a plain copy.
    if (w == src.width() && h == src.height() && x == std::floor(x) && y == std::floor(y)) {
        bitBlt(dst, static_cast<int>(x), static_cast<int>(y), src.width(), src.height(), src, 0, 0);
        return;
    }
    // Pixel px is covered when x <= px + 0.5 < x + w. For example, x = 2.3 and w = 3 give x0 =
    // ceil(1.8) = 2 and x1 = ceil(4.8) = 5: pixels 2, 3 and 4, with centres 2.5, 3.5 and 4.5.
    const int y0 = std::max(0, static_cast<int>(std::ceil(y - 0.5)));
    const int y1 = std::min(dst.height(), static_cast<int>(std::ceil(y + h - 0.5)));
    const int x0 = std::max(0, static_cast<int>(std::ceil(x - 0.5)));
    const int x1 = std::min(dst.width(), static_cast<int>(std::ceil(x + w - 0.5)));
    // Source pixels per destination pixel on each axis.
    const double fx = src.width() / w, fy = src.height() / h;
    for (int py = y0; py < y1; ++py) {
        // The distance from the centre is never negative here. The clamp only catches rounding at
        // the far edge.
        const int sy = std::clamp(static_cast<int>((py + 0.5 - y) * fy), 0, src.height() - 1);
        const QRgb* s = row(src, sy);
        QRgb* d = row(dst, py);
        for (int px = x0; px < x1; ++px)
            d[px] = s[std::clamp(static_cast<int>((px + 0.5 - x) * fx), 0, src.width() - 1)];
    }
}

namespace {

// One channel of the blend: dst + (src - dst) * alpha / 255, truncated towards zero.
inline QRgb blendPixel(QRgb a, QRgb b, int alpha) {
    // a is the source and b the base. C++ division truncates towards zero. For example, b = 100, a
    // = 50 and alpha = 128 give 100 + (-6400/255) = 100 - 25 = 75. The result never leaves 0..255,
    // because the step is at most the difference.
    const int r = qRed(b) + (qRed(a) - qRed(b)) * alpha / 255;
    const int g = qGreen(b) + (qGreen(a) - qGreen(b)) * alpha / 255;
    const int bl = qBlue(b) + (qBlue(a) - qBlue(b)) * alpha / 255;
    return qRgb(r, g, bl);
}

#if defined(__x86_64__) || defined(__i386__)
// The few pixels after the last whole vector.
// Each row kernel writes out = base + (s - base) * alpha / 255; out may be base.
void blendTail(QRgb* out, const QRgb* d, const QRgb* s, int n, int alpha) {
    // blendPixel takes the source first, so s and d swap places here.
    for (int x = 0; x < n; ++x)
        out[x] = blendPixel(s[x], d[x], alpha);
}

// The vector rows work on |s - d|, whose product with alpha fits 16 bits unsigned, so the
// truncation towards zero becomes a floor of the magnitude and the sign is put back after:
// q = |s - d| * alpha / 255 exactly as (p * 0x8081) >> 23 for every p up to 65025.
__attribute__((target("sse2"))) void blendRowSse2(QRgb* out, const QRgb* d, const QRgb* s, int n, int alpha) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i a16 = _mm_set1_epi16(static_cast<short>(alpha));
    const __m128i k = _mm_set1_epi16(static_cast<short>(0x8081));
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        // Saturating byte subtraction both ways: one of up and down is zero, so OR gives |s - d|
        // per byte.
        const __m128i up = _mm_subs_epu8(sv, dv), down = _mm_subs_epu8(dv, sv);
        const __m128i diff = _mm_or_si128(up, down);
        // Widens to 16 bits and multiplies by alpha. The largest product, 255*255 = 65025, fits
        // unsigned.
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(diff, zero), a16);
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(diff, zero), a16);
        // A high-half multiply by 0x8081 followed by a shift of 7 is the shift by 23. For example,
        // p = 65025 gives 255 and p = 254 gives 0.
        lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, k), 7);
        hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, k), 7);
        // The quotients are at most 255, so packing with saturation leaves them as they are.
        const __m128i q = _mm_packus_epi16(lo, hi);
        // Bytes where s <= d take the quotient away; the others add it. Where s equals d, the
        // quotient is 0 either way.
        const __m128i falling = _mm_cmpeq_epi8(up, zero);
        // Byte adds carry nothing into the next channel, since each result stays within 0..255.
        __m128i r = _mm_add_epi8(dv, _mm_andnot_si128(falling, q));
        r = _mm_sub_epi8(r, _mm_and_si128(falling, q));
        // Forces the alpha byte to 0xff, so the result is opaque whatever came in.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(r, opaque));
    }
    // The last n mod 4 pixels go through the scalar formula.
    blendTail(out + x, d + x, s + x, n - x, alpha);
}

__attribute__((target("avx2"))) void blendRowAvx2(QRgb* out, const QRgb* d, const QRgb* s, int n, int alpha) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a16 = _mm256_set1_epi16(static_cast<short>(alpha));
    const __m256i k = _mm256_set1_epi16(static_cast<short>(0x8081));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    // Unpacking and packing both stay within 128-bit lanes, so pixels keep their order.
    for (; x + 8 <= n; x += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        const __m256i up = _mm256_subs_epu8(sv, dv), down = _mm256_subs_epu8(dv, sv);
        const __m256i diff = _mm256_or_si256(up, down);
        __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(diff, zero), a16);
        __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(diff, zero), a16);
        lo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, k), 7);
        hi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, k), 7);
        const __m256i q = _mm256_packus_epi16(lo, hi);
        const __m256i falling = _mm256_cmpeq_epi8(up, zero);
        __m256i r = _mm256_add_epi8(dv, _mm256_andnot_si256(falling, q));
        r = _mm256_sub_epi8(r, _mm256_and_si256(falling, q));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_or_si256(r, opaque));
    }
    // gcc leaves the upper halves dirty in a target("avx2") function; every legacy SSE
    // instruction after it (the tail here, memcpy and Qt's fills in the caller) would pay for it.
    _mm256_zeroupper();
    // Fewer than 8 pixels remain. The SSE2 kernel takes at most one 4-pixel vector of them and
    // then its scalar tail.
    blendRowSse2(out + x, d + x, s + x, n - x, alpha);
}
#endif

// Plain is always available. Off x86, it is the only path.
bool cpuHas(BlendPath p) {
#if defined(__x86_64__) || defined(__i386__)
    if (p == BlendPath::Avx2)
        return __builtin_cpu_supports("avx2");
    if (p == BlendPath::Sse2)
        return __builtin_cpu_supports("sse2");
#endif
    return p == BlendPath::Plain;
}

BlendPath widestPath() {
    // Tries the widest path first.
    for (BlendPath p : {BlendPath::Avx2, BlendPath::Sse2})
        if (cpuHas(p))
            return p;
    return BlendPath::Plain;
}

std::atomic<BlendPath>& currentPath() {
    // The static is initialised once, thread-safely, at the first call, so CPU detection runs at
    // the first blend or query.
    static std::atomic<BlendPath> path{widestPath()};
    return path;
}

} // namespace

// Relaxed ordering is enough, because no other data is published together with the path.
BlendPath blendPath() { return currentPath().load(std::memory_order_relaxed); }

bool setBlendPath(BlendPath p) {
    // A path the CPU lacks is refused, and the current one stays.
    if (!cpuHas(p))
        return false;
    currentPath().store(p, std::memory_order_relaxed);
    return true;
}

namespace {

// Blends the w x h block: out = base + (src - base) * alpha / 255, base and out at (dx, dy),
// already clipped; base may be out itself.
void blendBlock(QImage& out, const QImage* base, int dx, int dy, int w, int h, const QImage& src, int sx, int sy,
                int alpha) {
    // The base rows are read before out may detach from them: out then writes its own copy.
    auto baseRow = [&](int y) { return base ? row(*base, dy + y) + dx : row(out, dy + y) + dx; };
#if defined(__x86_64__) || defined(__i386__)
    // The path is read once per block, so one call never mixes kernels.
    const BlendPath path = blendPath();
    if (path != BlendPath::Plain) {
        const auto blendRow = path == BlendPath::Avx2 ? blendRowAvx2 : blendRowSse2;
        for (int y = 0; y < h; ++y) {
            const QRgb* b = baseRow(y);
            blendRow(row(out, dy + y) + dx, b, row(src, sy + y) + sx, w, alpha);
        }
        return;
    }
#endif
    // Without vectors: the quotient per channel difference, looked up.
    int table[511];
    // 511 entries cover differences -255..255, indexed by diff + 255, with the same truncation as
    // blendPixel. For example, at alpha 128, entry 205 (diff -50) holds -25.
    for (int diff = -255; diff <= 255; ++diff)
        table[diff + 255] = diff * alpha / 255;
    for (int y = 0; y < h; ++y) {
        const QRgb* s = row(src, sy + y) + sx;
        const QRgb* bs = baseRow(y);
        QRgb* d = row(out, dy + y) + dx;
        for (int x = 0; x < w; ++x) {
            const QRgb a = s[x], b = bs[x];
            d[x] = qRgb(qRed(b) + table[qRed(a) - qRed(b) + 255], qGreen(b) + table[qGreen(a) - qGreen(b) + 255],
                        qBlue(b) + table[qBlue(a) - qBlue(b) + 255]);
        }
    }
}

} // namespace

void alphaBlend(QImage& dst, int dx, int dy, int w, int h, const QImage& src0, int sx, int sy, int alpha) {
    if (dst.isNull() || src0.isNull() || w <= 0 || h <= 0)
        return;
    // The clamp keeps every product within the 65025 the kernels rely on.
    alpha = std::clamp(alpha, 0, 255);
    const QImage src = isRaster(src0) ? src0 : toRaster(src0);
    if (!clip(dst, dx, dy, w, h, src, sx, sy))
        return;
    // Without a base, each output pixel blends with its own previous value.
    blendBlock(dst, nullptr, dx, dy, w, h, src, sx, sy, alpha);
}

bool alphaBlendOnto(QImage& dst, const QImage& base, const QImage& src0, int alpha) {
    if (dst.isNull() || src0.isNull() || base.size() != dst.size() || !isRaster(base))
        return false;
    const QImage src = isRaster(src0) ? src0 : toRaster(src0);
    // A larger source is read from its top-left corner.
    if (src.width() < dst.width() || src.height() < dst.height())
        return false;
    // A surface that is the base itself (shared) gets storage of its own without a copy.
    if (dst.constBits() == base.constBits() || !dst.isDetached())
        dst = QImage(base.size(), QImage::Format_RGB32);
    // Every pixel of dst is written, so fresh uninitialised storage ends fully defined.
    blendBlock(dst, &base, 0, 0, dst.width(), dst.height(), src, 0, 0, std::clamp(alpha, 0, 255));
    return true;
}

void lineTo(QImage& img, int x1, int y1, int x2, int y2, QRgb color) {
    // Bresenham, stopping before the end point.
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    while (!(x == x2 && y == y2)) {
        plot(img, x, y, color);
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

void box(QImage& img, int x1, int y1, int x2, int y2, QRgb color) {
    // Sorting the corners lets the sides be drawn as inclusive 1-pixel rectangles. For example,
    // (5,5) and (2,3) give x 2..5 and y 3..5, with a top side 4 wide.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    fillRect(img, x1, y1, x2 - x1 + 1, 1, color);
    fillRect(img, x1, y2, x2 - x1 + 1, 1, color);
    fillRect(img, x1, y1, 1, y2 - y1 + 1, color);
    fillRect(img, x2, y1, 1, y2 - y1 + 1, color);
}

void fillRect(QImage& img, int x, int y, int w, int h, QRgb color) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    // A zero or negative size leaves x1 <= x0 or y1 <= y0. The max below keeps the fill range from
    // reversing when the rectangle lies left of the image.
    const int x1 = std::min(img.width(), x + w), y1 = std::min(img.height(), y + h);
    for (int py = y0; py < y1; ++py) {
        QRgb* d = row(img, py);
        std::fill(d + x0, d + std::max(x0, x1), color);
    }
}

} // namespace gdi
