// Drawing helpers shared by every picture of the delivered files.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// Small deterministic generator, so that every build writes the same files.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) { next(); }
    uint64_t next() {
        s_ ^= s_ >> 12; s_ ^= s_ << 25; s_ ^= s_ >> 27;
        return s_ * 2685821657736338717ull;
    }
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double a, double b) { return a + (b - a) * uniform(); }
    int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
    bool chance(double p) { return uniform() < p; }
private:
    uint64_t s_;
};

QColor mix(const QColor& a, const QColor& b, double t);
QColor withAlpha(QColor c, int alpha);
QColor hsv(double h, double s, double v, int alpha = 255);

// Smooth value noise in [0, 1] and its fractal sum.
double noise(double x, double y, uint32_t seed);
double fbm(double x, double y, int octaves, uint32_t seed);

QImage canvas(int w, int h, const QColor& fill = Qt::transparent);
void verticalGradient(QImage& img, const std::vector<QColor>& stops);
void diagonalGradient(QImage& img, const QColor& a, const QColor& b, double angleDeg);
void radialGlow(QPainter& p, QPointF c, double r, const QColor& col);
// Soft out-of-focus light discs.
void bokeh(QPainter& p, const QRectF& area, int count, const std::vector<QColor>& colours, double rMin,
           double rMax, uint64_t seed);
// Textures blended over an opaque picture.
void grain(QImage& img, double amount, uint32_t seed);
void paper(QImage& img, double amount, uint32_t seed);
void linen(QImage& img, double amount);
void clouds(QImage& img, const QColor& tint, double amount, double scale, uint32_t seed);
void vignette(QImage& img, double strength);

QPainterPath heart(QPointF c, double size);
QPainterPath star(QPointF c, double rOuter, double rInner, int points, double rotDeg = -90);
QPainterPath flower(QPointF c, double r, int petals, double rotDeg, double petalWidth = 0.55);
QPainterPath leaf(QPointF base, double length, double angleDeg, double width = 0.35);
QPainterPath roundedRect(const QRectF& r, double radius);
void snowflake(QPainter& p, QPointF c, double r, double rotDeg, const QColor& col, double width);
void sparkle(QPainter& p, QPointF c, double r, const QColor& col);
// A vine of leaves and small blossoms along a path.
void vine(QPainter& p, const QPainterPath& path, const QColor& stem, const QColor& leafCol,
          const QColor& bloom, uint64_t seed, double scale = 1.0);

QFont cjk(double px, bool bold = false);
QFont sans(double px, bool bold = false);
QFont serif(double px, bool bold = false, bool italic = false);
// Text with a soft shadow, placed by its centre.
void shadowText(QPainter& p, const QRectF& box, int flags, const QString& text, const QColor& fg,
                const QColor& shadow, double blurPx = 2.0);

bool saveBmp24(const QImage& img, const std::string& path);
bool saveJpeg(const QImage& img, const std::string& path, int quality = 90);
bool savePng(const QImage& img, const std::string& path);

// Scales a picture by an integer supersampling factor back down, for clean small icons.
QImage downsample(const QImage& big, int w, int h);

}  // namespace art
