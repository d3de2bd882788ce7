// Backgrounds behind the standard pictures and titles, the welcome picture and the window templates.
#include "Art.h"
#include "Generators.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace art;

namespace gen {

// Joins with a forward slash and converts the name with QString::toStdString, which gives UTF-8,
// so the non-ASCII template and folder names become UTF-8 bytes in the returned path.
std::string path(const std::string& dir, const QString& name) {
    return dir + "/" + name.toStdString();
}

// Built once on first call as a function-local static. writePictures loops over its size and
// passes each position to styleTemplate, so the order here must match the cases there: positions 0
// to 6 hit the numbered cases and position 7 reaches the default branch and the last entry of the
// hue table.
const std::vector<QString>& templateNames() {
    static const std::vector<QString> names{"宝宝成长", "浪漫婚礼", "青春记忆", "山水旅途",
                                            "节日喜庆", "温馨家园", "星空梦境", "简约商务"};
    return names;
}

namespace {

// Top and bottom are the ends of the vertical gradient in background's palette path, which also
// blends them for the middle stop; accent and light are the tints its patterns draw with.
struct Palette {
    QColor top, bottom, accent, light;
};

// Fourteen entries. background picks one with (k*5+3)%14, and because 5 and 14 share no factor,
// any 14 consecutive k values use every palette once.
const std::vector<Palette>& palettes() {
    static const std::vector<Palette> p{
        {QColor(196, 226, 247), QColor(120, 170, 220), QColor(255, 255, 255), QColor(235, 246, 255)},  // sky
        {QColor(206, 240, 222), QColor(96, 170, 140), QColor(250, 255, 240), QColor(232, 250, 240)},   // mint
        {QColor(255, 224, 200), QColor(235, 140, 120), QColor(255, 246, 220), QColor(255, 240, 228)},  // peach
        {QColor(226, 214, 246), QColor(140, 112, 196), QColor(255, 240, 255), QColor(244, 236, 255)},  // lilac
        {QColor(190, 236, 236), QColor(40, 130, 150), QColor(220, 255, 250), QColor(220, 248, 248)},   // sea
        {QColor(255, 210, 140), QColor(200, 80, 110), QColor(255, 240, 200), QColor(255, 232, 200)},   // sunset
        {QColor(214, 232, 190), QColor(80, 130, 70), QColor(250, 250, 220), QColor(236, 246, 222)},    // forest
        {QColor(60, 72, 130), QColor(14, 18, 48), QColor(255, 240, 190), QColor(120, 140, 210)},       // night
        {QColor(250, 244, 228), QColor(214, 196, 160), QColor(255, 255, 250), QColor(255, 250, 238)},  // cream
        {QColor(255, 222, 232), QColor(214, 110, 150), QColor(255, 248, 252), QColor(255, 238, 244)},  // rose
        {QColor(255, 248, 196), QColor(230, 186, 70), QColor(255, 255, 236), QColor(255, 252, 226)},   // lemon
        {QColor(255, 208, 190), QColor(226, 96, 80), QColor(255, 240, 230), QColor(255, 232, 222)},    // coral
        {QColor(205, 215, 230), QColor(90, 104, 128), QColor(240, 244, 250), QColor(232, 238, 246)},   // slate
        {QColor(232, 246, 210), QColor(150, 196, 80), QColor(255, 255, 240), QColor(244, 252, 232)},   // spring
    };
    return p;
}

// Draws n wedges out of c, starting every 360/n degrees, each spanning `spread` degrees, so the
// gaps between wedges stay empty; for example n=14 and spread 7 gives 7-degree wedges starting
// about 25.7 degrees apart. The 1600 px arm length exceeds the 1000 px diagonal of an 800x600
// picture, so wedges reach past the edges even from centres above the top. A radial gradient of
// radius 900 fades each wedge to transparent. save/restore keeps the caller's pen and brush.
void rays(QPainter& p, QPointF c, int n, const QColor& col, double spread) {
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        double a0 = (i * 360.0 / n) * M_PI / 180, a1 = a0 + spread * M_PI / 180;
        QPainterPath path;
        path.moveTo(c);
        path.lineTo(c + QPointF(std::cos(a0), std::sin(a0)) * 1600);
        path.lineTo(c + QPointF(std::cos(a1), std::sin(a1)) * 1600);
        path.closeSubpath();
        QRadialGradient g(c, 900);
        g.setColorAt(0, col);
        g.setColorAt(1, withAlpha(col, 0));
        p.setBrush(g);
        p.drawPath(path);
    }
    p.restore();
}

// The Rng is seeded here, so the same seed always gives the same bands. Band i sits at 45% to 100%
// of the height; with count 5 and height 600 the baselines are 270, 352.5, 435, 517.5 and 600.
// std::max(1, count-1) keeps a single band from dividing by zero.
void waves(QPainter& p, const QRectF& r, int count, const QColor& col, double amp, uint64_t seed) {
    Rng rng(seed);
    p.save();
    for (int i = 0; i < count; ++i) {
        double y0 = r.top() + r.height() * (0.45 + 0.55 * i / std::max(1, count - 1));
        // A random phase and 1.2 to 2.4 sine cycles across the width give each band its own shape.
        double ph = rng.range(0, 6.28), fr = rng.range(1.2, 2.4);
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        // Samples every 8 px and runs up to 4 px past the right edge, so the last sample is not
        // short of the border. The amplitude shrinks by up to 30% for later bands.
        for (double x = r.left(); x <= r.right() + 4; x += 8)
            path.lineTo(x, y0 + amp * std::sin(ph + fr * 6.28 * (x - r.left()) / r.width()) * (1 - 0.3 * i / count));
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        // Integer arithmetic: later bands, drawn over earlier ones, get more opaque. With alpha
        // 120 and count 5, band 0 gets 120*2/7 = 34 and band 4 gets 120*6/7 = 102.
        p.setBrush(withAlpha(col, col.alpha() * (i + 2) / (count + 2)));
        p.drawPath(path);
    }
    p.restore();
}

// Lays a hexagonal grid of dots. Rows are spacing*0.866 apart (the height of an equilateral
// triangle), and odd rows shift by half a spacing. Both loops go one spacing past the edge so dots
// cut by the border still appear; for spacing 34 the rows fall about 29.4 px apart.
void dots(QPainter& p, const QRectF& r, double spacing, double rad, const QColor& col) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    int row = 0;
    for (double y = r.top(); y < r.bottom() + spacing; y += spacing * 0.866, ++row)
        for (double x = r.left() + (row % 2) * spacing / 2; x < r.right() + spacing; x += spacing)
            p.drawEllipse(QPointF(x, y), rad, rad);
    p.restore();
}

