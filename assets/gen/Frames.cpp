// Decorative frames laid over the 800 x 600 slideshow picture. The opening is transparent,
// so the frame writer's AND keeps the photo there; the band is opaque and covers the
// white margin the frame writer cuts around every exported frame.
#include "Art.h"
#include "Generators.h"
#include "Gif.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <filesystem>
#include <functional>

using namespace art;

namespace gen {

// Draws an animated border for each frame name: an 800 x 600 image with a transparent opening,
// written as a GIF named after the frame. styleFor turns a name into a Style from the kStyles
// table. render then paints the band with shading from edge to opening, an optional pixel pattern
// and a texture. It adds bevel and trim lines, calls the style's ornament and scatters twinkles.
// writeFrames walks frameNames, which writeDecorations also uses, and renders kFrames frames per
// style; the first name gets a single empty frame instead. Ornaments receive the frame index, 0 to
// 5, and animate by the phase f / kFrames.
const std::vector<QString>& frameNames() {
    static const std::vector<QString> names{"无", "默认相框", "婚礼爱情", "同学少年", "友情记忆", "战友兵团",
                                            "宝宝爱爱", "缤纷旅途", "奇幻空间", "阿猫阿狗", "月圆花好", "真情无敌",
                                            "罗马假日", "非诚勿扰", "感恩", "吉祥", "生日", "祝福",
                                            "辉煌", "回忆", "馈赠", "春节", "圣诞", "文字相框"};
    return names;
}

namespace {

// Size of the slideshow picture that each frame covers.
constexpr int W = 800, H = 600;
// Frames per animation. Ornaments and twinkles use f / kFrames as a phase in [0, 1), so their sine
// motions close the loop at f = 6.
constexpr int kFrames = 6;

// Finishing pass applied to the band image in render; None leaves the shading and the pattern as
// they are.
enum class Texture { None, Paper, Linen, Grain, Clouds };

// Everything render needs for one frame. The defaults matter: ornaments call alongBand with
// Style{}, which uses band 52, and every row of kStyles also sets band 52. Those positions
// therefore fall on the real band.
struct Style {
    QColor outer, inner;   // band colours from the picture's edge to the opening
    QColor trim;           // line around the opening
    // Band width in pixels on every side; the opening is the picture inset by this amount.
    int band = 52;
    // Corner radius of the opening; the shading rings grow towards it.
    double radius = 40;
    Texture texture = Texture::Grain;
    QColor sparkle = QColor(255, 255, 255);
    // Number of twinkles render draws; 0 draws none.
    int sparkles = 14;
    // Ornaments over the band; frame index for small movements.
    void (*ornament)(QPainter&, const Style&, int) = nullptr;
    void (*bandPattern)(QImage&) = nullptr;  // drawn on the band before the texture
};

using Ornament = void (*)(QPainter&, const Style&, int);
using BandPattern = void (*)(QImage&);

// A rounded rectangle inset by band on each side. With band 52 it spans (52, 52) to (748, 548)
// with 40 px corners.
QPainterPath opening(const Style& s) {
    QPainterPath o;
    o.addRoundedRect(QRectF(s.band, s.band, W - 2 * s.band, H - 2 * s.band), s.radius, s.radius);
    return o;
}

// The picture rectangle minus the opening. The band fill and the bevel shadow are clipped to this
// area.
QPainterPath bandPath(const Style& s) {
    QPainterPath outer;
    outer.addRect(0, 0, W, H);
    return outer.subtracted(opening(s));
}

// Positions along the middle of the band, for repeated motifs.
std::vector<QPointF> alongBand(const Style& s, double spacing, double inset = -1) {
    // A negative inset means the middle of the band.
    if (inset < 0) inset = s.band / 2.0;
    std::vector<QPointF> pts;
    // Corners are left out: each run starts one spacing in and stops half a spacing before the far
    // end. For example, with inset 26 and spacing 46, x = 72, 118 ... 716 gives 15 values on the
    // top and bottom (762 would pass 751). y = 72 ... 532 gives 11 values on each side, for 52
    // points in all.
    for (double x = inset + spacing; x < W - inset - spacing / 2; x += spacing) {
        pts.push_back({x, inset});
        pts.push_back({x, H - inset});
    }
    for (double y = inset + spacing; y < H - inset - spacing / 2; y += spacing) {
        pts.push_back({inset, y});
        pts.push_back({W - inset, y});
    }
    return pts;
}

// Builds frame number frame of a border in stages: band image, pattern and texture, then bevel,
// trim lines, ornament and twinkles on the output image. The frame index changes only the
// ornament's motion and the twinkle phase; everything else is drawn the same in every frame.
QImage render(const Style& s, int frame) {
    QImage bandImg = canvas(W, H, Qt::transparent);
    {
        // This painter lives in its own scope, so it is destroyed and finishes painting before
        // bandPattern and the texture work on bandImg directly.
        QPainter p(&bandImg);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath band = bandPath(s);
        // Clipping to the band keeps the fill and the rings out of the opening, which must stay
        // transparent.
        p.setClipPath(band);
        p.fillRect(QRect(0, 0, W, H), s.outer);
        // Shade from the edge towards the opening.
        for (int i = 0; i < s.band; i += 2) {
            // Rings are 2 px apart with a 2.2 px pen, so they overlap and leave no gaps. t runs
            // from 0 at the outer edge towards 1 at the opening.
            double t = double(i) / s.band;
            p.setPen(QPen(mix(s.outer, s.inner, t), 2.2));
            p.setBrush(Qt::NoBrush);
            // The ring's corner radius moves from 6 at the edge towards the opening's radius. For
            // example, with band 52, radius 40 and i = 26, t = 0.5 and r = 20 + 3 = 23. The floor
            // of 2 keeps the radius positive.
            double r = std::max(2.0, s.radius * t + 6 * (1 - t));
            p.drawRoundedRect(QRectF(i + 1, i + 1, W - 2 * i - 2, H - 2 * i - 2), r, r);
        }
    }
    // The pattern comes before the texture, so the texture lies over the pattern as well.
    if (s.bandPattern) s.bandPattern(bandImg);
    switch (s.texture) {
    case Texture::Paper: paper(bandImg, 0.18, 5); break;
    case Texture::Linen: linen(bandImg, 0.12); break;
    case Texture::Grain: grain(bandImg, 0.05, 3); break;
    // Clouds is the only texture given a colour: the style's inner colour, brightened.
    case Texture::Clouds: clouds(bandImg, s.inner.lighter(160), 0.45, 70, 9); break;
    case Texture::None: break;
    }
    QImage img = canvas(W, H, Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, bandImg);
    // Bevel: a soft shadow inside the band at the opening, and the trim.
    QPainterPath open = opening(s);
    p.save();
    p.setClipPath(bandPath(s));
    // Six strokes along the opening edge, from 12 px wide down to 2 px, each at alpha 14 and
    // clipped to the band. Thinner strokes overlap the wider ones, so the shade stacks up to six
    // layers right at the opening. It fades to a single layer 5 to 6 px out.
    for (int k = 6; k > 0; --k) {
        p.setPen(QPen(QColor(0, 0, 0, 14), k * 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(open);
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    // The trim is not clipped, so the 3 px line straddles the opening edge.
    p.setPen(QPen(s.trim, 3));
    p.drawPath(open);
    p.setPen(QPen(withAlpha(s.trim.lighter(150), 200), 1));
    QPainterPath inner;
    inner.addRoundedRect(QRectF(s.band - 5, s.band - 5, W - 2 * s.band + 10, H - 2 * s.band + 10), s.radius + 4,
                         s.radius + 4);
    p.drawPath(inner);
    p.setPen(QPen(withAlpha(s.outer.darker(140), 220), 2));
    // A dark 2 px line round the outer edge of the picture.
    p.drawRect(QRectF(1, 1, W - 2, H - 2));
    // The ornament is drawn after the lines so it can cover them; it receives the style and the
    // frame index.
    if (s.ornament) s.ornament(p, s, frame);
    // Twinkles travelling round the band.
    Rng rng(77);
    // A fixed seed on each call puts the twinkles in the same places in every frame; only their
    // phase follows frame.
    auto pts = alongBand(s, 46);
    for (int i = 0; i < s.sparkles && !pts.empty(); ++i) {
        // Each iteration makes the same random draws whatever k turns out to be, so every twinkle
        // keeps its place and offset across frames. The loop also stops if alongBand returned no
        // points.
        QPointF c = pts[size_t(rng.below(int(pts.size())))] + QPointF(rng.range(-12, 12), rng.range(-12, 12));
        // The phase is the frame's share of the loop plus a per-twinkle offset, wrapped into [0,
        // 1).
        double ph = std::fmod(double(frame) / kFrames + rng.uniform(), 1.0);
        double k = std::sin(M_PI * ph);
        // k = sin(pi * ph) rises from 0 to 1 and back once per loop, and twinkles with k under
        // 0.15 are skipped. For example, offset 0.3 at frame 2 gives ph ≈ 0.633, k ≈ 0.91, size ≈
        // 9.4 and alpha ≈ 239.
        if (k > 0.15) sparkle(p, c, 3 + 7 * k, withAlpha(s.sparkle, int(130 + 120 * k)));
    }
    p.end();
    return img;
}

// ---- ornaments

void roseCluster(QPainter& p, QPointF c, double sc, const QColor& rose, const QColor& leafCol, double rot) {
    // Draws a spray of five leaves at c with three roses on top, turned by rot and scaled by sc.
    // save and restore keep the transform local.
    p.save();
    p.translate(c);
    p.rotate(rot);
    p.scale(sc, sc);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        // The leaves fan from -20 to 100 degrees, each a little darker than the last (darker 100
        // to 124).
        p.setBrush(leafCol.darker(100 + i * 6));
        p.drawPath(leaf(QPointF(0, 0), 34, -20 + i * 30, 0.36));
    }
    const QPointF pos[] = {{-8, -6}, {14, 4}, {0, 16}};
    for (int i = 0; i < 3; ++i) {
        QRadialGradient g(pos[i], 16);
        g.setColorAt(0, rose.darker(130));
        g.setColorAt(1, rose.lighter(115));
        p.setBrush(g);
        // Roses of radius 13, 11 and 9, each with a gradient that is darker at its middle.
        p.drawEllipse(pos[i], 13 - i * 2, 13 - i * 2);
        p.setPen(QPen(rose.darker(140), 1.1));
        p.setBrush(Qt::NoBrush);
        // Three open arcs of 220 degrees, each smaller and starting 70 degrees further round, draw
        // the petal swirl.
        for (int k = 0; k < 3; ++k) p.drawArc(QRectF(pos[i].x() - 8 + k * 2, pos[i].y() - 8 + k * 2, 16 - k * 4, 16 - k * 4), (k * 70) * 16, 220 * 16);
        p.setPen(Qt::NoPen);
    }
    p.restore();
}

// Calls f at the four corners of the band, 40 px in from each picture corner, clockwise from the
// top left. The rotations 0, 90, 180 and 270 turn a design made for the top left to face each
// corner. Callers that count the calls rely on exactly four, in this order.
void corners(const std::function<void(QPointF, double)>& f) {
    f(QPointF(40, 40), 0);
    f(QPointF(W - 40, 40), 90);
    f(QPointF(W - 40, H - 40), 180);
    f(QPointF(40, H - 40), 270);
}

// A leaf of five lobes 40 degrees apart around straight up, from -170 to -10 degrees. The middle
// lobe is s long and the others 0.72 s, and a stem of 0.5 s points down; rot turns the whole leaf
// about c.
void mapleLeaf(QPainter& p, QPointF c, double s, double rot, const QColor& col) {
    p.save();
    p.translate(c);
    p.rotate(rot);
    p.setPen(QPen(col.darker(140), 0.8));
    p.setBrush(col);
    for (int l = 0; l < 5; ++l) p.drawPath(leaf(QPointF(0, 0), l == 2 ? s : s * 0.72, -90 + (l - 2) * 40, 0.33));
    p.setPen(QPen(col.darker(150), 1.4));
    p.drawLine(QPointF(0, 0), QPointF(0, s * 0.5));
    p.restore();
}

// Three leaves 55 degrees apart in shades of green, with three red berries at their base, all
// turned by rot.
void holly(QPainter& p, QPointF c, double rot) {
    p.save();
    p.translate(c);
    p.rotate(rot);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(20, 70, 30), 1));
        p.setBrush(QColor(40 + i * 15, 130 + i * 10, 60));
        p.drawPath(leaf(QPointF(0, 0), 40, -60 + i * 55, 0.3));
    }
    for (int i = 0; i < 3; ++i) {
        QRadialGradient g(QPointF(-3 + i * 6 - 2, -2 + (i % 2) * 6 - 2), 8);
        g.setColorAt(0, QColor(255, 120, 110));
        g.setColorAt(1, QColor(190, 20, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(-3 + i * 6, -2 + (i % 2) * 6), 6, 6);
    }
    p.restore();
}

// A hanging lantern of size s that pivots by swing degrees about its top point, so the cord's
// upper end stays fixed. All measures are fractions of s.
void lantern(QPainter& p, QPointF top, double s, double swing) {
    p.save();
    p.translate(top);
    p.rotate(swing);
    p.setPen(QPen(QColor(120, 80, 20), 1.5));
    p.drawLine(QPointF(0, 0), QPointF(0, s * 0.3));
    QRadialGradient g(QPointF(-s * 0.15, s * 0.65), s * 0.6);
    g.setColorAt(0, QColor(255, 150, 90));
    g.setColorAt(1, QColor(200, 20, 20));
    p.setPen(QPen(QColor(140, 10, 10), 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(0, s * 0.72), s * 0.5, s * 0.42);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 200, 70));
    p.drawRect(QRectF(-s * 0.22, s * 0.26, s * 0.44, s * 0.08));
    p.drawRect(QRectF(-s * 0.22, s * 1.1, s * 0.44, s * 0.08));
    p.setPen(QPen(QColor(250, 200, 70), 1.2));
    for (int k = -2; k <= 2; ++k) p.drawLine(QPointF(k * s * 0.05, s * 1.18), QPointF(k * s * 0.05, s * 1.5));
    p.setFont(cjk(s * 0.42, true));
    p.setPen(QColor(255, 220, 90));
    p.drawText(QRectF(-s * 0.4, s * 0.45, s * 0.8, s * 0.55), Qt::AlignCenter, "福");
    p.restore();
}

// Strokes a key-fret line along the middle of each side of the band, built from a unit of u = 7
// px.
void fret(QPainter& p, const Style& s, const QColor& col) {
    // A continuous key-fret line round the band.
    p.save();
    p.setPen(QPen(col, 2.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // m is the band's centre line.
    double m = s.band / 2.0, u = 7;
    // run draws one straight stretch from a along dir; nrm is dir turned a quarter turn, pointing
    // across the band. Each repeat is 4u = 28 px long and steps u to either side of the centre
    // line.
    auto run = [&](QPointF a, QPointF dir, double len) {
        QPointF nrm(-dir.y(), dir.x());
        QPainterPath path;
        path.moveTo(a - nrm * u);
        // Only whole repeats are drawn; the loop stops when the next one would pass len.
        for (double d = 0; d + 4 * u <= len; d += 4 * u) {
            QPointF o = a + dir * d;
            path.lineTo(o - nrm * u);
            path.lineTo(o + nrm * u);
            path.lineTo(o + dir * (2 * u) + nrm * u);
            path.lineTo(o + dir * (2 * u));
            path.lineTo(o + dir * u);
            path.lineTo(o + dir * u - nrm * u);
            path.lineTo(o + dir * (4 * u) - nrm * u);
        }
        p.drawPath(path);
    };
    // Each side starts 20 px past the corner and is 40 px shorter than the span between centre
    // lines. With band 52 the top and bottom runs are 708 px long (25 repeats, 700 px) and the
    // side runs 508 px (18 repeats, 504 px).
    run(QPointF(m + 20, m), QPointF(1, 0), W - 2 * m - 40);
    run(QPointF(m + 20, H - m), QPointF(1, 0), W - 2 * m - 40);
    run(QPointF(m, m + 20), QPointF(0, 1), H - 2 * m - 40);
    run(QPointF(W - m, m + 20), QPointF(0, 1), H - 2 * m - 40);
    p.restore();
}

// What each frame draws over its band (named after the frame it belongs to), with `f` the
// picture of the animation, and the patterns some draw on the band before its texture.

// 默认相框
void ornamentDefault(QPainter& p, const Style&, int) {
    // Rose clusters in the four corners, each turned a further 45 degrees so it points along the
    // diagonal.
    corners([&](QPointF c, double rot) { roseCluster(p, c, 1.35, QColor(236, 130, 150), QColor(110, 160, 90), rot + 45); });
}

// 婚礼爱情
void ornamentWedding(QPainter& p, const Style&, int f) {
    // Lace scallops along the opening.
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.4));
    // Translucent white fill inside each scallop; the pen set above stays in use.
    p.setBrush(QColor(255, 255, 255, 120));
    // Half-discs 16 px wide, every 16 px, along each side of the opening, starting 96 px from the
    // corners.
    for (double x = 96; x < W - 90; x += 16) {
        p.drawChord(QRectF(x - 8, 44, 16, 14), 180 * 16, 180 * 16);
        p.drawChord(QRectF(x - 8, H - 58, 16, 14), 0, 180 * 16);
    }
    for (double y = 96; y < H - 90; y += 16) {
        p.drawChord(QRectF(44, y - 8, 14, 16), 90 * 16, 180 * 16);
        p.drawChord(QRectF(W - 58, y - 8, 14, 16), 270 * 16, 180 * 16);
    }
    // Heart scale of 1 ± 0.06, once per loop.
    double beat = 1 + 0.06 * std::sin(2 * M_PI * f / kFrames);
    corners([&](QPointF c, double rot) {
        roseCluster(p, c, 1.3, QColor(214, 70, 100), QColor(120, 170, 110), rot + 45);
    });
    // Two overlapping hearts at the top centre, offset 14 px either way.
    for (QPointF c : {QPointF(W / 2.0 - 14, 24), QPointF(W / 2.0 + 14, 28)}) {
        p.setPen(QPen(QColor(170, 40, 70), 1));
        p.setBrush(QColor(220, 50, 90));
        p.drawPath(heart(c, 26 * beat));
    }
}

// 同学少年
void ornamentClassmates(QPainter& p, const Style&, int f) {
    p.setPen(QPen(QColor(255, 255, 255, 160), 1.6, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(14, 14, W - 28, H - 28), 10, 10);
    // With a fixed seed, every frame draws the same stars in the same colours and places; only the
    // wobble depends on f.
    Rng rng(31);
    const QColor cols[] = {QColor(255, 220, 80), QColor(255, 140, 170), QColor(140, 240, 170), QColor(255, 255, 255)};
    for (auto c : alongBand(Style{}, 64)) {
        QColor col = cols[rng.below(4)];
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        // Each star rocks by up to 8 degrees on its own random phase.
        double wob = 8 * std::sin(2 * M_PI * (f / double(kFrames) + rng.uniform()));
        p.drawPath(star(c + QPointF(rng.range(-8, 8), rng.range(-6, 6)), 9, 4, 5, -90 + wob));
    }
    // Two pencils crossing the top corners.
    for (int side : {0, 1}) {
        p.save();
        // The pencils start 30 px in from each top corner and point diagonally inward, at 45
        // degrees on the left and 135 on the right. Each has a 70 px body, a wooden cone and a
        // dark tip reaching 84 px.
        p.translate(side ? W - 30 : 30, 30);
        p.rotate(side ? 135 : 45);
        p.setPen(QPen(QColor(120, 80, 30), 1));
        p.setBrush(side ? QColor(250, 200, 60) : QColor(240, 100, 120));
        p.drawRect(QRectF(-6, -6, 70, 12));
        p.setBrush(QColor(240, 210, 170));
        p.drawPolygon(QPolygonF{QPointF(64, -6), QPointF(84, 0), QPointF(64, 6)});
        p.setBrush(QColor(60, 60, 60));
        p.drawPolygon(QPolygonF{QPointF(78, -2), QPointF(84, 0), QPointF(78, 2)});
        p.restore();
    }
}

// 友情记忆
void ornamentFriendship(QPainter& p, const Style&, int) {
    // v draws one vine along a cubic curve from a to b with control points c1 and c2. Each call
    // passes its own seed value through to vine.
    auto v = [&](QPointF a, QPointF b, QPointF c1, QPointF c2, uint64_t seed) {
        QPainterPath path;
        path.moveTo(a);
        path.cubicTo(c1, c2, b);
        vine(p, path, QColor(80, 120, 60), QColor(90, 160, 80), QColor(255, 200, 220), seed, 1.1);
    };
    // Two vines per long side meet in the middle, and one runs down each short side. All control
    // points stay within the outer 42 px, so the curves stay there too.
    v({10, 26}, {W / 2.0, 22}, {150, 40}, {300, 6}, 1);
    v({W - 10.0, 26}, {W / 2.0, 24}, {W - 150.0, 42}, {W - 300.0, 8}, 2);
    v({10, H - 26.0}, {W / 2.0, H - 22.0}, {150, H - 40.0}, {300, H - 6.0}, 3);
    v({W - 10.0, H - 26.0}, {W / 2.0, H - 24.0}, {W - 150.0, H - 42.0}, {W - 300.0, H - 8.0}, 4);
    v({26, 40}, {24, H - 40.0}, {40, 200}, {8, 400}, 5);
    v({W - 26.0, 40}, {W - 24.0, H - 40.0}, {W - 40.0, 200}, {W - 8.0, 400}, 6);
}

// 战友兵团
void bandComrades(QImage& img) {
    // Camouflage patches.
    for (int y = 0; y < H; ++y) {
        // Works pixel by pixel, reading each row as QRgb values, so the band image must hold
        // 32-bit pixels.
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x) {
            // Fully transparent pixels (the opening) are left alone, so only the band gets
            // camouflage.
            if (!qAlpha(row[x])) continue;
            // Two noise fields at scales of 38 and 22 px. Where n > 0.58 the pixel turns dark, and
            // where n < 0.38 it turns light; otherwise it keeps the band colour. Where m > 0.66,
            // brown overrides either result.
            double n = fbm(x / 38.0, y / 38.0, 3, 17), m = fbm(x / 22.0, y / 22.0, 2, 29);
            QRgb c = row[x];
            if (n > 0.58) c = qRgb(60, 70, 40);
            else if (n < 0.38) c = qRgb(126, 124, 84);
            if (m > 0.66) c = qRgb(98, 80, 52);
            // qRgb is opaque, so every band pixel with any alpha, including partly transparent
            // edge pixels, becomes fully opaque.
            row[x] = c;
        }
    }
}

// 战友兵团
void ornamentComrades(QPainter& p, const Style&, int f) {
    corners([&](QPointF c, double) {
        // The corner stars swell by up to 8%, once per loop.
        double k = 1 + 0.08 * std::sin(2 * M_PI * f / kFrames);
        p.setPen(QPen(QColor(250, 210, 90), 2));
        p.setBrush(QColor(210, 30, 30));
        p.drawPath(star(c, 26 * k, 10.5 * k, 5));
    });
    // Five small gold stars, 26 px apart, at the middle of the top and bottom bands.
    for (QPointF c : {QPointF(W / 2.0, 26), QPointF(W / 2.0, H - 26.0)}) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 210, 90));
        for (int i = -2; i <= 2; ++i) p.drawPath(star(c + QPointF(i * 26, 0), 9, 3.8, 5));
    }
}

