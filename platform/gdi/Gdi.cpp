#include "Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace gdi {

namespace {

inline QRgb* row(QImage& img, int y) { return reinterpret_cast<QRgb*>(img.scanLine(y)); }
inline const QRgb* row(const QImage& img, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y)); }

inline void plot(QImage& img, int x, int y, QRgb c) {
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
        row(img, y)[x] = c;
}

// Clips a block copy against the source, then against the destination; false when nothing is left.
bool clip(const QImage& dst, int& dx, int& dy, int& w, int& h, const QImage& src, int& sx, int& sy) {
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    w = std::min({w, src.width() - sx, dst.width() - dx});
    h = std::min({h, src.height() - sy, dst.height() - dy});
    return w > 0 && h > 0;
}

bool isRaster(const QImage& img) {
    return img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32;
}

} // namespace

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
                d[x] = qRgb((qRed(s[x]) * al + 255 * (255 - al)) / 255, (qGreen(s[x]) * al + 255 * (255 - al)) / 255,
                            (qBlue(s[x]) * al + 255 * (255 - al)) / 255);
            }
        }
        return out;
    }
    return img.convertToFormat(QImage::Format_RGB32);
}

void bitBlt(QImage& dst, int dx, int dy, int w, int h, const QImage& src0, int sx, int sy) {
    if (dst.isNull() || src0.isNull() || w <= 0 || h <= 0)
        return;
    const QImage src = isRaster(src0) ? src0 : toRaster(src0);
    if (!clip(dst, dx, dy, w, h, src, sx, sy))
        return;
    for (int y = 0; y < h; ++y)
        std::memcpy(row(dst, dy + y) + dx, row(src, sy + y) + sx, static_cast<size_t>(w) * sizeof(QRgb));
}

void stretchBlt(QImage& dst, const QRect& to, const QImage& src0, const QRect& from) {
    if (dst.isNull() || src0.isNull() || to.width() <= 0 || to.height() <= 0 || from.width() <= 0 ||
        from.height() <= 0)
        return;
    const QImage src = isRaster(src0) ? src0 : toRaster(src0);
    const int y0 = std::max(0, to.top()), y1 = std::min(dst.height(), to.top() + to.height());
    const int x0 = std::max(0, to.left()), x1 = std::min(dst.width(), to.left() + to.width());
    for (int y = y0; y < y1; ++y) {
        const int sy = from.top() + static_cast<int>((static_cast<int64_t>(y - to.top()) * from.height()) / to.height());
        if (sy < 0 || sy >= src.height())
            continue;
        const QRgb* s = row(src, sy);
        QRgb* d = row(dst, y);
        for (int x = x0; x < x1; ++x) {
            const int sx = from.left() + static_cast<int>((static_cast<int64_t>(x - to.left()) * from.width()) / to.width());
            if (sx >= 0 && sx < src.width())
                d[x] = s[sx];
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
    const int y0 = std::max(0, static_cast<int>(std::ceil(y - 0.5)));
    const int y1 = std::min(dst.height(), static_cast<int>(std::ceil(y + h - 0.5)));
    const int x0 = std::max(0, static_cast<int>(std::ceil(x - 0.5)));
    const int x1 = std::min(dst.width(), static_cast<int>(std::ceil(x + w - 0.5)));
    const double fx = src.width() / w, fy = src.height() / h;
    for (int py = y0; py < y1; ++py) {
        const int sy = std::clamp(static_cast<int>((py + 0.5 - y) * fy), 0, src.height() - 1);
        const QRgb* s = row(src, sy);
        QRgb* d = row(dst, py);
        for (int px = x0; px < x1; ++px)
            d[px] = s[std::clamp(static_cast<int>((px + 0.5 - x) * fx), 0, src.width() - 1)];
    }
}

void alphaBlend(QImage& dst, int dx, int dy, int w, int h, const QImage& src0, int sx, int sy, int alpha) {
    if (dst.isNull() || src0.isNull() || w <= 0 || h <= 0)
        return;
    alpha = std::clamp(alpha, 0, 255);
    const QImage src = isRaster(src0) ? src0 : toRaster(src0);
    if (!clip(dst, dx, dy, w, h, src, sx, sy))
        return;
    // Per-channel lookup of (s - d) * alpha / 255 for every difference, truncated towards zero.
    int table[511];
    for (int diff = -255; diff <= 255; ++diff)
        table[diff + 255] = diff * alpha / 255;
    for (int y = 0; y < h; ++y) {
        const QRgb* s = row(src, sy + y) + sx;
        QRgb* d = row(dst, dy + y) + dx;
        for (int x = 0; x < w; ++x) {
            const QRgb a = s[x], b = d[x];
            const int r = qRed(b) + table[qRed(a) - qRed(b) + 255];
            const int g = qGreen(b) + table[qGreen(a) - qGreen(b) + 255];
            const int bl = qBlue(b) + table[qBlue(a) - qBlue(b) + 255];
            d[x] = qRgb(r, g, bl);
        }
    }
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
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    fillRect(img, x1, y1, x2 - x1 + 1, 1, color);
    fillRect(img, x1, y2, x2 - x1 + 1, 1, color);
    fillRect(img, x1, y1, 1, y2 - y1 + 1, color);
    fillRect(img, x2, y1, 1, y2 - y1 + 1, color);
}

void fillRect(QImage& img, int x, int y, int w, int h, QRgb color) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(img.width(), x + w), y1 = std::min(img.height(), y + h);
    for (int py = y0; py < y1; ++py) {
        QRgb* d = row(img, py);
        std::fill(d + x0, d + std::max(x0, x1), color);
    }
}

} // namespace gdi