// Rotates about the rect's centre and draws bars `width` wide with equal gaps. The bars run from
// -d to d, where d is the diagonal (1000 for 800x600), so the rotated set still covers every
// corner.
void stripes(QPainter& p, const QRectF& r, double width, const QColor& col) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.translate(r.center());
    p.rotate(-35);
    double d = std::hypot(r.width(), r.height());
    for (double x = -d; x < d; x += width * 2) p.drawRect(QRectF(x, -d, width, 2 * d));
    p.restore();
}

// Opens its own QPainter on img, so no other painter may be active on the same image;
// styleTemplate ends its painter before this call and begins it again after. The grid has side 90
// and row height about 77.9, and it starts one cell before and ends two cells after each edge.
// Each cell holds an upward and a downward triangle.
void triangles(QImage& img, uint64_t seed, double amount) {
    Rng rng(seed);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    double s = 90;
    for (int j = -1; j < img.height() / (s * 0.866) + 2; ++j)
        for (int i = -1; i < img.width() / s + 2; ++i) {
            for (int up = 0; up < 2; ++up) {
                // j%2 is -1 for row -1 in C++, so that row shifts by -s/2 instead of +s/2. Rows
                // still alternate.
                double x = i * s + (j % 2) * s / 2, y = j * s * 0.866;
                QPolygonF tri;
                if (up) tri << QPointF(x, y) << QPointF(x + s, y) << QPointF(x + s / 2, y + s * 0.866);
                else tri << QPointF(x + s / 2, y + s * 0.866) << QPointF(x + s * 1.5, y + s * 0.866) << QPointF(x + s, y);
                // One draw decides both tint and strength: below 0.5 lightens and above darkens,
                // growing with distance from 0.5. With amount 0.06, v=0 gives white alpha 7 and
                // v=1 gives black alpha 4.
                double v = rng.uniform();
                p.setPen(Qt::NoPen);
                p.setBrush(v < 0.5 ? QColor(255, 255, 255, int(amount * 255 * (0.5 - v)))
                                   : QColor(0, 0, 0, int(amount * 160 * (v - 0.5))));
                p.drawPolygon(tri);
            }
        }
}

// Draws back layers first, so nearer layers cover them. Layer l's baseline sits at 55% + 12% of
// the height per layer; with a 600 px rect that is 330, 402 and 474. Each layer takes a fresh
// 32-bit seed from the shared Rng, so layers differ but repeat for the same seed. The pen and
// brush are set without save/restore, so the painter is left with no pen and the last gradient
// brush.
void mountains(QPainter& p, const QRectF& r, const QColor& col, int layers, uint64_t seed) {
    Rng rng(seed);
    for (int l = 0; l < layers; ++l) {
        double base = r.top() + r.height() * (0.55 + 0.12 * l);
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        uint32_t sd = uint32_t(rng.next());
        for (double x = r.left(); x <= r.right() + 6; x += 6) {
            // fbm is sampled along x with a per-layer second coordinate, and 0.5 is subtracted
            // before scaling. The scale falls by 0.08 of the height per layer, so nearer layers
            // are flatter, and the whole ridge is raised 5% of the height.
            double h = fbm(x / 260.0, l * 3.1, 4, sd) - 0.5;
            path.lineTo(x, base - h * r.height() * (0.5 - 0.08 * l) - r.height() * 0.05);
        }
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        QLinearGradient g(0, base - r.height() * 0.3, 0, r.bottom());
        // Nearer layers get less white: layer 0 mixes 0.55 toward white, layer 2 0.21 and layer 3
        // only 0.04. The gradient then fades from alpha 230 to a lighter 120 toward the bottom.
        QColor c = mix(col, QColor(255, 255, 255), 0.55 - 0.17 * l);
        g.setColorAt(0, withAlpha(c, 230));
        g.setColorAt(1, withAlpha(mix(c, QColor(255, 255, 255), 0.6), 120));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(path);
    }
}

// Outline-only motifs on a grid, with every other row shifted half a cell. With cell 96 each motif
// is a 4-petal flower of radius about 26.9, a centre ring of radius about 7.7, and four leaves
// about 40.3 px out along the axes. The row parity comes from absolute y, which matches the row
// count only because callers pass rects starting at y=0.
void damask(QPainter& p, const QRectF& r, const QColor& col, double cell) {
    p.save();
    p.setPen(QPen(col, 1.4));
    p.setBrush(Qt::NoBrush);
    for (double y = r.top(); y < r.bottom() + cell; y += cell)
        for (double x = r.left(); x < r.right() + cell; x += cell) {
            QPointF c(x + (int(y / cell) % 2) * cell / 2, y);
            p.drawPath(flower(c, cell * 0.28, 4, 45, 0.45));
            p.drawEllipse(c, cell * 0.08, cell * 0.08);
            for (int k = 0; k < 4; ++k) {
                double a = k * M_PI / 2;
                QPointF q = c + QPointF(std::cos(a), std::sin(a)) * cell * 0.42;
                p.drawPath(leaf(q, cell * 0.12, k * 90 + 90, 0.4));
            }
        }
    p.restore();
}