// 宝宝爱爱
void bandBaby(QImage& img) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // SourceAtop paints only where the band already has alpha and keeps that alpha, so the dots
    // cannot spill into the opening.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // With a fixed seed, the 260 pale dots of random hue land in the same places in every frame.
    Rng rng(5);
    for (int i = 0; i < 260; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(hsv(rng.range(0, 360), 0.32, 1.0, 220));
        p.drawEllipse(QPointF(rng.range(0, W), rng.range(0, H)), 4.5, 4.5);
    }
}

// 宝宝爱爱
void ornamentBaby(QPainter& p, const Style&, int f) {
    // A cloud of three ellipses and a rectangle. WindingFill plus simplified() merges them into
    // one outline, so the pen does not trace the inner overlaps.
    auto cloud = [&](QPointF c, double sc) {
        p.setPen(QPen(QColor(170, 210, 250), 1.5));
        p.setBrush(QColor(255, 255, 255));
        QPainterPath cl;
        cl.addEllipse(c + QPointF(-22, 0) * sc, 16 * sc, 13 * sc);
        cl.addEllipse(c + QPointF(0, -8) * sc, 20 * sc, 18 * sc);
        cl.addEllipse(c + QPointF(22, 0) * sc, 16 * sc, 13 * sc);
        cl.addRect(QRectF(c.x() - 22 * sc, c.y() - 2 * sc, 44 * sc, 14 * sc));
        cl.setFillRule(Qt::WindingFill);
        p.drawPath(cl.simplified());
    };
    // A 3 px bob, once per loop. The top cloud moves with it, while the lower cloud and the
    // balloons move against it.
    double bob = 3 * std::sin(2 * M_PI * f / kFrames);
    cloud(QPointF(70, 34 + bob), 1.1);
    cloud(QPointF(W - 80, H - 30 - bob), 1.0);
    const QColor cols[] = {QColor(255, 150, 170), QColor(255, 210, 90), QColor(130, 200, 255)};
    for (int i = 0; i < 3; ++i) {
        // Three balloons near the top right, 20 px apart, with the middle one 8 px lower.
        QPointF c(W - 70 + i * 20 - 20, 40 + (i % 2) * 8 - bob);
        QRadialGradient g(c - QPointF(5, 6), 22);
        g.setColorAt(0, cols[i].lighter(140));
        g.setColorAt(1, cols[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, 12, 15);
    }
    for (QPointF c : {QPointF(40, H - 40.0), QPointF(W / 2.0, 26)}) {
        p.setBrush(QColor(255, 220, 90));
        p.setPen(QPen(QColor(240, 170, 60), 1));
        p.drawPath(star(c, 18, 8, 5));
    }
}

// 缤纷旅途
void ornamentJourney(QPainter& p, const Style&, int) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(236, 236, 230));
    // Small rounded squares every 26 px along all four edges, 10 px in from the picture edge.
    for (double x = 20; x < W - 20; x += 26) {
        p.drawRoundedRect(QRectF(x, 10, 13, 12), 2.5, 2.5);
        p.drawRoundedRect(QRectF(x, H - 22, 13, 12), 2.5, 2.5);
    }
    for (double y = 40; y < H - 40; y += 26) {
        p.drawRoundedRect(QRectF(10, y, 12, 13), 2.5, 2.5);
        p.drawRoundedRect(QRectF(W - 22, y, 12, 13), 2.5, 2.5);
    }
    const QColor tags[] = {QColor(250, 110, 90), QColor(80, 180, 230), QColor(250, 200, 70), QColor(120, 200, 110)};
    // Counts the corners so each corner takes its own colour from tags. corners calls f exactly
    // four times, matching the four colours.
    int i = 0;
    corners([&](QPointF c, double rot) {
        p.save();
        p.translate(c);
        p.rotate(rot - 30);
        p.setPen(QPen(tags[i].darker(140), 1));
        p.setBrush(tags[i++]);
        p.drawRoundedRect(QRectF(-18, -12, 36, 24), 4, 4);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(-11, 0), 3, 3);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        p.drawLine(QPointF(-3, -4), QPointF(12, -4));
        p.drawLine(QPointF(-3, 3), QPointF(8, 3));
        p.restore();
    });
}

