// Small looping animations shown beside the slideshow.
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
namespace {

// Renders small looping animations, each a 120 x 120 transparent square, and writes them as GIF
// files into a GIF subfolder of the folder writeFrames uses. A Look pairs one drawing recipe in
// drawMotif with two colours. frameOf paints one frame at phase t = i / kFrames, and writeLook
// collects kFrames of these frames into one file. writeDecorations writes the fixed list from
// numbered as 1.gif, 2.gif and so on. It then writes one themed look as A.gif and one more per
// frame name. Every coordinate in drawMotif is in pixels of this kSize square.
constexpr int kSize = 120;
// Frames per loop. Motion comes from sin and cos of TAU * t or of a whole multiple of it, so a
// frame kFrames would equal frame 0 and the loop closes without a jump.
constexpr int kFrames = 12;

// Drawing recipes dispatched by the switch in drawMotif; every enumerator has a case there.
enum class Motif {
    Stars, Hearts, Butterfly, Flower, Balloons, Snow, Notes, Sun, Moon, Bubbles, Leaves, Fireworks,
    Rainbow, Pinwheel, Lantern, Candle, Gift, Dandelion, MagicRing, HeartBeat, Paws, Cake, RedStar, Clover
};

// A recipe plus two colours. Each case decides how a and b are used: as fill and accent, as the
// two ends of a mix, or as gradient stops.
struct Look {
    Motif motif;
    QColor a, b;  // main and second colour
};

// One full turn in radians. A phase t in [0, 1) times TAU gives the angle for one cycle per loop.
const double TAU = 2 * M_PI;

// Paints a shaded ellipse with a small white highlight. The gradient centre sits up and to the
// left of c, and its radius is 1.3 times the larger semi-axis. The fill therefore runs from 160%
// brightness at the upper left, through col, to a 135% darkening at the far edge. The function
// leaves the pen at NoPen and the brush at the highlight colour, so callers set both again before
// drawing more.
void glossyBall(QPainter& p, QPointF c, double rx, double ry, const QColor& col) {
    QRadialGradient g(c - QPointF(rx * 0.35, ry * 0.4), std::max(rx, ry) * 1.3);
    g.setColorAt(0, col.lighter(160));
    g.setColorAt(0.5, col);
    g.setColorAt(1, col.darker(135));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, rx, ry);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(c - QPointF(rx * 0.38, ry * 0.42), rx * 0.18, ry * 0.12);
}