void auspiciousClouds(QPainter& p, QPointF c, double s, const QColor& col, double width) {
    // A stylised cloud scroll: three spirals joined by a base line.
    p.save();
    p.setPen(QPen(col, width, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Each spiral has 61 points turning 1.6 times from the top (pi/2), with the radius shrinking
    // to 20% of r. Negating the sine turns Qt's downward y into an upward one, and mirror reverses
    // the direction of the turn.
    auto spiral = [&](QPointF o, double r, bool mirror) {
        QPainterPath path;
        for (int i = 0; i <= 60; ++i) {
            double t = i / 60.0;
            double a = (mirror ? -1 : 1) * t * 1.6 * M_PI * 2 + M_PI / 2;
            double rr = r * (1 - t * 0.8);
            QPointF q = o + QPointF(std::cos(a) * rr, -std::sin(a) * rr);
            if (i == 0) path.moveTo(q); else path.lineTo(q);
        }
        p.drawPath(path);
    };
    // Left, raised centre and right spirals. The base line, 0.32s below c, spans -0.9s to 0.95s
    // and ties them together.
    spiral(c + QPointF(-s * 0.55, 0), s * 0.32, false);
    spiral(c + QPointF(0, -s * 0.22), s * 0.42, true);
    spiral(c + QPointF(s * 0.6, 0.02 * s), s * 0.3, true);
    p.drawLine(c + QPointF(-s * 0.9, s * 0.32), c + QPointF(s * 0.95, s * 0.32));
    p.restore();
}

}  // namespace

// Returns an 800x600 picture. k 0 to 6 are hand-made themes that return early. Other k values take
// the palette path below, whose remainder index needs k to be non-negative; writePictures passes 0
// to 33.
QImage background(int k) {
    QImage img = canvas(800, 600, Qt::white);
    const QRectF R(0, 0, 800, 600);
    // Every random element derives from this, so a given k always gives the same picture; for
    // example k=10 gives seed 79207.
    auto seed = uint64_t(k) * 7919 + 17;
    switch (k) {
    case 0: {  // 经典: wine red with a gold damask
        verticalGradient(img, {QColor(122, 24, 40), QColor(84, 12, 28), QColor(52, 6, 18)});
        {
            // The painter lives in its own block, so it has finished drawing before vignette and
            // grain receive the image; other cases call p.end() for the same reason.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            damask(p, R, QColor(230, 190, 110, 38), 96);
            radialGlow(p, QPointF(400, 280), 420, QColor(255, 200, 160, 60));
        }
        vignette(img, 0.45);
        grain(img, 0.05, 3);
        return img;
    }
    case 1: {  // 感恩: warm autumn light with falling leaves
        verticalGradient(img, {QColor(255, 226, 160), QColor(240, 160, 80), QColor(176, 84, 40)});
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Light wedges from a point above the top right corner.
        rays(p, QPointF(620, -40), 14, QColor(255, 250, 220, 50), 7);
        bokeh(p, R, 30, {QColor(255, 240, 180, 120), QColor(255, 200, 120, 100)}, 10, 40, seed);
        Rng rng(seed);
        for (int i = 0; i < 28; ++i) {
            QPointF c(rng.range(0, 800), rng.range(0, 600));
            QColor col = mix(QColor(200, 70, 30), QColor(250, 190, 60), rng.uniform());
            col.setAlpha(int(rng.range(90, 190)));
            p.setPen(Qt::NoPen);
            p.setBrush(col);
            double s = rng.range(14, 34), a = rng.range(0, 360);
            // Five leaves fan out 38 degrees apart around a random angle. The middle one (l==2) is
            // full size and the others are 70%.
            for (int l = 0; l < 5; ++l) p.drawPath(leaf(c, s * (l == 2 ? 1.0 : 0.7), a + (l - 2) * 38, 0.32));
        }
        p.end();
        paper(img, 0.06, uint32_t(seed));
        vignette(img, 0.3);
        return img;
    }
    case 2: {  // 婚纱: blush and ivory with lace and light
        verticalGradient(img, {QColor(255, 246, 246), QColor(250, 222, 228), QColor(236, 196, 206)});
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 130), 1.2));
        p.setBrush(Qt::NoBrush);
        // Nine concentric rings of radius 60 to 428, centred on the bottom-left and top-right
        // corners.
        for (int i = 0; i < 9; ++i) {
            double r = 60 + i * 46;
            p.drawEllipse(QPointF(0, 600), r, r);
            p.drawEllipse(QPointF(800, 0), r, r);
        }
        bokeh(p, R, 46, {QColor(255, 255, 255, 170), QColor(255, 226, 236, 150), QColor(255, 240, 210, 120)}, 8, 36, seed);
        // seed+1 keeps the hearts' random sequence apart from the bokeh, which used seed.
        Rng rng(seed + 1);
        for (int i = 0; i < 14; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, int(rng.range(60, 140))));
            p.drawPath(heart(QPointF(rng.range(0, 800), rng.range(0, 600)), rng.range(12, 30)));
        }
        p.end();
        grain(img, 0.03, 5);
        return img;
    }
    case 3: {  // 留念: old paper, sepia, a soft frame of light
        verticalGradient(img, {QColor(236, 220, 186), QColor(214, 190, 146), QColor(178, 146, 104)});
        paper(img, 0.22, 11);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(120, 86, 50, 60), 2));
            p.setBrush(Qt::NoBrush);
            // Two nested rounded frames inset 24 and 34 px, with the inner one fainter.
            p.drawRoundedRect(QRectF(24, 24, 752, 552), 10, 10);
            p.setPen(QPen(QColor(120, 86, 50, 40), 1));
            p.drawRoundedRect(QRectF(34, 34, 732, 532), 8, 8);
            radialGlow(p, QPointF(400, 300), 380, QColor(255, 248, 228, 80));
        }
        vignette(img, 0.55);
        return img;
    }
    case 4: {  // 喜庆: red and gold
        verticalGradient(img, {QColor(214, 30, 36), QColor(178, 14, 24), QColor(132, 6, 16)});
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        radialGlow(p, QPointF(400, 260), 460, QColor(255, 120, 60, 90));
        // A 7x9 grid of cloud motifs at 100 px pitch, with odd rows shifted 50 px, covering the
        // 800x600 area.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                auspiciousClouds(p, QPointF(x * 100 + (y % 2) * 50, y * 100 + 20), 46, QColor(255, 206, 110, 46), 2.2);
        bokeh(p, R, 26, {QColor(255, 220, 120, 120), QColor(255, 180, 80, 90)}, 6, 22, seed);
        p.end();
        vignette(img, 0.4);
        return img;
    }
    case 5: {  // 唯美: pastel dream with light and bokeh
        diagonalGradient(img, QColor(250, 214, 236), QColor(176, 206, 250), 35);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        rays(p, QPointF(120, -60), 18, QColor(255, 255, 255, 44), 5);
        bokeh(p, R, 60, {QColor(255, 255, 255, 180), QColor(255, 230, 250, 160), QColor(220, 236, 255, 160)}, 8, 46, seed);
        p.end();
        clouds(img, QColor(255, 255, 255), 0.35, 260, 21);
        grain(img, 0.02, 6);
        return img;
    }
    case 6: {  // 低调: charcoal with a soft light
        verticalGradient(img, {QColor(70, 72, 78), QColor(44, 46, 52), QColor(24, 24, 28)});
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            radialGlow(p, QPointF(400, 220), 430, QColor(190, 196, 210, 70));
        }
        linen(img, 0.08);
        vignette(img, 0.5);
        grain(img, 0.04, 9);
        return img;
    }
    default:
        break;
    }
    const auto& pals = palettes();
    // For example k=7 gives 38%14 = 10 (lemon) and k=8 gives 43%14 = 1 (mint).
    const Palette& pal = pals[size_t((k * 5 + 3) % int(pals.size()))];
    verticalGradient(img, {pal.top, mix(pal.top, pal.bottom, 0.5), pal.bottom});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Over k = 7..33 (27 values) each of the nine patterns is used three times, each time paired
    // with a different palette.
    int pattern = k % 9;
    switch (pattern) {
    case 0:
        bokeh(p, R, 70, {withAlpha(pal.accent, 170), withAlpha(pal.light, 140)}, 6, 44, seed);
        break;
    case 1:
        waves(p, R, 5, withAlpha(pal.accent, 120), 26, seed);
        // A second, sparser bokeh kept to the top 300 px, with its own seed offset.
        bokeh(p, QRectF(0, 0, 800, 300), 20, {withAlpha(pal.accent, 120)}, 4, 16, seed + 2);
        break;
    case 2:
        // Wedges from just below the bottom centre fan upward.
        rays(p, QPointF(400, 640), 24, withAlpha(pal.accent, 46), 6);
        bokeh(p, R, 24, {withAlpha(pal.light, 130)}, 10, 30, seed);
        break;
    case 3:
        dots(p, R, 34, 5, withAlpha(pal.accent, 70));
        radialGlow(p, QPointF(400, 300), 380, withAlpha(pal.light, 130));
        break;
    case 4:
        stripes(p, R, 28, withAlpha(pal.accent, 40));
        radialGlow(p, QPointF(400, 300), 420, withAlpha(pal.light, 150));
        break;
    case 5: {
        Rng rng(seed);
        for (int i = 0; i < 90; ++i) {
            QPointF c(rng.range(0, 800), rng.range(0, 600));
            double r = rng.range(1, 3.2);
            // Sparkle sizes run from 3 to 9.6.
            sparkle(p, c, r * 3, withAlpha(pal.accent, int(rng.range(120, 240))));
        }
        break;
    }
    case 6: {
        // Each vine path is built by an immediately invoked lambda: one runs from past the left
        // edge to past the top, the other from past the right edge into the bottom. The different
        // seeds keep the two vines from matching.
        vine(p, [] { QPainterPath v; v.moveTo(-10, 120); v.cubicTo(180, 40, 260, 200, 430, -10); return v; }(),
             withAlpha(pal.bottom.darker(130), 170), withAlpha(pal.bottom, 170), withAlpha(pal.accent, 220), seed, 2.6);
        vine(p, [] { QPainterPath v; v.moveTo(810, 470); v.cubicTo(620, 560, 560, 430, 370, 610); return v; }(),
             withAlpha(pal.bottom.darker(130), 170), withAlpha(pal.bottom, 170), withAlpha(pal.accent, 220), seed + 3, 2.6);
        break;
    }
    case 7: {
        Rng rng(seed);
        for (int i = 0; i < 40; ++i) {
            QPointF c(rng.range(0, 800), rng.range(0, 600));
            double r = rng.range(8, 40);
            // The gradient centre is offset up-left and the rim stop is more opaque than the 0.7
            // stop, so each bubble reads as a glassy sphere with a bright edge.
            QRadialGradient g(c - QPointF(r * 0.35, r * 0.35), r * 1.2);
            g.setColorAt(0, withAlpha(pal.accent, 150));
            g.setColorAt(0.7, withAlpha(pal.light, 40));
            g.setColorAt(1, withAlpha(pal.accent, 110));
            p.setPen(QPen(withAlpha(pal.accent, 120), 1));
            p.setBrush(g);
            p.drawEllipse(c, r, r);
        }
        break;
    }
    case 8:
        mountains(p, R, pal.bottom, 3, seed);
        bokeh(p, QRectF(0, 0, 800, 260), 18, {withAlpha(pal.accent, 110)}, 6, 20, seed);
        break;
    }
    p.end();
    // Runs after p.end() because clouds works on the image. It adds clouds in the palette's light
    // colour only for the dots, stripes and mountain patterns.
    if (pattern == 3 || pattern == 4 || pattern == 8) clouds(img, pal.light, 0.25, 220, uint32_t(seed));
    // Of the palette-path pictures this affects k = 9, 13, 17, 21, 25, 29 and 33; k 1 and 5
    // returned earlier.
    if (k % 4 == 1) triangles(img, seed, 0.06);
    grain(img, 0.03, uint32_t(seed));
    vignette(img, 0.25);
    return img;
}