// 奇幻空间
void ornamentFantasy(QPainter& p, const Style&, int) {
    Rng rng(8);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 220; ++i) {
        QPointF c(rng.range(0, W), rng.range(0, H));
        // Points inside the rectangle 52 px in from each edge, the opening's bounds, are skipped,
        // so stars land only on the band; fewer than 220 are drawn.
        if (c.x() > 52 && c.x() < W - 52 && c.y() > 52 && c.y() < H - 52) continue;
        p.setBrush(QColor(255, 255, 255, int(rng.range(120, 255))));
        p.drawEllipse(c, rng.range(0.6, 1.6), rng.range(0.6, 1.6));
    }
    // Ringed planets in the top-right and bottom-left corners; each ring is a flat 34 x 9 ellipse
    // drawn over its ball.
    for (QPointF c : {QPointF(W - 40.0, 40), QPointF(40, H - 40.0)}) {
        QRadialGradient g(c - QPointF(6, 6), 26);
        g.setColorAt(0, QColor(255, 200, 250));
        g.setColorAt(1, QColor(150, 80, 200));
        p.setBrush(g);
        p.drawEllipse(c, 20, 20);
        p.setPen(QPen(QColor(230, 200, 255), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 34, 9);
        p.setPen(Qt::NoPen);
    }
}

