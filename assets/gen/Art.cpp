/*
 * Deterministic helpers for drawing generated pictures with Qt: colour arithmetic, hash-based
 * value noise and its fractal sum, gradient fills, per-pixel textures, vector shapes, decorative
 * painters, fonts and file writers. Randomness comes either from hash2 on pixel coordinates and a
 * seed or from an art::Rng built from the seed passed in, so equal arguments draw equal pictures.
 * Texture functions go through perPixel, which converts the image in place to premultiplied ARGB,
 * and through shade, which keeps every channel at or below alpha. Shapes are returned as paths for
 * the caller to fill; painters use save and restore except radialGlow.
 */
#include "Art.h"

#include <QFile>
#include <QImageWriter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace art {

// t is clamped to [0, 1], and alpha is blended too: t 0.25 from black to white gives a grey of
// 0.25.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

// Hue wraps into [0, 360): -30 becomes 330 and 390 becomes 30. Saturation and value are clamped.
QColor hsv(double h, double s, double v, int alpha) {
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360.0;
    return QColor::fromHsvF(float(h / 360.0), float(std::clamp(s, 0.0, 1.0)), float(std::clamp(v, 0.0, 1.0)),
                            float(alpha / 255.0));
}

// Integer hash of a lattice point; unsigned overflow wraps, which is well defined.
static inline uint32_t hash2(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Takes random values from the low 16 bits of the hash at the four surrounding lattice corners and
// blends them with the smoothstep 3t² - 2t³. floor keeps negatives right: x -0.25 gives xi -1 and
// fx 0.75. With x 2.5, fx and sx are both 0.5.
double noise(double x, double y, uint32_t seed) {
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    double fx = x - xi, fy = y - yi;
    auto v = [&](int dx, int dy) { return (hash2(xi + dx, yi + dy, seed) & 0xFFFF) / 65535.0; };
    double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    double a = v(0, 0) + (v(1, 0) - v(0, 0)) * sx;
    double b = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
    return a + (b - a) * sy;
}

// Each octave halves the amplitude, multiplies frequency by 2.03 and offsets the seed by 101.
// Dividing by the summed amplitudes keeps the result in [0, 1]; for three octaves that sum is
// 0.875.
double fbm(double x, double y, int octaves, uint32_t seed) {
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * noise(x, y, seed + uint32_t(i) * 101u);
        norm += amp;
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

QImage canvas(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// Stops are spaced evenly: three stops sit at 0, 0.5 and 1. The max keeps a single stop at 0
// instead of dividing by zero.
void verticalGradient(QImage& img, const std::vector<QColor>& stops) {
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, img.height());
    for (size_t i = 0; i < stops.size(); ++i) g.setColorAt(double(i) / std::max<size_t>(1, stops.size() - 1), stops[i]);
    p.fillRect(img.rect(), g);
}

// The gradient line crosses the centre and is as long as the diagonal, so every corner falls
// between the two colours. Angle 0 runs left to right and 90 runs top to bottom.
void diagonalGradient(QImage& img, const QColor& a, const QColor& b, double angleDeg) {
    QPainter p(&img);
    double r = std::hypot(img.width(), img.height()) / 2;
    double ang = angleDeg * M_PI / 180;
    QPointF c(img.width() / 2.0, img.height() / 2.0), d(std::cos(ang) * r, std::sin(ang) * r);
    QLinearGradient g(c - d, c + d);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(img.rect(), g);
}

// Fades to a transparent copy of the same colour. The pen and brush on p stay changed after the
// call.
void radialGlow(QPainter& p, QPointF c, double r, const QColor& col) {
    QRadialGradient g(c, r);
    g.setColorAt(0, col);
    g.setColorAt(1, withAlpha(col, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

// Each disc draws centre, radius, colour and strength from rng in a fixed order, so a seed always
// gives the same layout. The alpha is 70 % at the centre, full at 0.82 and half at 0.92, which
// gives a brighter rim.
void bokeh(QPainter& p, const QRectF& area, int count, const std::vector<QColor>& colours, double rMin, double rMax,
           uint64_t seed) {
    Rng rng(seed);
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        QPointF c(rng.range(area.left(), area.right()), rng.range(area.top(), area.bottom()));
        double r = rng.range(rMin, rMax);
        QColor col = colours[size_t(rng.below(int(colours.size())))];
        int a = int(rng.range(0.25, 0.8) * col.alpha());
        QRadialGradient g(c, r);
        g.setColorAt(0, withAlpha(col, a * 7 / 10));
        g.setColorAt(0.82, withAlpha(col, a));
        g.setColorAt(0.92, withAlpha(col, a / 2));
        g.setColorAt(1, withAlpha(col, 0));
        p.setBrush(g);
        p.drawEllipse(c, r, r);
    }
    p.restore();
}

// The callback receives x, y and the current premultiplied pixel and returns the new pixel.
template <typename F>
static void perPixel(QImage& img, F f) {
    if (img.format() != QImage::Format_ARGB32_Premultiplied)
        img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) row[x] = f(x, y, row[x]);
    }
}

// Worked case with alpha 255 and channel 100: d 0.5 gives 100 + 155 × 0.5, rounded to 178, and d
// -0.5 gives 50.
static inline QRgb shade(QRgb px, double d) {
    // d in about [-1, 1]: brightens or darkens while keeping alpha and premultiplication.
    int a = qAlpha(px);
    auto ch = [&](int v) {
        double nv = d >= 0 ? v + (a - v) * d : v * (1 + d);
        return std::clamp(int(nv + 0.5), 0, a);
    };
    return qRgba(ch(qRed(px)), ch(qGreen(px)), ch(qBlue(px)), a);
}

// n lies in [-0.5, 0.5], so each pixel moves by at most half of amount.
void grain(QImage& img, double amount, uint32_t seed) {
    perPixel(img, [&](int x, int y, QRgb px) {
        double n = (hash2(x, y, seed) & 0xFFFF) / 65535.0 - 0.5;
        return shade(px, n * amount);
    });
}

void paper(QImage& img, double amount, uint32_t seed) {
    perPixel(img, [&](int x, int y, QRgb px) {
        // Dividing x by 3 and y by 40 stretches the fibres along y.
        double fib = fbm(x / 3.0, y / 40.0, 2, seed) - 0.5;
        double blot = fbm(x / 90.0, y / 90.0, 4, seed + 7) - 0.5;
        double fine = (hash2(x, y, seed + 3) & 0xFF) / 255.0 - 0.5;
        return shade(px, amount * (0.35 * fib + 0.9 * blot + 0.25 * fine));
    });
}

// Two sine waves give the weave. Noise is taken on x/2, so columns come in pairs, and the fixed
// seed 77 gives the same pattern on every call.
void linen(QImage& img, double amount) {
    perPixel(img, [&](int x, int y, QRgb px) {
        double w = std::sin(x * 1.9) * 0.5 + std::sin(y * 2.1) * 0.5;
        double n = (hash2(x / 2, y, 77) & 0xFF) / 255.0 - 0.5;
        return shade(px, amount * (0.6 * w + 0.4 * n) * 0.5);
    });
}

// Noise up to 0.45 adds no tint; the blend reaches amount at about 0.905. The tint is scaled by
// the pixel's alpha, and the tint's own alpha is not used.
void clouds(QImage& img, const QColor& tint, double amount, double scale, uint32_t seed) {
    QRgb t = tint.rgba();
    perPixel(img, [&](int x, int y, QRgb px) {
        double n = fbm(x / scale, y / scale, 5, seed);
        double k = std::clamp((n - 0.45) * 2.2, 0.0, 1.0) * amount;
        int a = qAlpha(px);
        auto ch = [&](int v, int tv) { return std::clamp(int(v + (tv * a / 255 - v) * k + 0.5), 0, a); };
        return qRgba(ch(qRed(px), qRed(t)), ch(qGreen(px), qGreen(t)), ch(qBlue(px), qBlue(t)), a);
    });
}

// d is 0 at the centre and 1 at the corners. Halfway, 0.5 to the power 2.2 is about 0.22 of
// strength.
void vignette(QImage& img, double strength) {
    double cx = img.width() / 2.0, cy = img.height() / 2.0, rr = std::hypot(cx, cy);
    perPixel(img, [&](int x, int y, QRgb px) {
        double d = std::hypot(x - cx, y - cy) / rr;
        return shade(px, -strength * std::pow(d, 2.2));
    });
}

// The point sits at 0.45 × s below c and the top notch at 0.3 × s above it; the two cubics mirror
// each other.
QPainterPath heart(QPointF c, double s) {
    QPainterPath p;
    p.moveTo(c.x(), c.y() + s * 0.45);
    p.cubicTo(c.x() - s * 0.9, c.y() - s * 0.1, c.x() - s * 0.5, c.y() - s * 0.75, c.x(), c.y() - s * 0.3);
    p.cubicTo(c.x() + s * 0.5, c.y() - s * 0.75, c.x() + s * 0.9, c.y() - s * 0.1, c.x(), c.y() + s * 0.45);
    p.closeSubpath();
    return p;
}

// Draws 2n vertices that alternate between outer and inner radius, 180/n degrees apart. The
// default rotation -90 puts the first point straight up in y-down coordinates.
QPainterPath star(QPointF c, double ro, double ri, int n, double rot) {
    QPainterPath p;
    for (int i = 0; i < n * 2; ++i) {
        double a = (rot + i * 180.0 / n) * M_PI / 180;
        double r = (i % 2) ? ri : ro;
        QPointF q(c.x() + std::cos(a) * r, c.y() + std::sin(a) * r);
        if (i == 0) p.moveTo(q); else p.lineTo(q);
    }
    p.closeSubpath();
    return p;
}

// Each petal is a lens from the centre to its tip. Uniting the petals gives one outline, so
// overlaps are filled rather than cancelled.
QPainterPath flower(QPointF c, double r, int petals, double rot, double pw) {
    QPainterPath p;
    for (int i = 0; i < petals; ++i) {
        double a = (rot + i * 360.0 / petals) * M_PI / 180;
        QPointF dir(std::cos(a), std::sin(a)), nrm(-std::sin(a), std::cos(a));
        QPointF tip = c + dir * r;
        QPainterPath pet;
        pet.moveTo(c);
        pet.cubicTo(c + dir * (r * 0.3) + nrm * (r * pw), tip + nrm * (r * pw * 0.6) - dir * (r * 0.1), tip);
        pet.cubicTo(tip - nrm * (r * pw * 0.6) - dir * (r * 0.1), c + dir * (r * 0.3) - nrm * (r * pw), c);
        p = p.united(pet);
    }
    return p;
}

QPainterPath leaf(QPointF base, double len, double angleDeg, double w) {
    double a = angleDeg * M_PI / 180;
    QPointF dir(std::cos(a), std::sin(a)), nrm(-std::sin(a), std::cos(a));
    QPointF tip = base + dir * len;
    QPainterPath p;
    p.moveTo(base);
    p.cubicTo(base + dir * (len * 0.3) + nrm * (len * w), tip - dir * (len * 0.25) + nrm * (len * w * 0.5), tip);
    p.cubicTo(tip - dir * (len * 0.25) - nrm * (len * w * 0.5), base + dir * (len * 0.3) - nrm * (len * w), base);
    return p;
}

QPainterPath roundedRect(const QRectF& r, double radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// Six arms 60 degrees apart, each with side branches at 0.55 and 0.3 of the radius.
void snowflake(QPainter& p, QPointF c, double r, double rot, const QColor& col, double width) {
    p.save();
    p.setPen(QPen(col, width, Qt::SolidLine, Qt::RoundCap));
    p.translate(c);
    p.rotate(rot);
    for (int i = 0; i < 6; ++i) {
        p.drawLine(QPointF(0, 0), QPointF(0, -r));
        p.drawLine(QPointF(0, -r * 0.55), QPointF(-r * 0.25, -r * 0.75));
        p.drawLine(QPointF(0, -r * 0.55), QPointF(r * 0.25, -r * 0.75));
        p.drawLine(QPointF(0, -r * 0.3), QPointF(-r * 0.15, -r * 0.42));
        p.drawLine(QPointF(0, -r * 0.3), QPointF(r * 0.15, -r * 0.42));
        p.rotate(60);
    }
    p.restore();
}

// A four-point star made of quadratic curves pulled toward the centre, over a glow at half alpha.
void sparkle(QPainter& p, QPointF c, double r, const QColor& col) {
    p.save();
    radialGlow(p, c, r * 0.9, withAlpha(col, col.alpha() / 2));
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    s.quadTo(c, QPointF(c.x() + r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() + r));
    s.quadTo(c, QPointF(c.x() - r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() - r));
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawPath(s);
    p.restore();
}

// Leaves start 10 × scale along the path, repeat every 14 to 24 × scale, stop 6 × scale before the
// end and alternate sides. angleAtPercent turns counterclockwise, hence the negation for y-down
// drawing. About 28 % of leaves get a five-petal blossom 7 × scale to their side.
void vine(QPainter& p, const QPainterPath& path, const QColor& stem, const QColor& leafCol, const QColor& bloom,
          uint64_t seed, double scale) {
    Rng rng(seed);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(stem, 2.2 * scale, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    double len = path.length();
    int side = 1;
    for (double d = 10 * scale; d < len - 6 * scale; d += rng.range(14, 24) * scale) {
        double t = path.percentAtLength(d);
        QPointF at = path.pointAtPercent(t);
        double ang = -path.angleAtPercent(t);
        side = -side;
        p.setPen(Qt::NoPen);
        QColor lc = mix(leafCol, stem, rng.range(0, 0.35));
        p.setBrush(lc);
        p.drawPath(leaf(at, rng.range(9, 15) * scale, ang + side * rng.range(35, 60), 0.38));
        if (rng.chance(0.28)) {
            QPointF bc = at + QPointF(std::cos((ang + side * 90) * M_PI / 180), std::sin((ang + side * 90) * M_PI / 180)) *
                                  (7 * scale);
            double br = rng.range(4.5, 7) * scale;
            p.setBrush(mix(bloom, Qt::white, rng.range(0, 0.3)));
            p.drawPath(flower(bc, br, 5, rng.range(0, 72), 0.6));
            p.setBrush(QColor(255, 220, 120));
            p.drawEllipse(bc, br * 0.28, br * 0.28);
        }
    }
    p.restore();
}

// The pixel size is rounded and at least 1: 12.5 gives 13 and 0.3 gives 1.
QFont cjk(double px, bool bold) {
    QFont f("WenQuanYi Zen Hei");
    f.setPixelSize(std::max(1, int(px + 0.5)));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont sans(double px, bool bold) {
    QFont f("Liberation Sans");
    f.setPixelSize(std::max(1, int(px + 0.5)));
    f.setBold(bold);
    return f;
}

QFont serif(double px, bool bold, bool italic) {
    QFont f("DejaVu Serif");
    f.setPixelSize(std::max(1, int(px + 0.5)));
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// With blur above 0 the offsets step by blur/2 from -blur to +blur, making 25 shadow copies moved
// down and right. Each copy gets three 25ths of the shadow alpha, with a floor of 8: alpha 200
// gives 24 per copy.
void shadowText(QPainter& p, const QRectF& box, int flags, const QString& text, const QColor& fg, const QColor& shadow,
                double blur) {
    p.save();
    int steps = 0;
    for (double dx = -blur; dx <= blur + 0.01; dx += blur / 2)
        for (double dy = -blur; dy <= blur + 0.01; dy += blur / 2) ++steps;
    QColor s = withAlpha(shadow, std::max(8, shadow.alpha() * 3 / std::max(1, steps)));
    p.setPen(s);
    for (double dx = -blur; dx <= blur + 0.01; dx += blur / 2)
        for (double dy = -blur; dy <= blur + 0.01; dy += blur / 2)
            p.drawText(box.translated(dx + 1, dy + 1.5), flags, text);
    p.setPen(fg);
    p.drawText(box, flags, text);
    p.restore();
}

// Rows are padded to four bytes: width 101 needs 303 bytes and is written as 304. The positive
// height makes the file bottom-up, so rows are written from the last one. The compression field is
// left 0 by the zeroed header, and bytes are swapped from RGB to BGR.
bool saveBmp24(const QImage& src, const std::string& path) {
    QImage img = src.convertToFormat(QImage::Format_RGB888);
    const int w = img.width(), h = img.height();
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t dataSize = uint32_t(stride) * uint32_t(h);
    unsigned char hdr[54] = {};
    auto put32 = [&](int off, uint32_t v) { for (int i = 0; i < 4; ++i) hdr[off + i] = (v >> (8 * i)) & 0xFF; };
    auto put16 = [&](int off, uint16_t v) { hdr[off] = v & 0xFF; hdr[off + 1] = v >> 8; };
    hdr[0] = 'B';
    hdr[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, dataSize);
    put32(38, 3780);  // 96 DPI
    put32(42, 3780);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(hdr, 1, 54, f);
    std::vector<unsigned char> row(size_t(stride), 0);
    for (int y = h - 1; y >= 0; --y) {
        const unsigned char* s = img.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[size_t(x) * 3 + 0] = s[x * 3 + 2];
            row[size_t(x) * 3 + 1] = s[x * 3 + 1];
            row[size_t(x) * 3 + 2] = s[x * 3 + 0];
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    // The result reflects only whether the file could be opened and closed.
    return std::fclose(f) == 0;
}

bool saveJpeg(const QImage& img, const std::string& path, int quality) {
    QImageWriter w(QString::fromStdString(path), "jpg");
    w.setQuality(quality);
    w.setOptimizedWrite(true);
    // JPEG holds no alpha, so the image is converted to RGB32 first.
    return w.write(img.convertToFormat(QImage::Format_RGB32));
}

bool savePng(const QImage& img, const std::string& path) {
    QImageWriter w(QString::fromStdString(path), "png");
    return w.write(img);
}

// Smooth scaling that ignores aspect ratio: for example, a 256-pixel image drawn at four times
// size comes down to 64.
QImage downsample(const QImage& big, int w, int h) {
    return big.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace art