namespace {

// Draws around the origin after translate and rotate, so rot turns the whole card about c. Six
// shadow layers of alpha 10, each offset down-right and grown by s px, pile up to a soft shadow
// that is darkest near the card. The picture is inset 6% of the width on three sides and 20% of
// the height at the bottom; for 230x200 that is a 202.4x146.2 area with a 40 px lower margin.
void photoCard(QPainter& p, QPointF c, double w, double h, double rot, const QImage& inside) {
    p.save();
    p.translate(c);
    p.rotate(rot);
    QRectF card(-w / 2, -h / 2, w, h);
    for (int s = 6; s > 0; --s) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(card.translated(s * 0.8, s * 1.2).adjusted(-s, -s, s, s), 6, 6);
    }
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(card, 3, 3);
    QRectF pic = card.adjusted(w * 0.06, w * 0.06, -w * 0.06, -h * 0.2);
    p.drawImage(pic, inside);
    p.restore();
}

// Sky gradient, a glow with a solid sun disc at 72% across and 35% down (disc radius 8% of the
// height), and three mountain layers on top.
QImage landscape(int w, int h, const QColor& sky, const QColor& sky2, const QColor& land, uint64_t seed) {
    QImage img = canvas(w, h, Qt::white);
    verticalGradient(img, {sky, sky2});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    radialGlow(p, QPointF(w * 0.72, h * 0.35), h * 0.3, QColor(255, 250, 220, 220));
    p.setBrush(QColor(255, 248, 220));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.72, h * 0.35), h * 0.08, h * 0.08);
    mountains(p, QRectF(0, 0, w, h), land, 3, seed);
    return img;
}

}  // namespace

// Drawing order sets the stacking: background, rays, bokeh, then the cards. The centre card is
// drawn last, so it covers the two tilted ones.
QImage welcome() {
    QImage img = canvas(800, 600, Qt::white);
    verticalGradient(img, {QColor(214, 236, 252), QColor(246, 236, 246), QColor(255, 226, 214)});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    rays(p, QPointF(400, -80), 22, QColor(255, 255, 255, 60), 5);
    bokeh(p, QRectF(0, 0, 800, 600), 50, {QColor(255, 255, 255, 190), QColor(255, 230, 240, 160), QColor(210, 230, 255, 150)},
          6, 40, 42);
    // A fan of three photographs.
    photoCard(p, QPointF(300, 252), 230, 200, -12,
              landscape(230, 160, QColor(120, 180, 240), QColor(250, 220, 200), QColor(70, 130, 110), 1));
    photoCard(p, QPointF(500, 246), 230, 200, 10,
              landscape(230, 160, QColor(250, 170, 120), QColor(255, 230, 180), QColor(120, 80, 120), 2));
    photoCard(p, QPointF(400, 234), 250, 214, -1,
              landscape(250, 170, QColor(140, 200, 250), QColor(220, 240, 255), QColor(60, 140, 90), 3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 92, 120));
    // A heart over the cards, with a small translucent ellipse up-left of its centre as a
    // highlight.
    p.drawPath(heart(QPointF(520, 154), 34));
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(QPointF(511, 146), 5, 3);
    p.setFont(cjk(46, true));
    shadowText(p, QRectF(0, 384, 800, 64), Qt::AlignCenter, "Kelvo多媒体相册", QColor(56, 84, 140),
               QColor(255, 255, 255, 255), 2.5);
    p.setFont(cjk(21));
    shadowText(p, QRectF(0, 444, 800, 34), Qt::AlignCenter, "记录每一个美好瞬间", QColor(120, 96, 130),
               QColor(255, 255, 255, 230), 1.5);
    // A translucent rounded box behind the instruction line, drawn before its text so the text
    // sits on it.
    QRectF pill(190, 488, 420, 42);
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.5));
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawRoundedRect(pill, 22, 22);
    p.setFont(cjk(17));
    p.setPen(QColor(80, 96, 130));
    p.drawText(pill, Qt::AlignCenter, "点击「Kelvo文件」→「添加图片」，开始您的相册");
    p.end();
    grain(img, 0.02, 1);
    return img;
}