// 阿猫阿狗
void ornamentPets(QPainter& p, const Style&, int) {
    // Because of the fixed seed, every frame has the same paw prints; nothing here depends on the
    // frame index.
    Rng rng(4);
    // Prints every 58 px along the middle of a 52 px band, jittered by up to 6 px and tilted by up
    // to 40 degrees.
    for (auto c : alongBand(Style{}, 58)) {
        p.save();
        p.translate(c + QPointF(rng.range(-6, 6), rng.range(-6, 6)));
        p.rotate(rng.range(-40, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(130, 80, 40, 200));
        p.drawEllipse(QPointF(0, 3), 7, 6);
        for (int k = 0; k < 4; ++k) {
            double a = (-150 + k * 40) * M_PI / 180;
            p.drawEllipse(QPointF(std::cos(a), std::sin(a)) * 10 + QPointF(0, 3), 3, 3.6);
        }
        p.restore();
    }
    corners([&](QPointF c, double rot) {
        p.save();
        p.translate(c);
        p.rotate(rot + 45);
        p.setPen(QPen(QColor(200, 170, 130), 1));
        p.setBrush(QColor(255, 250, 240));
        QPainterPath bone;
        bone.addRoundedRect(QRectF(-20, -5, 40, 10), 4, 4);
        // The bone is a rounded bar plus four end knobs, merged into one outline by WindingFill
        // and simplified().
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) bone.addEllipse(QPointF(sx * 20, sy * 5), 7, 7);
        bone.setFillRule(Qt::WindingFill);
        p.drawPath(bone.simplified());
        p.restore();
    });
}