// Draws one frame of lk's motif for phase t. frameOf passes t = i / kFrames, so t takes the values
// 0, 1/12 ... 11/12. s and co are the sine and cosine of the whole-loop angle, shared by cases
// that need one slow swing. Each case sets its own pen and brush, and any case that transforms the
// painter restores it.
void drawMotif(QPainter& p, const Look& lk, double t) {
    const QPointF C(kSize / 2.0, kSize / 2.0);
    const double s = std::sin(TAU * t), co = std::cos(TAU * t);
    p.setRenderHint(QPainter::Antialiasing);
    switch (lk.motif) {
    case Motif::Stars: {
        // Five stars, the first and largest in the middle. Each star's phase is 0.21 of a loop
        // after the previous one, so they pulse out of step.
        const QPointF pos[] = {{60, 58}, {28, 32}, {92, 30}, {30, 92}, {94, 88}};
        const double size[] = {30, 14, 12, 11, 13};
        for (int i = 0; i < 5; ++i) {
            double ph = t + i * 0.21;
            // Scale between 0.5 and 1.0 of the base size. For example, star 0 at t = 0 has ph = 0
            // and k = 0.75, giving an outer radius of 30 * 0.75 = 22.5.
            double k = 0.75 + 0.25 * std::sin(TAU * ph);
            // The same sine moves the weight given to mix across 0 to 1, so each star shifts
            // colour in time with its pulse.
            QColor col = mix(lk.a, lk.b, 0.5 + 0.5 * std::sin(TAU * ph));
            radialGlow(p, pos[i], size[i] * 1.2 * k, withAlpha(col, 110));
            p.setPen(QPen(col.darker(125), 1.2));
            p.setBrush(col);
            // The inner radius is 0.45 of the outer, and the angle rocks 8 degrees either side of
            // -90.
            p.drawPath(star(pos[i], size[i] * k, size[i] * k * 0.45, 5, -90 + 8 * std::sin(TAU * ph)));
        }
        break;
    }
    case Motif::Hearts:
        for (int i = 0; i < 4; ++i) {
            // fmod wraps the staggered phase into [0, 1). Each of the four hearts therefore rises
            // through the square once per loop, a quarter loop apart.
            double ph = std::fmod(t + i * 0.25, 1.0);
            // y runs from 112 at ph = 0 up towards 12 near ph = 1, while x sways 10 px either side
            // of the heart's column.
            QPointF c(30 + i * 20 + 10 * std::sin(TAU * (ph + i * 0.3)), 112 - ph * 100);
            double sz = 16 + 10 * (i % 2);
            QColor col = mix(lk.a, lk.b, i / 3.0);
            // Fully opaque until ph reaches 2/3, then fading; ph = 0.75 gives alpha 191. Below
            // alpha 120 the heart is skipped, which happens once ph passes about 0.84 (ph = 0.9
            // gives 76).
            col.setAlpha(int(255 * std::min(1.0, (1 - ph) * 3)));
            if (col.alpha() < 120) continue;
            p.setPen(QPen(col.darker(120), 1));
            p.setBrush(col);
            p.drawPath(heart(c, sz));
            p.setBrush(QColor(255, 255, 255, 150));
            p.setPen(Qt::NoPen);
            p.drawEllipse(c + QPointF(-sz * 0.25, -sz * 0.25), sz * 0.1, sz * 0.06);
        }
        break;
    case Motif::Butterfly: {
        // The body drifts 8 px left and right once per loop and bobs 6 px twice per loop.
        QPointF c(60 + 8 * s, 60 + 6 * std::sin(TAU * t * 2));
        // Horizontal wing scale: 1.0 at the cosine's peaks and down to 0.25 between them. The
        // wings therefore close and open twice per loop.
        double flap = 0.25 + 0.75 * std::abs(std::cos(TAU * t * 2));
        for (int side : {-1, 1}) {
            p.save();
            p.translate(c);
            // side = -1 mirrors the same wing paths onto the left. save and restore keep this
            // scale from reaching the other wing or the body drawn below.
            p.scale(side * flap, 1);
            QPainterPath up, low;
            up.moveTo(0, 0);
            up.cubicTo(10, -40, 46, -38, 40, -8);
            up.cubicTo(36, 4, 14, 4, 0, 0);
            low.moveTo(0, 2);
            low.cubicTo(30, 6, 36, 34, 18, 34);
            low.cubicTo(8, 34, 2, 20, 0, 2);
            QLinearGradient g(0, -30, 40, 30);
            g.setColorAt(0, lk.a);
            g.setColorAt(1, lk.b);
            p.setPen(QPen(lk.a.darker(170), 1.2));
            p.setBrush(g);
            p.drawPath(up);
            p.drawPath(low);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawEllipse(QPointF(26, -18), 5, 5);
            p.drawEllipse(QPointF(18, 22), 3.5, 3.5);
            p.restore();
        }
        // The body and antennae are drawn after the wings and without the wing scale, so they sit
        // on top in the middle.
        p.setPen(QPen(QColor(70, 50, 40), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(0, -12), c + QPointF(0, 16));
        p.setPen(QPen(QColor(70, 50, 40), 1.2));
        p.drawLine(c + QPointF(0, -12), c + QPointF(-7, -24));
        p.drawLine(c + QPointF(0, -12), c + QPointF(7, -24));
        break;
    }
    case Motif::Flower: {
        // Rotation in degrees, reaching 66 at the last frame.
        double rot = t * 72;
        p.setPen(QPen(lk.a.darker(130), 1));
        QRadialGradient g(C, 48);
        g.setColorAt(0, lk.b);
        g.setColorAt(1, lk.a);
        p.setBrush(g);
        // The outer petals breathe 3 px over the loop. The inner ring is offset by 22.5 degrees so
        // its petals sit between the outer ones.
        p.drawPath(flower(C, 46 + 3 * s, 8, rot, 0.42));
        p.setBrush(mix(lk.a, Qt::white, 0.5));
        p.drawPath(flower(C, 28, 8, rot + 22.5, 0.45));
        glossyBall(p, C, 11, 11, QColor(250, 200, 60));
        break;
    }
    case Motif::Balloons: {
        // The two look colours and a fixed light blue, one per balloon.
        const QColor cols[] = {lk.a, lk.b, QColor(130, 200, 255)};
        for (int i = 0; i < 3; ++i) {
            double bob = 5 * std::sin(TAU * (t + i * 0.33));
            // Balloons sit 28 px apart, with the middle one 12 px lower. Each bobs 5 px, a third
            // of a loop out of step with the others.
            QPointF c(32 + i * 28, 38 + (i % 2) * 12 + bob);
            p.setPen(QPen(QColor(120, 120, 130), 1.2));
            QPainterPath str;
            // The string starts at the bottom of the 21 px tall balloon and ends at one shared
            // point, (60, 116). It is drawn before the ball so the ball hides its top end.
            str.moveTo(c + QPointF(0, 22));
            str.cubicTo(c + QPointF(6 * s, 40), QPointF(60 - 4 * co, 90), QPointF(60, 116));
            p.setBrush(Qt::NoBrush);
            p.drawPath(str);
            glossyBall(p, c, 16, 21, cols[i]);
            QPolygonF knot;
            // A triangular knot that overlaps the balloon's lower edge.
            knot << c + QPointF(-3, 23) << c + QPointF(3, 23) << c + QPointF(0, 19);
            p.setBrush(cols[i].darker(120));
            p.drawPolygon(knot);
        }
        break;
    }
    case Motif::Snow: {
        // The flake is stroked twice, first wide in the look colour and then thin in white, so the
        // colour shows as an outline round a white flake.
        snowflake(p, C, 40, t * 60, withAlpha(lk.a, 255), 4);
        snowflake(p, C, 40, t * 60, QColor(255, 255, 255), 1.6);
        for (int i = 0; i < 6; ++i) {
            double ph = std::fmod(t + i / 6.0, 1.0);
            // Six falling sparkles in columns 19 px apart, each a sixth of a loop behind the last,
            // moving from y = 0 to 120.
            QPointF c(12 + i * 19, ph * 120);
            sparkle(p, c, 5 + (i % 3), withAlpha(lk.b, 230));
        }
        break;
    }
    case Motif::Notes: {
        for (int i = 0; i < 3; ++i) {
            // Notes are a third of a loop apart. Each bobs 12 px and tilts between -25 and -5
            // degrees, and each note sits 6 px higher than the one before.
            double ph = t + i / 3.0;
            QPointF c(26 + i * 32, 74 + 12 * std::sin(TAU * ph) - i * 6);
            QColor col = mix(lk.a, lk.b, i / 2.0);
            p.save();
            p.translate(c);
            p.rotate(-15 + 10 * std::sin(TAU * ph));
            p.setPen(Qt::NoPen);
            p.setBrush(col);
            p.drawEllipse(QPointF(0, 0), 9, 6.5);
            p.drawRect(QRectF(6.5, -38, 3.5, 38));
            // Notes 0 and 2 get one stem with a flag. The middle note is a beamed pair: a second
            // head and stem joined to the first by a slanted bar.
            if (i != 1) {
                QPainterPath flag;
                flag.moveTo(10, -38);
                flag.cubicTo(22, -30, 24, -22, 16, -12);
                flag.cubicTo(18, -22, 14, -26, 10, -28);
                p.drawPath(flag);
            } else {
                p.drawEllipse(QPointF(24, -6), 9, 6.5);
                p.drawRect(QRectF(30.5, -44, 3.5, 38));
                p.drawPolygon(QPolygonF{QPointF(6.5, -38), QPointF(34, -44), QPointF(34, -37), QPointF(6.5, -31)});
            }
            p.restore();
        }
        break;
    }
    case Motif::Sun: {
        p.save();
        p.translate(C);
        // The rays turn 30 degrees over one loop.
        p.rotate(t * 30);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) {
            p.setBrush(i % 2 ? lk.b : lk.a);
            // Twelve rays 30 degrees apart in alternating colours; the odd rays end 8 px closer to
            // the centre.
            p.drawPolygon(QPolygonF{QPointF(-6, -30), QPointF(0, -56 + (i % 2) * 8), QPointF(6, -30)});
            p.rotate(30);
        }
        p.restore();
        glossyBall(p, C, 30, 30, lk.a);
        p.setPen(QPen(lk.a.darker(170), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. A 140
        // degree span starting at 200 degrees therefore covers the lower part of the ellipse,
        // forming a smile.
        p.drawArc(QRectF(46, 52, 28, 20), 200 * 16, 140 * 16);
        p.setBrush(lk.a.darker(170));
        p.drawEllipse(QPointF(50, 54), 2.5, 3);
        p.drawEllipse(QPointF(70, 54), 2.5, 3);
        break;
    }
    case Motif::Moon: {
        QPainterPath m;
        // The crescent is this disc minus an offset disc to its upper right (via subtracted), so
        // only a curved sliver is filled.
        m.addEllipse(QPointF(56, 60), 34, 34);
        QPainterPath cut;
        cut.addEllipse(QPointF(74, 48), 30, 30);
        radialGlow(p, QPointF(56, 60), 54, withAlpha(lk.a, 80));
        QRadialGradient g(QPointF(40, 50), 50);
        g.setColorAt(0, lk.a.lighter(120));
        g.setColorAt(1, lk.a);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(m.subtracted(cut));
        const QPointF st[] = {{92, 82}, {100, 28}, {76, 100}, {88, 56}};
        for (int i = 0; i < 4; ++i) {
            // k lies in [0, 1]. Each of the four sparkles grows from 4 to 10 px, and its alpha
            // from 140 to 255, on its own phase.
            double k = 0.5 + 0.5 * std::sin(TAU * (t + i * 0.27));
            sparkle(p, st[i], 4 + 6 * k, withAlpha(lk.b, int(140 + 115 * k)));
        }
        break;
    }
    case Motif::Bubbles:
        for (int i = 0; i < 6; ++i) {
            // Bubble phases are a sixth of a loop apart. The radius starts at 6, 11 or 16
            // depending on i % 3 and grows 6 px as the bubble rises from y = 116 to 6. Each bubble
            // sways 6 px twice per rise.
            double ph = std::fmod(t + i / 6.0, 1.0);
            double r = 6 + (i % 3) * 5 + ph * 6;
            QPointF c(20 + i * 16 + 6 * std::sin(TAU * (ph * 2 + i * 0.2)), 116 - ph * 110);
            // Offsetting the gradient centre to the upper left gives each bubble a white sheen
            // there and a rim in lk.b.
            QRadialGradient g(c - QPointF(r * 0.3, r * 0.3), r * 1.2);
            g.setColorAt(0, withAlpha(Qt::white, 200));
            g.setColorAt(0.6, withAlpha(lk.a, 150));
            g.setColorAt(1, withAlpha(lk.b, 230));
            p.setPen(QPen(withAlpha(lk.b, 230), 1.2));
            p.setBrush(g);
            p.drawEllipse(c, r, r);
        }
        break;
    case Motif::Leaves:
        for (int i = 0; i < 4; ++i) {
            // Each leaf falls from y = -10 to 120 over its phase, so it enters above the square
            // and leaves below it. It spins one full turn while falling.
            double ph = std::fmod(t + i / 4.0, 1.0);
            QPointF c(30 + i * 20 + 14 * std::sin(TAU * (ph + i * 0.2)), ph * 130 - 10);
            QColor col = mix(lk.a, lk.b, i / 3.0);
            p.setPen(QPen(col.darker(140), 1));
            p.setBrush(col);
            double a = ph * 360 + i * 50;
            // Five lobes 36 degrees apart around angle a make one leaf; the middle lobe is 20 px
            // and the others 14 px.
            for (int l = 0; l < 5; ++l) p.drawPath(leaf(c, l == 2 ? 20 : 14, a + (l - 2) * 36, 0.34));
        }
        break;
    case Motif::Fireworks: {
        for (int b = 0; b < 2; ++b) {
            // Two bursts half a loop apart, at fixed centres, each in one look colour.
            double ph = std::fmod(t + b * 0.5, 1.0);
            QPointF c = b ? QPointF(40, 44) : QPointF(80, 70);
            QColor col = b ? lk.a : lk.b;
            // The radius grows from 8 to 48. Alpha stays full until ph passes about 0.55, and the
            // burst is skipped once alpha drops under 120, at ph above about 0.79. For example, ph
            // = 0.5 gives r = 28 and alpha 255.
            double r = 8 + ph * 40;
            int alpha = int(255 * std::min(1.0, (1 - ph) * 2.2));
            if (alpha < 120) continue;
            for (int k = 0; k < 14; ++k) {
                double a = k * TAU / 14 + b * 0.2;
                // Adding ph * 0.25 to the y component bends the rays downward as the burst ages.
                QPointF dir(std::cos(a), std::sin(a) + ph * 0.25);
                p.setPen(QPen(withAlpha(col, alpha), 2.2, Qt::SolidLine, Qt::RoundCap));
                // Each ray is a streak over the outer 45% of the radius, with a sparkle at its
                // tip.
                p.drawLine(c + dir * r * 0.55, c + dir * r);
                sparkle(p, c + dir * r, 3, withAlpha(mix(col, Qt::white, 0.5), alpha));
            }
        }
        break;
    }
    case Motif::Rainbow: {
        const QColor bands[] = {QColor(240, 80, 80), QColor(250, 160, 60), QColor(250, 220, 70), QColor(110, 200, 90),
                                QColor(80, 160, 240), QColor(150, 100, 220)};
        for (int i = 0; i < 6; ++i) {
            p.setPen(QPen(bands[i], 6, Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            // Radii run from 50 down to 20 in 6 px steps with a 6 px pen, so neighbouring bands
            // touch. Each arc is the upper half: start 0 and span 180 degrees, in Qt's sixteenths.
            double r = 50 - i * 6;
            p.drawArc(QRectF(60 - r, 84 - r, 2 * r, 2 * r), 0, 180 * 16);
        }
        for (int side : {-1, 1}) {
            QPointF c(60 + side * 40, 86);
            // Three white balls per cloud at x offsets -8, 0 and 8. In C++, -k % 2 is -1 only for
            // k = 1, so only the middle ball is raised, by 4 px.
            for (int k = 0; k < 3; ++k) glossyBall(p, c + QPointF(k * 8 - 8, -k % 2 * 4), 10, 8, QColor(250, 250, 255));
        }
        for (int i = 0; i < 3; ++i) {
            double k = 0.5 + 0.5 * std::sin(TAU * (t + i / 3.0));
            // Three sparkles a third of a loop apart, each pulsing in size from 4 to 10 px and in
            // alpha from 150 to 250.
            sparkle(p, QPointF(26 + i * 34, 22 + (i % 2) * 12), 4 + 6 * k, withAlpha(lk.a, int(150 + 100 * k)));
        }
        break;
    }
    case Motif::Pinwheel: {
        // The stick is drawn first, so the blades and the hub cover its top.
        p.setPen(QPen(QColor(150, 110, 70), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(60, 60), QPointF(64, 118));
        p.save();
        p.translate(C);
        // The pinwheel spins 90 degrees per loop. The four blades are placed a quarter turn apart
        // by rotating after each one.
        p.rotate(t * 90);
        const QColor cols[] = {lk.a, lk.b, QColor(110, 200, 240), QColor(130, 210, 120)};
        for (int i = 0; i < 4; ++i) {
            QPainterPath blade;
            blade.moveTo(0, 0);
            blade.lineTo(0, -40);
            blade.quadTo(26, -30, 0, 0);
            p.setPen(QPen(cols[i].darker(130), 1));
            p.setBrush(cols[i]);
            p.drawPath(blade);
            p.rotate(90);
        }
        p.restore();
        glossyBall(p, C, 4.5, 4.5, QColor(250, 240, 200));
        break;
    }
    case Motif::Lantern: {
        // Swing in degrees, up to 10 either way. The painter moves to the hanging point (60, 4)
        // before rotating, so the whole lantern pivots there.
        double sw = 10 * s;
        p.save();
        p.translate(60, 4);
        p.rotate(sw);
        p.setPen(QPen(QColor(120, 80, 20), 1.6));
        p.drawLine(QPointF(0, 0), QPointF(0, 20));
        QRadialGradient g(QPointF(-10, 44), 40);
        g.setColorAt(0, QColor(255, 140, 90));
        g.setColorAt(1, lk.a);
        p.setPen(QPen(lk.a.darker(150), 1));
        p.setBrush(g);
        p.drawEllipse(QPointF(0, 52), 34, 30);
        p.setPen(QPen(QColor(170, 40, 20, 160), 1));
        p.setBrush(Qt::NoBrush);
        // Rib ellipses with half-widths 22 and 11 share the body's centre and height.
        for (double k : {-22.0, -11.0, 11.0, 22.0}) p.drawEllipse(QPointF(0, 52), std::abs(k), 30);
        p.setPen(Qt::NoPen);
        p.setBrush(lk.b);
        p.drawRoundedRect(QRectF(-16, 18, 32, 8), 2, 2);
        p.drawRoundedRect(QRectF(-16, 78, 32, 8), 2, 2);
        p.setFont(cjk(22, true));
        p.setPen(lk.b);
        p.drawText(QRectF(-20, 38, 40, 30), Qt::AlignCenter, "福");
        p.setPen(QPen(lk.b, 1.4));
        // Tassel threads hang from the bottom cap. Their lower ends shift by a fifth of the swing
        // angle, in pixels, so they trail the motion.
        for (int k = -2; k <= 2; ++k) p.drawLine(QPointF(k * 3, 86), QPointF(k * 3 + sw * 0.2, 108));
        p.restore();
        break;
    }
    case Motif::Candle: {
        QRectF body(46, 56, 28, 56);
        QLinearGradient g(body.topLeft(), body.topRight());
        g.setColorAt(0, lk.a.lighter(130));
        g.setColorAt(0.5, lk.a);
        g.setColorAt(1, lk.a.darker(130));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(body, 3, 3);
        p.setPen(QPen(QColor(60, 40, 30), 2));
        p.drawLine(QPointF(60, 56), QPointF(60, 48));
        // Flicker factor made of three fast cycles plus one slow one, between about 0.82 and 1.18.
        double fl = 1 + 0.12 * std::sin(TAU * t * 3) + 0.06 * s;
        radialGlow(p, QPointF(60, 36), 30 * fl, QColor(255, 220, 120, 120));
        QPainterPath flame;
        flame.moveTo(60, 50);
        // The tip's y is 14 / fl, so a larger fl gives a taller flame. fl = 1.18 puts the tip near
        // y = 11.9, and fl = 0.82 near 17.1; the tip also sways 3 px.
        flame.cubicTo(48, 44, 54, 28, 60 + 3 * s, 14 / fl);
        flame.cubicTo(66, 28, 72, 44, 60, 50);
        QRadialGradient fg(QPointF(60, 42), 18);
        fg.setColorAt(0, QColor(255, 255, 220));
        fg.setColorAt(0.5, QColor(255, 200, 60));
        fg.setColorAt(1, QColor(250, 110, 30));
        p.setPen(Qt::NoPen);
        p.setBrush(fg);
        p.drawPath(flame);
        break;
    }
    case Motif::Gift: {
        // Lid lift in pixels. The sine is clamped at zero, so the lid rises by up to 12 px in the
        // first half of the loop (12 at t = 0.25). It rests on the box for the second half.
        double hop = std::max(0.0, std::sin(TAU * t)) * 12;
        QRectF box(28, 58, 64, 52);
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, lk.a.lighter(120));
        g.setColorAt(1, lk.a.darker(110));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRect(box);
        p.setBrush(lk.b);
        p.drawRect(QRectF(55, 58, 10, 52));
        QRectF lid(24, 46 - hop, 72, 14);
        p.setBrush(lk.a.lighter(115));
        p.drawRect(lid);
        p.setBrush(lk.b);
        p.drawRect(QRectF(55, lid.top(), 10, 14));
        p.setPen(QPen(lk.b.darker(120), 1));
        // The bow loops are placed from lid.top(), so they rise with the lid.
        p.drawEllipse(QRectF(38, lid.top() - 18, 22, 18));
        p.drawEllipse(QRectF(60, lid.top() - 18, 22, 18));
        // Sparkles appear only while the lid is more than 3 px up, and grow to 7 px at the top of
        // the hop.
        if (hop > 3)
            for (int i = 0; i < 3; ++i) sparkle(p, QPointF(36 + i * 24, lid.top() - 24 - i % 2 * 6), 3 + hop / 3, QColor(255, 230, 120));
        break;
    }
    case Motif::Dandelion: {
        p.setPen(QPen(QColor(110, 150, 80), 2.5));
        p.drawLine(QPointF(44, 118), QPointF(44, 56));
        // Eighteen spokes 20 degrees apart, each 22 px long, round the seed head at (44, 46); each
        // spoke is tipped with a white dot.
        for (int k = 0; k < 18; ++k) {
            double a = k * TAU / 18;
            QPointF tip(44 + std::cos(a) * 22, 46 + std::sin(a) * 22);
            p.setPen(QPen(withAlpha(lk.a, 220), 1));
            p.drawLine(QPointF(44, 46), tip);
            p.setBrush(withAlpha(Qt::white, 240));
            p.setPen(Qt::NoPen);
            p.drawEllipse(tip, 2.8, 2.8);
        }
        for (int i = 0; i < 3; ++i) {
            double ph = std::fmod(t + i / 3.0, 1.0);
            // Three seeds a third of a loop apart drift from (52, 40) to about (114, 14), wobbling
            // 6 px twice per trip.
            QPointF c(52 + ph * 62, 40 - ph * 26 + 6 * std::sin(TAU * (ph * 2 + i)));
            p.setPen(QPen(withAlpha(lk.a, 230), 1));
            for (int k = 0; k < 6; ++k) {
                // Six hairs fanned around straight up (-pi/2), 0.35 rad apart, spreading about
                // 0.875 rad to either side.
                double a = -M_PI / 2 + (k - 2.5) * 0.35;
                p.drawLine(c, c + QPointF(std::cos(a), std::sin(a)) * 7);
            }
            p.drawLine(c, c + QPointF(0, 8));
        }
        glossyBall(p, QPointF(44, 46), 4, 4, lk.b);
        break;
    }
    case Motif::MagicRing: {
        p.setPen(QPen(withAlpha(lk.a, 200), 2));
        p.setBrush(Qt::NoBrush);
        // Two rings 8 px apart; the sparkles below orbit on radius 40, between them.
        p.drawEllipse(C, 44, 44);
        p.drawEllipse(C, 36, 36);
        for (int i = 0; i < 8; ++i) {
            // Eight sparkles an eighth of a turn apart make one full orbit per loop and pulse
            // twice per loop.
            double a = TAU * (t + i / 8.0);
            QPointF c = C + QPointF(std::cos(a), std::sin(a)) * 40;
            double k = 0.5 + 0.5 * std::sin(TAU * (t * 2 + i / 4.0));
            sparkle(p, c, 3 + 6 * k, withAlpha(mix(lk.a, lk.b, i / 7.0), 255));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(lk.b, 230));
        // The star's angle advances 72 degrees per loop, and its outer radius breathes 3 px.
        p.drawPath(star(C, 18 + 3 * s, 8, 5, -90 + t * 72));
        break;
    }
    case Motif::HeartBeat: {
        // The sine is clamped at zero and raised to the sixth power, giving a short, sharp pulse
        // twice per loop with rest in between. A sine of 0.8 gives about 0.26, so the heart is
        // about 67 px, against 76 at the peak and 64 at rest.
        double beat = std::pow(std::max(0.0, std::sin(TAU * t * 2)), 6);
        double sz = 64 + 12 * beat;
        radialGlow(p, QPointF(60, 62), 50 + 10 * beat, withAlpha(lk.a, 90));
        QRadialGradient g(QPointF(46, 44), 60);
        g.setColorAt(0, lk.a.lighter(140));
        g.setColorAt(1, lk.a);
        p.setPen(QPen(lk.a.darker(130), 1.2));
        p.setBrush(g);
        p.drawPath(heart(QPointF(60, 64), sz));
        p.setBrush(QColor(255, 255, 255, 170));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(44, 50), 7, 4);
        break;
    }
    case Motif::Paws: {
        const QPointF steps[] = {{26, 100}, {48, 76}, {58, 104}, {80, 72}, {92, 40}, {100, 64}};
        // Four prints at a time walk along the track.
        int head = int(t * 6);
        for (int i = 0; i < 6; ++i) {
            // head = int(t * 6) runs from 0 to 5 and steps every two frames. A print shows if it
            // is head or up to three steps behind it, counting round the six. For example, head =
            // 1 shows prints 1, 0, 5 and 4, and hides 2 and 3.
            if ((head - i + 6) % 6 >= 4) continue;
            QPointF c = steps[i];
            p.setPen(Qt::NoPen);
            p.setBrush(mix(lk.a, lk.b, i / 5.0));
            p.drawEllipse(c, 8, 7);
            for (int k = 0; k < 4; ++k) {
                // Four toes at -150, -110, -70 and -30 degrees, 11 px from the pad. Negative
                // angles land above the pad because y grows downward.
                double a = (-150 + k * 40) * M_PI / 180;
                p.drawEllipse(c + QPointF(std::cos(a), std::sin(a)) * 11, 3.6, 4.2);
            }
        }
        break;
    }
    case Motif::Cake: {
        // Lower and upper tiers; the rows of white dollops below are centred on each tier's top
        // edge.
        QRectF base(22, 70, 76, 38), top(32, 46, 56, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(lk.b);
        p.drawRoundedRect(base, 6, 6);
        p.setBrush(lk.a);
        p.drawRoundedRect(top, 5, 5);
        p.setBrush(QColor(255, 255, 255));
        for (int i = 0; i < 6; ++i) p.drawEllipse(QPointF(28 + i * 13, 72), 7, 5);
        for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(36 + i * 12, 48), 6, 4);
        for (int i = 0; i < 3; ++i) {
            double x = 44 + i * 16;
            p.setBrush(QColor(120, 180, 240));
            p.drawRect(QRectF(x - 2, 30, 4, 16));
            // Each candle flickers by up to 15% on its own phase. The tip's y is 14 + (1 - fl) *
            // 20, so fl = 1.15 raises the tip to 11 and fl = 0.85 lowers it to 17.
            double fl = 1 + 0.15 * std::sin(TAU * (t * 3 + i * 0.3));
            radialGlow(p, QPointF(x, 24), 9 * fl, QColor(255, 220, 120, 160));
            QPainterPath flame;
            flame.moveTo(x, 30);
            flame.cubicTo(x - 5, 26, x - 2, 18, x + std::sin(TAU * (t * 2 + i)) * 1.5, 14 + (1 - fl) * 20);
            flame.cubicTo(x + 2, 18, x + 5, 26, x, 30);
            p.setBrush(QColor(255, 180, 50));
            p.drawPath(flame);
        }
        break;
    }
    case Motif::RedStar: {
        // k lies in [0, 1] and swells the glow by up to 6 px once per loop.
        double k = 0.5 + 0.5 * s;
        radialGlow(p, C, 50 + 6 * k, withAlpha(lk.b, 120));
        p.save();
        p.translate(C);
        p.rotate(t * 18);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 10; ++i) {
            p.setBrush(withAlpha(lk.b, 90));
            // Ten faint rays 36 degrees apart, turning 18 degrees over the loop.
            p.drawPolygon(QPolygonF{QPointF(-3, 0), QPointF(0, -56), QPointF(3, 0)});
            p.rotate(36);
        }
        p.restore();
        QRadialGradient g(C, 40);
        g.setColorAt(0, lk.a.lighter(130));
        g.setColorAt(1, lk.a);
        p.setPen(QPen(lk.b, 2));
        p.setBrush(g);
        p.drawPath(star(C, 38, 15, 5));
        break;
    }
    case Motif::Clover: {
        p.save();
        p.translate(C);
        // The whole clover rocks 12 degrees either way once per loop.
        p.rotate(12 * s);
        p.setPen(QPen(lk.a.darker(140), 1));
        for (int i = 0; i < 4; ++i) {
            p.setBrush(i % 2 ? lk.a : lk.a.lighter(115));
            // Each heart sits 20 px above the centre. Rotating a quarter turn after each one
            // places four lobes round the centre, in two alternating shades.
            p.drawPath(heart(QPointF(0, -20), 34).translated(0, 0));
            p.rotate(90);
        }
        p.restore();
        p.setPen(QPen(lk.a.darker(140), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(C, QPointF(70, 112));
        sparkle(p, QPointF(96, 24), 5 + 4 * (0.5 + 0.5 * s), withAlpha(lk.b, 240));
        break;
    }
    }
}

// Paints frame i of the loop on a fresh transparent kSize square at phase i / kFrames. p.end()
// finishes painting before the image is returned.
QImage frameOf(const Look& lk, int i) {
    QImage img = canvas(kSize, kSize, Qt::transparent);
    QPainter p(&img);
    drawMotif(p, lk, double(i) / kFrames);
    p.end();
    return img;
}

// Renders all kFrames frames and returns writeGif's result. delayCs 9 gives 90 ms per frame, about
// 1.08 s per loop.
bool writeLook(const Look& lk, const std::string& file) {
    std::vector<QImage> frames;
    for (int i = 0; i < kFrames; ++i) frames.push_back(frameOf(lk, i));
    GifOptions opt;
    opt.delayCs = 9;
    opt.alphaCut = 70;
    opt.useMatte = true;
    opt.matte = QColor(240, 242, 246);  // the light window templates
    return writeGif(frames, file, opt);
}

// Twenty looks written as 1.gif to 20.gif in this order, so an entry's position sets its file
// number. Paws, Cake, RedStar and Clover are not in this list and appear only through themed.
const std::vector<Look>& numbered() {
    static const std::vector<Look> looks{
        {Motif::Stars, QColor(255, 210, 60), QColor(255, 150, 60)},
        {Motif::Hearts, QColor(240, 80, 120), QColor(255, 150, 180)},
        {Motif::Butterfly, QColor(120, 170, 250), QColor(230, 140, 240)},
        {Motif::Flower, QColor(250, 130, 170), QColor(255, 230, 240)},
        {Motif::Balloons, QColor(250, 100, 110), QColor(255, 200, 70)},
        {Motif::Snow, QColor(110, 170, 230), QColor(200, 230, 255)},
        {Motif::Notes, QColor(90, 120, 220), QColor(220, 90, 160)},
        {Motif::Sun, QColor(255, 196, 50), QColor(255, 150, 40)},
        {Motif::Moon, QColor(255, 226, 130), QColor(255, 250, 210)},
        {Motif::Bubbles, QColor(170, 220, 255), QColor(90, 160, 230)},
        {Motif::Leaves, QColor(220, 90, 40), QColor(240, 180, 50)},
        {Motif::Fireworks, QColor(255, 90, 90), QColor(90, 200, 255)},
        {Motif::Rainbow, QColor(255, 230, 120), QColor(255, 255, 255)},
        {Motif::Pinwheel, QColor(250, 110, 120), QColor(255, 210, 80)},
        {Motif::Lantern, QColor(220, 30, 30), QColor(250, 200, 70)},
        {Motif::Candle, QColor(250, 170, 190), QColor(255, 255, 255)},
        {Motif::Gift, QColor(90, 170, 230), QColor(240, 70, 90)},
        {Motif::Dandelion, QColor(200, 200, 210), QColor(240, 200, 80)},
        {Motif::MagicRing, QColor(170, 120, 250), QColor(255, 220, 120)},
        {Motif::HeartBeat, QColor(230, 50, 80), QColor(255, 160, 180)},
    };
    return looks;
}

// Finds the look for one frame name by a linear search of the table. Any name not in the table
// gets the first row, the same look that is written as A.gif.
Look themed(const QString& frame) {
    static const std::vector<std::pair<QString, Look>> table{
        {"", {Motif::Stars, QColor(255, 214, 80), QColor(255, 170, 80)}},
        {"无", {Motif::MagicRing, QColor(150, 190, 250), QColor(255, 255, 200)}},
        {"默认相框", {Motif::Flower, QColor(250, 150, 180), QColor(255, 236, 244)}},
        {"婚礼爱情", {Motif::Hearts, QColor(230, 70, 110), QColor(255, 170, 200)}},
        {"同学少年", {Motif::Pinwheel, QColor(90, 170, 250), QColor(255, 200, 70)}},
        {"友情记忆", {Motif::Butterfly, QColor(110, 210, 170), QColor(250, 220, 110)}},
        {"战友兵团", {Motif::RedStar, QColor(220, 30, 30), QColor(255, 210, 80)}},
        {"宝宝爱爱", {Motif::Balloons, QColor(255, 150, 180), QColor(140, 210, 255)}},
        {"缤纷旅途", {Motif::Sun, QColor(255, 200, 60), QColor(255, 140, 60)}},
        {"奇幻空间", {Motif::MagicRing, QColor(180, 110, 250), QColor(120, 230, 255)}},
        {"阿猫阿狗", {Motif::Paws, QColor(200, 120, 60), QColor(120, 80, 50)}},
        {"月圆花好", {Motif::Moon, QColor(255, 220, 120), QColor(255, 250, 220)}},
        {"真情无敌", {Motif::HeartBeat, QColor(220, 30, 60), QColor(255, 150, 170)}},
        {"罗马假日", {Motif::Dandelion, QColor(210, 200, 190), QColor(240, 170, 80)}},
        {"非诚勿扰", {Motif::Hearts, QColor(250, 90, 170), QColor(255, 180, 220)}},
        {"感恩", {Motif::Leaves, QColor(210, 80, 30), QColor(245, 190, 60)}},
        {"吉祥", {Motif::Lantern, QColor(225, 30, 30), QColor(255, 205, 80)}},
        {"生日", {Motif::Cake, QColor(255, 170, 200), QColor(250, 220, 170)}},
        {"祝福", {Motif::Stars, QColor(255, 220, 90), QColor(255, 160, 200)}},
        {"辉煌", {Motif::Fireworks, QColor(255, 210, 80), QColor(255, 110, 80)}},
        {"回忆", {Motif::Clover, QColor(110, 180, 90), QColor(255, 240, 170)}},
        {"馈赠", {Motif::Gift, QColor(230, 60, 80), QColor(255, 220, 100)}},
        {"春节", {Motif::Lantern, QColor(235, 40, 30), QColor(255, 215, 90)}},
        {"圣诞", {Motif::Snow, QColor(60, 150, 90), QColor(230, 60, 60)}},
        {"文字相框", {Motif::Notes, QColor(60, 90, 170), QColor(200, 150, 60)}},
    };
    for (auto& [name, look] : table)
        if (name == frame) return look;
    return table.front().second;
}

}  // namespace

// Creates the output folder; the throwing overload of create_directories raises
// std::filesystem::filesystem_error if this fails. It then writes every file. Each step is written
// as ok = writeLook(...) && ok, with the call first, so a failed write does not stop later ones.
// The result is false if any write failed.
bool writeDecorations(const std::string& app) {
    const std::string dir = path(app, "相框/GIF");
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (size_t i = 0; i < numbered().size(); ++i)
        ok = writeLook(numbered()[i], dir + "/" + std::to_string(i + 1) + ".gif") && ok;
    ok = writeLook(themed(""), dir + "/A.gif") && ok;
    // One more file per entry of frameNames, 24 in all, each named A followed by the frame name.
    for (const QString& name : frameNames()) ok = writeLook(themed(name), path(dir, "A" + name + ".gif")) && ok;
    return ok;
}

}  // namespace gen