// Reuses landscape at full size as the backdrop, then adds bokeh in the upper 360 px, four birds,
// a title and a subtitle.
QImage slideshowDesign() {
    QImage img = landscape(800, 600, QColor(96, 156, 226), QColor(255, 214, 180), QColor(60, 110, 120), 7);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    bokeh(p, QRectF(0, 0, 800, 360), 30, {QColor(255, 255, 255, 130)}, 4, 18, 8);
    // Birds over the hills.
    p.setPen(QPen(QColor(60, 70, 90, 170), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Each bird is two quadratic arcs meeting at c, 28 px wide in all.
    for (auto c : {QPointF(200, 150), QPointF(236, 132), QPointF(262, 166), QPointF(610, 118)}) {
        QPainterPath b;
        b.moveTo(c + QPointF(-14, 0));
        b.quadTo(c + QPointF(-7, -8), c);
        b.quadTo(c + QPointF(7, -8), c + QPointF(14, 0));
        p.drawPath(b);
    }
    p.setFont(cjk(44, true));
    shadowText(p, QRectF(0, 430, 800, 60), Qt::AlignCenter, "欢迎使用Kelvo多媒体相册", QColor(255, 255, 255),
               QColor(20, 40, 70, 255), 3);
    p.setFont(cjk(20));
    shadowText(p, QRectF(0, 496, 800, 34), Qt::AlignCenter, "相片 · 音乐 · 视频，珍藏美好时光", QColor(255, 250, 240),
               QColor(20, 40, 70, 220), 2);
    p.end();
    return img;
}


namespace {

// Four overlapping ellipses plus a rectangle for a flat base. The fill rule is set to winding
// before simplified(), so overlaps count as inside and merge into one outline; under Qt's default
// odd-even rule the overlaps would be holes. The gradient runs from col one size above c to a
// bluish blend 0.6 s below it, keeping col's alpha.
void softCloud(QPainter& p, QPointF c, double s, const QColor& col) {
    QPainterPath cl;
    cl.addEllipse(c + QPointF(-1.0, 0.1) * s, 0.7 * s, 0.5 * s);
    cl.addEllipse(c + QPointF(-0.2, -0.3) * s, 0.8 * s, 0.7 * s);
    cl.addEllipse(c + QPointF(0.8, -0.05) * s, 0.7 * s, 0.55 * s);
    cl.addEllipse(c + QPointF(1.5, 0.2) * s, 0.5 * s, 0.4 * s);
    cl.addRect(QRectF(c.x() - 1.0 * s, c.y(), 2.5 * s, 0.55 * s));
    cl.setFillRule(Qt::WindingFill);
    cl = cl.simplified();
    QLinearGradient g(c - QPointF(0, s), c + QPointF(0, 0.6 * s));
    g.setColorAt(0, col);
    g.setColorAt(1, withAlpha(mix(col, QColor(200, 220, 240), 0.35), col.alpha()));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(cl);
}

// The string is drawn first, so the balloon covers its top end. It leaves the knot 1.25 r below
// the centre and curves to anchor. The body is r wide and 1.2 r tall, lit from the upper left,
// with a white highlight and a small darker knot triangle just under the rim.
void bigBalloon(QPainter& p, QPointF c, double r, const QColor& col, QPointF anchor) {
    p.setPen(QPen(QColor(130, 130, 150, 180), 1.6));
    p.setBrush(Qt::NoBrush);
    QPainterPath str;
    str.moveTo(c + QPointF(0, r * 1.25));
    str.cubicTo(c + QPointF(r * 0.3, r * 2.2), anchor + QPointF(-r * 0.4, -r), anchor);
    p.drawPath(str);
    QRadialGradient g(c - QPointF(r * 0.35, r * 0.45), r * 1.5);
    g.setColorAt(0, col.lighter(150));
    g.setColorAt(0.55, col);
    g.setColorAt(1, col.darker(125));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r * 1.2);
    p.setBrush(QColor(255, 255, 255, 140));
    p.drawEllipse(c - QPointF(r * 0.4, r * 0.5), r * 0.18, r * 0.28);
    p.setBrush(col.darker(120));
    p.drawPolygon(QPolygonF{c + QPointF(-r * 0.12, r * 1.26), c + QPointF(r * 0.12, r * 1.26), c + QPointF(0, r * 1.14)});
}

// top is the hanging point: a cord of 0.3 s, then a body centred 0.75 s below. With s=150 the body
// centre is 112.5 px down and the tassel ends 240 px down. Two narrower ellipses on the same
// centre draw the ribs.
void bigLantern(QPainter& p, QPointF top, double s) {
    p.setPen(QPen(QColor(120, 70, 20), 2));
    p.drawLine(top, top + QPointF(0, s * 0.3));
    QRadialGradient g(top + QPointF(-s * 0.15, s * 0.7), s * 0.7);
    g.setColorAt(0, QColor(255, 160, 90));
    g.setColorAt(1, QColor(196, 18, 18));
    p.setPen(QPen(QColor(130, 10, 10), 1.5));
    p.setBrush(g);
    QPointF c = top + QPointF(0, s * 0.75);
    p.drawEllipse(c, s * 0.52, s * 0.44);
    p.setPen(QPen(QColor(150, 20, 10, 150), 1.2));
    p.setBrush(Qt::NoBrush);
    for (double k : {0.18, 0.34}) p.drawEllipse(c, s * k, s * 0.44);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 200, 70));
    // The gold caps overlap the body's top and bottom edges, which lie at 0.31 s and 1.19 s below
    // top.
    p.drawRoundedRect(QRectF(top.x() - s * 0.24, top.y() + s * 0.26, s * 0.48, s * 0.1), 3, 3);
    p.drawRoundedRect(QRectF(top.x() - s * 0.24, top.y() + s * 1.14, s * 0.48, s * 0.1), 3, 3);
    p.setPen(QPen(QColor(250, 200, 70), 2));
    // Seven tassel threads 0.04 s apart hang from 1.24 s to 1.6 s below top.
    for (int k = -3; k <= 3; ++k) p.drawLine(top + QPointF(k * s * 0.04, s * 1.24), top + QPointF(k * s * 0.04, s * 1.6));
    p.setFont(cjk(s * 0.4, true));
    p.setPen(QColor(255, 222, 100));
    p.drawText(QRectF(c.x() - s * 0.4, c.y() - s * 0.3, s * 0.8, s * 0.6), Qt::AlignCenter, "福");
}