// 月圆花好
void ornamentFullMoon(QPainter& p, const Style&, int f) {
    // The moon sits in the top-right corner, 46 px in; its glow grows and shrinks by 4 px once per
    // loop.
    QPointF m(W - 46, 46);
    radialGlow(p, m, 70 + 4 * std::sin(2 * M_PI * f / kFrames), QColor(255, 240, 180, 120));
    QRadialGradient g(m - QPointF(10, 10), 40);
    g.setColorAt(0, QColor(255, 252, 230));
    g.setColorAt(1, QColor(250, 220, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(m, 32, 32);
    // A plum branch from the lower left corner.
    QPainterPath br;
    br.moveTo(0, H - 70);
    br.cubicTo(60, H - 60, 90, H - 30, 200, H - 26);
    // moveTo starts a second branch at a point on the first, so one stroke draws both.
    br.moveTo(40, H - 64);
    br.cubicTo(60, H - 100, 30, H - 160, 26, H - 220);
    p.setPen(QPen(QColor(90, 60, 50), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(br);
    // Blossoms placed along the two branch curves.
    const QPointF fl[] = {{70, H - 52.0}, {120, H - 34.0}, {170, H - 24.0}, {46, H - 120.0}, {30, H - 180.0}, {24, H - 222.0}};
    for (auto c : fl) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 170, 190));
        p.drawPath(flower(c, 10, 5, 18, 0.7));
        p.setBrush(QColor(250, 220, 120));
        p.drawEllipse(c, 2.5, 2.5);
    }
}

// 真情无敌
void ornamentTrueLove(QPainter& p, const Style&, int f) {
    int i = 0;
    // Hearts every 34 px round the band, each 0.13 of a loop behind the one before, so the pulse
    // ripples round the band; k ranges from 0.85 to 1.15.
    for (auto c : alongBand(Style{}, 34)) {
        double k = 1 + 0.15 * std::sin(2 * M_PI * (f / double(kFrames) + i++ * 0.13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 120, 140, 220));
        p.drawPath(heart(c, 16 * k));
    }
    // Large hearts in the corners, neither rotated nor animated.
    corners([&](QPointF c, double) {
        p.setPen(QPen(QColor(250, 210, 130), 1.5));
        p.setBrush(QColor(230, 40, 70));
        p.drawPath(heart(c, 38));
    });
}

// 罗马假日
void ornamentRomanHoliday(QPainter& p, const Style&, int) {
    // A postage stamp with arches, and a round postmark.
    QRectF st(W - 104, 6, 92, 70);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 252, 244));
    p.drawRect(st);
    p.setBrush(QColor(206, 180, 136));
    // Perforation dots every 8 px along all four edges of the stamp.
    for (double x = st.left(); x <= st.right(); x += 8) {
        p.drawEllipse(QPointF(x, st.top()), 2.6, 2.6);
        p.drawEllipse(QPointF(x, st.bottom()), 2.6, 2.6);
    }
    for (double y = st.top(); y <= st.bottom(); y += 8) {
        p.drawEllipse(QPointF(st.left(), y), 2.6, 2.6);
        p.drawEllipse(QPointF(st.right(), y), 2.6, 2.6);
    }
    // The stamp picture sits 8 px inside the perforations, with four arched windows 18 px apart.
    QRectF in = st.adjusted(8, 8, -8, -8);
    QLinearGradient g(in.topLeft(), in.bottomLeft());
    g.setColorAt(0, QColor(250, 190, 120));
    g.setColorAt(1, QColor(220, 120, 90));
    p.setBrush(g);
    p.drawRect(in);
    p.setBrush(QColor(250, 230, 200));
    for (int i = 0; i < 4; ++i) {
        QRectF arch(in.left() + 5 + i * 18, in.top() + 22, 12, 26);
        QPainterPath a;
        a.addRoundedRect(arch, 6, 6);
        p.drawPath(a);
    }
    p.setPen(QPen(QColor(120, 80, 60, 170), 2));
    p.setBrush(Qt::NoBrush);
    // The postmark: two circles left of the stamp, with four wavy cancel lines further left.
    p.drawEllipse(QPointF(W - 150, 44), 30, 30);
    p.drawEllipse(QPointF(W - 150, 44), 22, 22);
    for (int i = 0; i < 4; ++i) {
        QPainterPath w;
        w.moveTo(W - 250, 26 + i * 10);
        w.cubicTo(W - 230, 20 + i * 10, W - 210, 32 + i * 10, W - 180, 26 + i * 10);
        p.drawPath(w);
    }
    p.setFont(serif(22, false, true));
    p.setPen(QColor(120, 80, 60));
    p.drawText(QRectF(16, H - 48, 300, 40), Qt::AlignLeft | Qt::AlignVCenter, "Roma · Vacanze");
}

// 非诚勿扰
void ornamentDating(QPainter& p, const Style&, int) {
    // Because of the fixed seed, the outlined hearts, their sizes (12 to 22) and their alpha (120
    // to 220) are the same in every frame.
    Rng rng(12);
    p.setBrush(Qt::NoBrush);
    for (auto c : alongBand(Style{}, 40)) {
        p.setPen(QPen(QColor(255, 255, 255, int(rng.range(120, 220))), 1.6));
        p.drawPath(heart(c + QPointF(rng.range(-8, 8), rng.range(-8, 8)), rng.range(12, 22)));
    }
}