// Twenty-four rays every 15 degrees. Each runs from 0.3 r to r, fading in from transparent, and
// has a sparkle just past its tip at 1.04 r.
void burst(QPainter& p, QPointF c, double r, const QColor& col) {
    for (int k = 0; k < 24; ++k) {
        double a = k * 2 * M_PI / 24;
        QPointF d(std::cos(a), std::sin(a));
        QLinearGradient g(c + d * r * 0.3, c + d * r);
        g.setColorAt(0, withAlpha(col, 0));
        g.setColorAt(1, col);
        p.setPen(QPen(QBrush(g), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + d * r * 0.3, c + d * r);
        sparkle(p, c + d * r * 1.04, 5, col);
    }
}

// Positions are fixed for the 1920x1200 canvas styleTemplate makes, and most motifs sit to the
// right. The Rng seed depends only on index, so each template's motifs repeat exactly. It runs
// before the menu bar is filled, so the bar covers anything in the top 52 px, such as the
// lanterns' cords.
void templateMotifs(QPainter& p, int index, int W, int H) {
    Rng rng(uint64_t(index) * 131 + 5);
    switch (index) {
    case 0: {  // clouds, a smiling sun, balloons and stars
        radialGlow(p, QPointF(1560, 190), 230, QColor(255, 236, 150, 170));
        // The gradient centre is up-left of the disc centre (1560,190), so the paler side faces
        // the upper left.
        QRadialGradient sun(QPointF(1540, 170), 110);
        sun.setColorAt(0, QColor(255, 246, 180));
        sun.setColorAt(1, QColor(255, 206, 90));
        p.setPen(Qt::NoPen);
        p.setBrush(sun);
        p.drawEllipse(QPointF(1560, 190), 90, 90);
        // Four large clouds along the bottom and two small ones near the upper right.
        for (auto [c, sz] : {std::pair{QPointF(140, 1120), 120.0}, {QPointF(560, 1160), 150.0}, {QPointF(1100, 1140), 130.0},
                             {QPointF(1640, 1120), 160.0}, {QPointF(1300, 300), 70.0}, {QPointF(1760, 420), 60.0}})
            softCloud(p, c, sz, QColor(255, 255, 255, 225));
        const QColor cols[] = {QColor(255, 130, 150), QColor(255, 200, 80), QColor(120, 190, 255), QColor(150, 215, 140),
                               QColor(200, 150, 240)};
        // For example i=0 sits at (1260,560) with radius 44, i=1 at (1350,480) with 52 and i=2 at
        // (1400,400) with 44. Every string ends at (1420,960), so they gather into a bunch.
        for (int i = 0; i < 5; ++i)
            bigBalloon(p, QPointF(1260 + i * 70 + (i % 2) * 20, 560 - (i % 3) * 70 - i * 10), 44 + (i % 2) * 8, cols[i],
                       QPointF(1420, 960));
        // Thirty pale stars in random hues, kept to x 900 to W and y 80 to 900.
        for (int i = 0; i < 30; ++i) {
            QPointF c(rng.range(900, W), rng.range(80, 900));
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(hsv(rng.range(0, 360), 0.35, 1.0), 200));
            p.drawPath(star(c, rng.range(8, 18), rng.range(3.5, 7), 5, rng.range(-30, 30)));
        }
        break;
    }
    case 1: {  // large soft hearts and blossoms
        for (int i = 0; i < 6; ++i) {
            QPointF c(rng.range(1150, 1850), rng.range(200, 1000));
            double s = rng.range(80, 200);
            p.setPen(QPen(QColor(255, 255, 255, 150), 3));
            p.setBrush(QColor(255, 160, 190, 50));
            p.drawPath(heart(c, s));
        }
        // Three clusters (bottom left, top right, bottom right). Six leaves are drawn first, and
        // five white blossoms with warm centres go on top.
        for (QPointF c : {QPointF(90, 1100), QPointF(1820, 140), QPointF(1700, 1080)}) {
            for (int k = 0; k < 6; ++k) {
                QPointF q = c + QPointF(rng.range(-90, 90), rng.range(-60, 60));
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(120, 170, 110, 200));
                p.drawPath(leaf(q, 60, rng.range(0, 360), 0.35));
            }
            for (int k = 0; k < 5; ++k) {
                QPointF q = c + QPointF(rng.range(-70, 70), rng.range(-50, 50));
                double r = rng.range(22, 38);
                p.setBrush(QColor(255, 255, 255, 235));
                p.drawPath(flower(q, r, 5, rng.range(0, 72), 0.62));
                p.setBrush(QColor(255, 200, 120));
                p.drawEllipse(q, r * 0.2, r * 0.2);
            }
        }
        break;
    }
    case 2: {  // light streaks and paper planes
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 5; ++i) {
            // The gradient runs along the image diagonal, peaking at its middle. Each streak is a
            // 60 px parallelogram leaning 500 px left from top to bottom, starting at x 900 to
            // 1620.
            QLinearGradient g(0, 0, W, H);
            g.setColorAt(0, QColor(255, 255, 255, 0));
            g.setColorAt(0.5, QColor(255, 255, 255, 60));
            g.setColorAt(1, QColor(255, 255, 255, 0));
            p.setBrush(g);
            double x = 900 + i * 180;
            p.drawPolygon(QPolygonF{QPointF(x, 0), QPointF(x + 60, 0), QPointF(x - 500, H), QPointF(x - 560, H)});
        }
        // In each plane's rotated frame the dashed trail lies behind (negative x) and the nose
        // points to +x. The two triangles share the nose and the fold at (-30,0) as the upper and
        // lower wing.
        for (auto [c, rot] : {std::pair{QPointF(1500, 360), -18.0}, {QPointF(1250, 760), -8.0}, {QPointF(1700, 900), -25.0}}) {
            p.save();
            p.translate(c);
            p.rotate(rot);
            p.setPen(QPen(QColor(255, 255, 255, 180), 2.5, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            QPainterPath trail;
            trail.moveTo(-60, 10);
            trail.cubicTo(-200, 60, -260, -60, -420, 20);
            p.drawPath(trail);
            p.setPen(QPen(QColor(60, 150, 140), 1.5));
            p.setBrush(QColor(255, 255, 255, 240));
            p.drawPolygon(QPolygonF{QPointF(60, 0), QPointF(-60, -34), QPointF(-30, 0)});
            p.setBrush(QColor(225, 240, 240, 240));
            p.drawPolygon(QPolygonF{QPointF(60, 0), QPointF(-60, 26), QPointF(-30, 0)});
            p.restore();
        }
        break;
    }
    case 3: {  // sun through the mist and birds
        radialGlow(p, QPointF(1500, 300), 260, QColor(255, 236, 210, 200));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(236, 120, 90, 200));
        p.drawEllipse(QPointF(1500, 300), 70, 70);
        p.setPen(QPen(QColor(50, 60, 60, 180), 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Seven birds in x 1150 to 1650 and y 200 to 460, with half-widths of 12 to 24.
        for (int i = 0; i < 7; ++i) {
            QPointF c(1150 + rng.range(0, 500), 200 + rng.range(0, 260));
            double s = rng.range(12, 24);
            QPainterPath b;
            b.moveTo(c + QPointF(-s, 0));
            b.quadTo(c + QPointF(-s / 2, -s * 0.6), c);
            b.quadTo(c + QPointF(s / 2, -s * 0.6), c + QPointF(s, 0));
            p.drawPath(b);
        }
        break;
    }
    case 4: {  // lanterns and fireworks
        // Lanterns hang from the top edge; the later menu bar fill covers their upper parts.
        bigLantern(p, QPointF(1360, 0), 150);
        bigLantern(p, QPointF(1600, 0), 190);
        bigLantern(p, QPointF(1820, 0), 130);
        // Clear of the labels beside the toolbar.
        burst(p, QPointF(1420, 380), 130, QColor(255, 220, 120, 220));
        burst(p, QPointF(1650, 760), 110, QColor(255, 160, 120, 220));
        burst(p, QPointF(1500, 480), 80, QColor(255, 240, 200, 200));
        break;
    }
    case 5: {  // warm evening light and a border of leaves
        radialGlow(p, QPointF(1600, 300), 520, QColor(255, 220, 160, 150));
        QPainterPath v;
        v.moveTo(W + 10, 80);
        v.cubicTo(1700, 200, 1800, 500, 1600, 700);
        vine(p, v, QColor(140, 110, 60), QColor(150, 180, 90), QColor(255, 170, 150), 8, 2.6);
        // Bokeh kept to x 1000 to 1920 and y 100 to 1100.
        bokeh(p, QRectF(1000, 100, 920, 1000), 40, {QColor(255, 240, 200, 160), QColor(255, 210, 170, 140)}, 10, 46, 12);
        break;
    }
    case 6: {  // a crescent moon and shooting stars
        QPointF m(1560, 250);
        radialGlow(p, m, 260, QColor(255, 240, 200, 110));
        QPainterPath moon;
        moon.addEllipse(m, 110, 110);
        QPainterPath cut;
        cut.addEllipse(m + QPointF(55, -40), 100, 100);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 240, 190));
        // Subtracting an offset circle from the disc leaves a crescent opening to the upper right.
        p.drawPath(moon.subtracted(cut));
        for (int i = 0; i < 3; ++i) {
            // Heads at (1100,120), (1320,260) and (1540,400). Each tail runs 260 left and 130
            // down, fading to transparent, with a sparkle on the head.
            QPointF a(1100 + i * 220, 120 + i * 140);
            QLinearGradient g(a, a + QPointF(-260, 130));
            g.setColorAt(0, QColor(255, 255, 255, 230));
            g.setColorAt(1, QColor(255, 255, 255, 0));
            p.setPen(QPen(QBrush(g), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(a, a + QPointF(-260, 130));
            sparkle(p, a, 10, QColor(255, 255, 240));
        }
        break;
    }
    default: {  // translucent facets
        for (int i = 0; i < 12; ++i) {
            QPointF c(rng.range(1100, 1900), rng.range(100, 1100));
            double r = rng.range(60, 200);
            QPolygonF poly;
            double a0 = rng.range(0, 6.28);
            // Three points 2.09 rad apart, about a third of a turn, make a near-equilateral
            // triangle of radius r at a random rotation.
            for (int k = 0; k < 3; ++k) poly << c + QPointF(std::cos(a0 + k * 2.09), std::sin(a0 + k * 2.09)) * r;
            p.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
            p.setBrush(QColor(255, 255, 255, int(rng.range(20, 60))));
            p.drawPolygon(poly);
        }
        break;
    }
    }
}

}  // namespace