// 感恩
void ornamentThanks(QPainter& p, const Style&, int f) {
    // A fixed seed for the scattered leaves, so they stay put across frames.
    Rng rng(3);
    const QColor cols[] = {QColor(220, 70, 30), QColor(240, 160, 40), QColor(190, 50, 30), QColor(250, 200, 80)};
    // Four maple leaves round each corner point, 14 px out. Their angles start at the corner's
    // diagonal and step by one radian each. Each leaf also turns i * 50 degrees, plus a sway of up
    // to 4 degrees with the frame.
    corners([&](QPointF c, double rot) {
        for (int i = 0; i < 4; ++i)
            mapleLeaf(p, c + QPointF(std::cos((rot + 45) * M_PI / 180 + i) * 14, std::sin((rot + 45) * M_PI / 180 + i) * 14),
                      28, rot + i * 50 + 4 * std::sin(2 * M_PI * f / kFrames), cols[i]);
    });
    // Small leaves every 90 px along the band, each with a random turn and colour.
    for (auto c : alongBand(Style{}, 90))
        mapleLeaf(p, c, 16, rng.range(0, 360), cols[rng.below(4)]);
}

// 吉祥
void ornamentLuck(QPainter& p, const Style& s, int) {
    fret(p, s, QColor(240, 190, 80));
    p.setPen(QPen(QColor(250, 206, 100), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(6, 6, W - 12, H - 12));
    // Corner ornaments: a gold disc with a red square in its middle.
    corners([&](QPointF c, double) {
        p.setPen(Qt::NoPen);
        QRadialGradient g(c, 26);
        g.setColorAt(0, QColor(255, 226, 130));
        g.setColorAt(1, QColor(220, 160, 50));
        p.setBrush(g);
        p.drawEllipse(c, 22, 22);
        p.setBrush(QColor(180, 20, 24));
        p.drawRect(QRectF(c.x() - 6, c.y() - 6, 12, 12));
    });
}

// 生日
void bandBirthday(QImage& img) {
    // SourceAtop again limits the confetti to the band: 300 small bars at random places and
    // angles, from a fixed seed.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    Rng rng(9);
    for (int i = 0; i < 300; ++i) {
        p.save();
        p.translate(rng.range(0, W), rng.range(0, H));
        p.rotate(rng.range(0, 180));
        p.setPen(Qt::NoPen);
        p.setBrush(hsv(rng.range(0, 360), 0.6, 1.0, 230));
        p.drawRect(QRectF(-4, -1.6, 8, 3.2));
        p.restore();
    }
}

// 生日
void ornamentBirthday(QPainter& p, const Style&, int f) {
    // Bunting across the top.
    QPainterPath rope;
    // The rope sags from y = 8 at the corners to 17 at the middle. A quadratic through the control
    // point (400, 26) reaches (8 + 2 * 26 + 8) / 4 = 17 halfway along.
    rope.moveTo(0, 8);
    rope.quadTo(W / 2.0, 26, W, 8);
    p.setPen(QPen(QColor(160, 120, 90), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rope);
    for (int i = 0; i < 19; ++i) {
        // (i + 0.5) / 19 spaces the 19 pennants evenly and keeps them off the rope's ends;
        // pointAtPercent gives each pennant's top point on the rope.
        double t = (i + 0.5) / 19;
        QPointF a = rope.pointAtPercent(t);
        // Each pennant's tip swings 3 px either way, 0.15 of a loop behind the one before.
        double sw = 3 * std::sin(2 * M_PI * (f / double(kFrames) + i * 0.15));
        p.setPen(Qt::NoPen);
        p.setBrush(hsv(i * 47, 0.55, 0.98));
        p.drawPolygon(QPolygonF{a + QPointF(-13, 0), a + QPointF(13, 0), a + QPointF(sw, 34)});
    }
    // Pairs of balloons in the two lower corners.
    for (QPointF c : {QPointF(36, H - 48.0), QPointF(W - 36.0, H - 52.0)}) {
        for (int k = 0; k < 2; ++k) {
            QPointF b = c + QPointF(k * 18 - 9, -k * 10);
            QRadialGradient g(b - QPointF(5, 6), 22);
            QColor col = k ? QColor(110, 190, 250) : QColor(250, 110, 140);
            g.setColorAt(0, col.lighter(140));
            g.setColorAt(1, col);
            p.setBrush(g);
            p.drawEllipse(b, 13, 16);
        }
    }
}

// 祝福
void ornamentBlessing(QPainter& p, const Style&, int) {
    // Ribbon across the top corners.
    for (int side : {0, 1}) {
        // The right-hand ribbon is the left one mirrored: translate to x = W, then scale x by -1.
        p.save();
        p.translate(side ? W : 0, 0);
        p.scale(side ? -1 : 1, 1);
        // A band across the corner between the lines x + y = 70 and x + y = 100, with gold lines
        // at 74 and 96 just inside its edges.
        QPolygonF rib{QPointF(0, 70), QPointF(70, 0), QPointF(100, 0), QPointF(0, 100)};
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 40, 60));
        p.drawPolygon(rib);
        p.setPen(QPen(QColor(255, 220, 140), 1.2));
        p.drawLine(QPointF(0, 74), QPointF(74, 0));
        p.drawLine(QPointF(0, 96), QPointF(96, 0));
        p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 250, 220));
    for (auto c : alongBand(Style{}, 70)) p.drawPath(star(c, 8, 3.4, 5));
}

// 辉煌
void ornamentGlory(QPainter& p, const Style&, int) {
    // A gold gradient along the picture diagonal, darker in the middle.
    QLinearGradient gold(0, 0, W, H);
    gold.setColorAt(0, QColor(250, 220, 140));
    gold.setColorAt(0.5, QColor(200, 150, 60));
    gold.setColorAt(1, QColor(250, 220, 140));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QBrush(gold), i == 1 ? 2 : 1));
        // Three nested rectangles 8, 14 and 20 px in, the middle one 2 px wide.
        p.drawRect(QRectF(8 + i * 6, 8 + i * 6, W - 16 - i * 12, H - 16 - i * 12));
    }
    corners([&](QPointF c, double rot) {
        p.save();
        // The three translations net out to c, so rot turns the drawing about the corner point,
        // with the drawing origin 30 px up and left of it.
        p.translate(c + QPointF(-30, -30));
        p.translate(30, 30);
        p.rotate(rot);
        p.translate(-30, -30);
        p.setPen(QPen(QBrush(gold), 1.6));
        for (int k = 0; k < 7; ++k) {
            double a = k * 15 * M_PI / 180;
            // Seven rays 15 degrees apart, covering a quarter turn, each 58 px long from (8, 8).
            p.drawLine(QPointF(8, 8), QPointF(8 + std::cos(a) * 58, 8 + std::sin(a) * 58));
        }
        // A quarter arc of radius 48 round (8, 8), running from 270 to 360 degrees in Qt's
        // counter-clockwise angles. With y pointing down, this is the same quarter the rays fill.
        p.drawArc(QRectF(-40, -40, 96, 96), 270 * 16, 90 * 16);
        p.restore();
    });
}

// 回忆
void ornamentMemories(QPainter& p, const Style&, int) {
    // Photo corners at the opening.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 54, 40));
    // b equals the band width of every style, so the corner pieces sit on the opening's corners.
    const double b = 52;
    // Each photo corner is a right triangle with 54 px legs, reaching 8 px into the band and 46 px
    // over the opening.
    p.drawPolygon(QPolygonF{QPointF(b - 8, b - 8), QPointF(b + 46, b - 8), QPointF(b - 8, b + 46)});
    p.drawPolygon(QPolygonF{QPointF(W - b + 8, b - 8), QPointF(W - b - 46, b - 8), QPointF(W - b + 8, b + 46)});
    p.drawPolygon(QPolygonF{QPointF(b - 8, H - b + 8), QPointF(b + 46, H - b + 8), QPointF(b - 8, H - b - 46)});
    p.drawPolygon(QPolygonF{QPointF(W - b + 8, H - b + 8), QPointF(W - b - 46, H - b + 8), QPointF(W - b + 8, H - b - 46)});
    Rng rng(6);
    p.setPen(QPen(QColor(90, 70, 50, 60), 1));
    // Fourteen faint scratch lines running from the top edge down 10 to 50 px, fixed by the seed.
    for (int i = 0; i < 14; ++i) {
        double x = rng.range(0, W);
        p.drawLine(QPointF(x, 0), QPointF(x + rng.range(-10, 10), rng.range(10, 50)));
    }
}

// 馈赠
void bandGift(QImage& img) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // Stripes 12 px wide, every 36 px, rotated 35 degrees about the picture centre. Drawing them
    // from -1000 to 1000 covers the whole 800 x 600 picture after rotation, and SourceAtop keeps
    // them on the band.
    p.translate(W / 2.0, H / 2.0);
    p.rotate(-35);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 196, 240, 150));
    for (double x = -1000; x < 1000; x += 36) p.drawRect(QRectF(x, -1000, 12, 2000));
}

// 馈赠
void ornamentGift(QPainter& p, const Style&, int f) {
    // Ribbon pieces 24 px wide across the middle of each side, 54 px long so they cover the 52 px
    // band.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 36, 56));
    p.drawRect(QRectF(W / 2.0 - 12, 0, 24, 54));
    p.drawRect(QRectF(W / 2.0 - 12, H - 54, 24, 54));
    p.drawRect(QRectF(0, H / 2.0 - 12, 54, 24));
    p.drawRect(QRectF(W - 54, H / 2.0 - 12, 54, 24));
    // Bow scale of 1 ± 0.05, once per loop.
    double k = 1 + 0.05 * std::sin(2 * M_PI * f / kFrames);
    QPointF c(W / 2.0, 26);
    p.setPen(QPen(QColor(150, 20, 30), 1.2));
    p.setBrush(QColor(230, 50, 70));
    for (int side : {-1, 1}) {
        QPainterPath loop;
        loop.moveTo(c);
        // Each loop is a cubic curve that leaves and returns to the knot point c; side mirrors it
        // left and right.
        loop.cubicTo(c + QPointF(side * 50 * k, -36 * k), c + QPointF(side * 60 * k, 20 * k), c);
        p.drawPath(loop);
        QPainterPath tail;
        tail.moveTo(c);
        tail.lineTo(c + QPointF(side * 26, 40));
        tail.lineTo(c + QPointF(side * 14, 44));
        tail.closeSubpath();
        p.drawPath(tail);
    }
    p.drawEllipse(c, 9, 8);
}

// 春节
void ornamentSpringFestival(QPainter& p, const Style&, int f) {
    // The lanterns hang from the top edge, 60 px in from each side, and swing 5 degrees in
    // opposite directions.
    double sw = 5 * std::sin(2 * M_PI * f / kFrames);
    lantern(p, QPointF(60, 0), 78, sw);
    lantern(p, QPointF(W - 60, 0), 78, -sw);
    // The character of good fortune in a diamond at the top.
    p.save();
    // A 34 px square turned 45 degrees to stand on one point, centred in the top band.
    p.translate(W / 2.0, 27);
    p.rotate(45);
    p.setPen(QPen(QColor(250, 210, 100), 2));
    p.setBrush(QColor(200, 16, 20));
    p.drawRect(QRectF(-17, -17, 34, 34));
    p.restore();
    p.setFont(cjk(24, true));
    p.setPen(QColor(255, 220, 100));
    p.drawText(QRectF(W / 2.0 - 20, 8, 40, 38), Qt::AlignCenter, "福");
    for (QPointF c : {QPointF(26, H / 2.0), QPointF(W - 26.0, H / 2.0)}) {
        // Six segments 20 px apart, centred on the middle of each side band, alternating between
        // two reds, each with a gold band across it.
        for (int k = 0; k < 6; ++k) {
            p.setPen(Qt::NoPen);
            p.setBrush(k % 2 ? QColor(240, 60, 40) : QColor(210, 30, 30));
            p.drawRoundedRect(QRectF(c.x() - 6, c.y() - 60 + k * 20, 12, 18), 3, 3);
            p.setBrush(QColor(250, 210, 90));
            p.drawRect(QRectF(c.x() - 6, c.y() - 60 + k * 20 + 7, 12, 3));
        }
    }
}

// 圣诞
void ornamentChristmas(QPainter& p, const Style&, int f) {
    // Snow along the top.
    QPainterPath snow;
    snow.moveTo(0, 0);
    snow.lineTo(W, 0);
    snow.lineTo(W, 22);
    // The lower edge is traced right to left in 10 px steps. y = 20 + 8 sin(0.07 x) + 4 sin(0.19
    // x) stays between 8 and 32, and closeSubpath returns to (0, 0).
    for (double x = W; x >= 0; x -= 10) snow.lineTo(x, 20 + 8 * std::sin(x * 0.07) + 4 * std::sin(x * 0.19));
    snow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 252, 255));
    p.drawPath(snow);
    corners([&](QPointF c, double rot) { holly(p, c, rot + 45); });
    Rng rng(2);
    for (auto c : alongBand(Style{}, 80)) {
        // The flakes sink f px, from 0 to 5, and are back at their start on the next loop.
        double fall = 6 * f / double(kFrames);
        snowflake(p, c + QPointF(rng.range(-6, 6), rng.range(-4, 4) + fall), 9, rng.range(0, 60),
                  QColor(255, 255, 255, 220), 1.4);
    }
}