// Down to the rule under the window's menu bar (780 twips).
constexpr int kMenuBarHeight = 52;

// Works in two stages. The switch paints a template background whose painter ends at each case's
// closing brace. Then one shared block adds the motifs, the menu bar strip and its rule, and
// vignette and grain finish the image. An index outside 0 to 6 takes the default background and
// facet motifs, and the hue lookup is clamped.
QImage styleTemplate(int index) {
    const int W = 1920, H = 1200;
    QImage img = canvas(W, H, Qt::white);
    const QRectF R(0, 0, W, H);
    // Darkens from y 560 down: alpha 0 at 560, 40 at 45% of the 640 px span (y 848), 95 at 75% (y
    // 1040) and 150 at the bottom.
    auto footer = [&](QPainter& p, const QColor& c) {
        QLinearGradient g(0, 560, 0, H);
        g.setColorAt(0, withAlpha(c, 0));
        g.setColorAt(0.45, withAlpha(c, 40));
        g.setColorAt(0.75, withAlpha(c, 95));
        g.setColorAt(1, withAlpha(c, 150));
        p.fillRect(QRectF(0, 560, W, H - 560), g);
    };
    switch (index) {
    case 0: {  // 宝宝成长: pastel sky, clouds, stars and balloons
        verticalGradient(img, {QColor(190, 228, 250), QColor(226, 242, 252), QColor(255, 240, 226)});
        // clouds gets the image before any painter is opened on it.
        clouds(img, QColor(255, 255, 255), 0.7, 300, 5);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        Rng rng(12);
        for (int i = 0; i < 40; ++i) {
            QPointF c(rng.range(0, W), rng.range(90, H));
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(hsv(rng.range(0, 360), 0.35, 1.0), int(rng.range(120, 200))));
            p.drawPath(star(c, rng.range(7, 16), rng.range(3, 7), 5, rng.range(-30, 30)));
        }
        footer(p, QColor(255, 214, 226));
        break;
    }
    case 1: {  // 浪漫婚礼
        verticalGradient(img, {QColor(255, 236, 240), QColor(250, 216, 226), QColor(236, 190, 204)});
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        bokeh(p, R, 90, {QColor(255, 255, 255, 170), QColor(255, 214, 226, 160), QColor(255, 236, 200, 120)}, 8, 50, 3);
        Rng rng(4);
        for (int i = 0; i < 30; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, int(rng.range(70, 150))));
            p.drawPath(heart(QPointF(rng.range(0, W), rng.range(100, H)), rng.range(14, 36)));
        }
        footer(p, QColor(214, 130, 160));
        break;
    }
    case 2: {  // 青春记忆
        diagonalGradient(img, QColor(200, 244, 226), QColor(120, 200, 214), 30);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        bokeh(p, R, 80, {QColor(255, 255, 255, 170), QColor(220, 255, 240, 150)}, 6, 44, 5);
        // triangles opens its own painter on img, so p must end first and begin again after.
        // QPainter::begin resets painter settings, which leaves antialiasing off, but the footer
        // is an axis-aligned fill.
        p.end();
        triangles(img, 8, 0.05);
        p.begin(&img);
        footer(p, QColor(60, 150, 140));
        break;
    }
    case 3: {  // 山水旅途: misty ink landscape
        verticalGradient(img, {QColor(236, 240, 236), QColor(222, 230, 226), QColor(200, 214, 208)});
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The rect starts at y 300, so the four baselines fall at 795, 903, 1011 and 1119.
        mountains(p, QRectF(0, 300, W, 900), QColor(60, 90, 90), 4, 9);
        p.end();
        paper(img, 0.08, 4);
        break;
    }
    case 4: {  // 节日喜庆
        verticalGradient(img, {QColor(206, 24, 30), QColor(170, 12, 22), QColor(120, 6, 14)});
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // A 13x21 grid at 100 px pitch covers the 1920x1200 canvas.
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 21; ++x)
                auspiciousClouds(p, QPointF(x * 100 + (y % 2) * 50, y * 100 + 40), 46, QColor(255, 206, 110, 40), 2.2);
        // Soft enough that white text stays readable over a light spot.
        bokeh(p, R, 40, {QColor(255, 220, 120, 60)}, 6, 24, 6);
        footer(p, QColor(90, 0, 8));
        break;
    }
    case 5: {  // 温馨家园
        verticalGradient(img, {QColor(255, 240, 222), QColor(252, 226, 200), QColor(236, 196, 160)});
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath v1;
        v1.moveTo(-10, 160);
        v1.cubicTo(200, 100, 300, 300, 520, 120);
        vine(p, v1, QColor(140, 110, 60), QColor(150, 180, 90), QColor(255, 170, 150), 3, 2.0);
        QPainterPath v2;
        // The second vine starts past the right edge near the bottom and curves down to y 1210,
        // below the canvas.
        v2.moveTo(W + 10, 1080);
        v2.cubicTo(1700, 1160, 1600, 980, 1380, 1210);
        vine(p, v2, QColor(140, 110, 60), QColor(150, 180, 90), QColor(255, 170, 150), 4, 2.0);
        footer(p, QColor(200, 140, 100));
        p.end();
        paper(img, 0.07, 8);
        break;
    }
    case 6: {  // 星空梦境
        verticalGradient(img, {QColor(20, 26, 70), QColor(40, 40, 110), QColor(90, 60, 130)});
        clouds(img, QColor(150, 110, 200), 0.35, 340, 11);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        Rng rng(13);
        // About 92% are small dots of radius 0.6 to 1.6 and the rest are sparkles of radius 3 to
        // 7, so r>2 tells the two apart. uniform() is drawn before range(), and that order fixes
        // the whole sequence.
        for (int i = 0; i < 420; ++i) {
            QPointF c(rng.range(0, W), rng.range(0, H));
            double r = rng.uniform() < 0.92 ? rng.range(0.6, 1.6) : rng.range(3, 7);
            if (r > 2) sparkle(p, c, r * 2.5, QColor(255, 250, 230, 230));
            else {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255, int(rng.range(120, 255))));
                p.drawEllipse(c, r, r);
            }
        }
        break;
    }
    default: {  // 简约商务
        verticalGradient(img, {QColor(232, 236, 242), QColor(214, 220, 230), QColor(188, 196, 210)});
        linen(img, 0.07);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        for (int i = 0; i < 12; ++i) p.drawLine(QPointF(1400 + i * 40, H), QPointF(W, 700 + i * 40));
        footer(p, QColor(80, 96, 120));
        break;
    }
    }
    {
        // A fresh painter, since the switch's painter has already been destroyed at the end of its
        // case.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        templateMotifs(p, index, W, H);
        // The window's menu bar lies on a deep bar of the template's own hue, dark enough that
        // the olive menu titles and the light program title read on it (4.5:1 and more).
        const int hues[] = {330, 345, 160, 140, 0, 25, 240, 215};
        // The clamp keeps any index inside the 8-entry table. Value 13 or 14 out of 255 makes the
        // bar almost black with a faint tint.
        const int hue = hues[std::clamp(index, 0, 7)];
        QLinearGradient bar(0, 0, W, 0);
        bar.setColorAt(0, QColor::fromHsv(hue, 140, 13));
        // The middle stop shifts the hue by 20 degrees, wrapping past 360; for example 345 becomes
        // 5.
        bar.setColorAt(0.6, QColor::fromHsv((hue + 20) % 360, 120, 10));
        bar.setColorAt(1, QColor::fromHsv(hue, 140, 14));
        p.fillRect(QRectF(0, 0, W, kMenuBarHeight), bar);
        // A 2 px translucent white rule just below the 52 px bar.
        p.fillRect(QRectF(0, kMenuBarHeight, W, 2), QColor(255, 255, 255, 90));
    }
    // Runs after the painter block has closed.
    vignette(img, 0.18);
    grain(img, 0.02, uint32_t(index + 50));
    return img;
}

// create_directories uses the throwing overload, so a directory failure surfaces as an exception,
// while save failures only clear ok. Each save is written before `&& ok`, so it always runs even
// after an earlier failure, and the result is true only when every save succeeded.
bool writePictures(const std::string& app) {
    namespace fs = std::filesystem;
    fs::create_directories(app + "/mid");
    fs::create_directories(path(app, "风格模板"));
    bool ok = saveBmp24(welcome(), app + "/tavik.bmp");
    // Thirty-four backgrounds: k 0 to 6 are the themed ones and 7 to 33 come from the palette
    // path, saved as numbered JPEGs at quality 90.
    for (int k = 0; k < 34; ++k) ok = saveJpeg(background(k), app + "/mid/opion" + std::to_string(k) + ".jpg", 90) && ok;
    // One JPEG per template name at quality 88, named after the entry in templateNames.
    for (size_t i = 0; i < templateNames().size(); ++i)
        ok = saveJpeg(styleTemplate(int(i)), path(app, "风格模板/" + templateNames()[i] + ".jpg"), 88) && ok;
    return ok;
}

}  // namespace gen