// 文字相框
void ornamentCaption(QPainter& p, const Style&, int f) {
    // Glints travel along the lower band only.
    for (int i = 0; i < 4; ++i) {
        // Four glints a quarter loop apart slide 60 px along the middle of the bottom band. They
        // grow and brighten as sin(pi * ph) rises, then fade again towards the end of their phase.
        double ph = std::fmod(f / double(kFrames) + i * 0.25, 1.0);
        double k = std::sin(M_PI * ph);
        sparkle(p, QPointF(120 + i * 180 + ph * 60, H - 26), 3 + 6 * k, QColor(255, 236, 180, int(120 + 130 * k)));
    }
    p.setPen(QPen(QColor(214, 180, 100), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(7, 7, W - 14, H - 14));
    // A double curl in each corner, rotated to face it.
    corners([&](QPointF c, double rot) {
        p.save();
        p.translate(c);
        p.rotate(rot);
        p.setPen(QPen(QColor(214, 180, 100), 1.6));
        QPainterPath curl;
        curl.moveTo(-26, -14);
        curl.cubicTo(-10, -30, 14, -20, 4, -6);
        curl.cubicTo(-2, 2, -14, -6, -6, -12);
        curl.moveTo(-14, -26);
        curl.cubicTo(-30, -10, -20, 14, -6, 4);
        curl.cubicTo(2, -2, -6, -14, -12, -6);
        p.drawPath(curl);
        p.restore();
    });
}

// The look of each frame: band colours from the picture's edge to the opening, the line around
// the opening, the texture, the sparkles, the band's width and corner radius, and the drawing
// over the band (with a pattern under the texture for some).
struct StyleRow {
    // A UTF-8 name, compared with frame names after QString::fromUtf8 in styleFor.
    const char* name;
    QColor outer, inner, trim;
    Texture texture;
    QColor sparkle;
    int sparkles;
    int band;
    double radius;
    Ornament ornament;
    BandPattern bandPattern;
};

// One row for each frame name except the first in frameNames. Every row uses band 52, which
// alongBand(Style{}) in the ornaments and the fixed b in ornamentMemories also assume.
const StyleRow kStyles[] = {
    // name, outer, inner, trim, texture, sparkle, sparkles, band, radius, ornament, band pattern
    {"默认相框", {236, 222, 196}, {252, 246, 232}, {196, 156, 84}, Texture::Paper, {255, 236, 170}, 14, 52, 40, ornamentDefault, nullptr},
    {"婚礼爱情", {232, 168, 186}, {252, 228, 234}, {255, 255, 255}, Texture::Grain, {255, 255, 255}, 20, 52, 40, ornamentWedding, nullptr},
    {"同学少年", {92, 158, 222}, {160, 206, 246}, {255, 255, 255}, Texture::Grain, {255, 236, 120}, 14, 52, 40, ornamentClassmates, nullptr},
    {"友情记忆", {120, 186, 140}, {204, 238, 212}, {255, 255, 240}, Texture::Linen, {255, 250, 200}, 14, 52, 40, ornamentFriendship, nullptr},
    {"战友兵团", {84, 96, 56}, {120, 130, 80}, {214, 180, 90}, Texture::None, {255, 230, 140}, 14, 52, 40, ornamentComrades, bandComrades},
    {"宝宝爱爱", {255, 226, 236}, {255, 246, 250}, {150, 200, 250}, Texture::None, {255, 240, 150}, 18, 52, 40, ornamentBaby, bandBaby},
    {"缤纷旅途", {24, 24, 28}, {46, 46, 52}, {250, 200, 80}, Texture::Grain, {255, 230, 150}, 8, 52, 42, ornamentJourney, nullptr},
    {"奇幻空间", {26, 18, 70}, {80, 50, 150}, {150, 220, 255}, Texture::Clouds, {220, 240, 255}, 26, 52, 40, ornamentFantasy, nullptr},
    {"阿猫阿狗", {240, 168, 90}, {255, 216, 150}, {255, 250, 230}, Texture::Grain, {255, 255, 220}, 14, 52, 40, ornamentPets, nullptr},
    {"月圆花好", {20, 28, 70}, {52, 64, 124}, {250, 220, 140}, Texture::Grain, {255, 246, 200}, 20, 52, 40, ornamentFullMoon, nullptr},
    {"真情无敌", {120, 8, 26}, {186, 28, 52}, {250, 210, 130}, Texture::Grain, {255, 210, 220}, 14, 52, 40, ornamentTrueLove, nullptr},
    {"罗马假日", {206, 180, 136}, {238, 222, 190}, {150, 110, 70}, Texture::Paper, {255, 250, 230}, 8, 52, 40, ornamentRomanHoliday, nullptr},
    {"非诚勿扰", {196, 40, 130}, {250, 130, 190}, {255, 240, 250}, Texture::Grain, {255, 255, 255}, 30, 52, 40, ornamentDating, nullptr},
    {"感恩", {150, 78, 36}, {214, 140, 70}, {255, 226, 160}, Texture::Paper, {255, 236, 180}, 14, 52, 40, ornamentThanks, nullptr},
    {"吉祥", {150, 8, 18}, {200, 24, 32}, {250, 206, 100}, Texture::Grain, {255, 230, 150}, 14, 52, 40, ornamentLuck, nullptr},
    {"生日", {255, 240, 214}, {255, 250, 236}, {250, 150, 170}, Texture::None, {255, 220, 120}, 16, 52, 40, ornamentBirthday, bandBirthday},
    {"祝福", {206, 150, 50}, {252, 226, 140}, {255, 252, 230}, Texture::Grain, {255, 255, 240}, 24, 52, 40, ornamentBlessing, nullptr},
    {"辉煌", {16, 14, 12}, {46, 40, 32}, {230, 190, 100}, Texture::Grain, {255, 230, 150}, 18, 52, 30, ornamentGlory, nullptr},
    {"回忆", {176, 150, 110}, {226, 208, 170}, {120, 90, 60}, Texture::Paper, {255, 246, 220}, 6, 52, 8, ornamentMemories, nullptr},
    {"馈赠", {226, 238, 250}, {246, 250, 255}, {210, 40, 60}, Texture::None, {255, 230, 130}, 14, 52, 40, ornamentGift, bandGift},
    {"春节", {170, 10, 16}, {220, 34, 34}, {252, 210, 100}, Texture::Grain, {255, 226, 130}, 18, 52, 40, ornamentSpringFestival, nullptr},
    {"圣诞", {18, 76, 44}, {40, 120, 70}, {230, 200, 110}, Texture::Grain, {255, 255, 255}, 18, 52, 40, ornamentChristmas, nullptr},
    {"文字相框", {16, 22, 52}, {40, 54, 104}, {214, 180, 100}, Texture::Grain, {255, 255, 255}, 0, 52, 40, ornamentCaption, nullptr},  // the top band carries the white text of exported frames
};

// Copies the matching row into a Style; unknown names get the first row.
Style styleFor(const QString& name) {
    const StyleRow* row = &kStyles[0];   // unknown names get the default look
    for (const StyleRow& r : kStyles)
        if (name == QString::fromUtf8(r.name)) {
            row = &r;
            break;
        }
    Style s;
    s.outer = row->outer;
    s.inner = row->inner;
    s.trim = row->trim;
    s.band = row->band;
    s.radius = row->radius;
    s.texture = row->texture;
    s.sparkle = row->sparkle;
    s.sparkles = row->sparkles;
    s.ornament = row->ornament;
    s.bandPattern = row->bandPattern;
    return s;
}

}  // namespace

// Writes one GIF per frame name and reports whether every write succeeded. Writing ok = ... && ok
// keeps going after a failure, and the throwing overload of create_directories raises
// std::filesystem::filesystem_error if the folder cannot be made.
bool writeFrames(const std::string& app) {
    const std::string dir = path(app, "相框");
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (const QString& name : frameNames()) {
        std::vector<QImage> frames;
        // The first name gets one fully transparent frame, so the picture shows with no border.
        if (name == "无") {
            frames.push_back(canvas(W, H, Qt::transparent));  // no border at all
        } else {
            Style s = styleFor(name);
            for (int f = 0; f < kFrames; ++f) frames.push_back(render(s, f));
        }
        GifOptions opt;
        // 16 hundredths of a second per frame, so one six-frame loop lasts 0.96 s.
        opt.delayCs = 16;
        opt.dither = true;
        opt.alphaCut = 64;
        opt.useMatte = true;  // white, as the frame writer treats the opening
        ok = writeGif(frames, path(dir, name + ".gif"), opt) && ok;
    }
    return ok;
}

}  // namespace gen
