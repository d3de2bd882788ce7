// The player's skin: frame pieces, the control-bar buttons in four states, the slider parts,
// the picture shown for sound-only media, and the window icon. Edges are uniform along their
// length because the control bar stretches them.
#include "Art.h"
#include "Generators.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <filesystem>

using namespace art;

namespace gen {
namespace {

// Height of the bottom pieces. The button and slider backgrounds also sample barColour in these
// units, so their backgrounds match the bar they sit on.
constexpr int kBar = 72;  // height of the bottom pieces

// Colour of the bottom bar at row y (0 = top of the bar).
QColor barColour(double y) {
    // The two top rows are a fixed highlight. Below them, t = y / 72 moves from top to mid over
    // the first 45% and from mid to low over the rest. For example, y = 36 gives t = 0.5, which is
    // (0.5 - 0.45) / 0.55 ≈ 0.09 of the way from mid to low. The row is a double so supersampled
    // callers can ask for fractional rows.
    const QColor top(92, 110, 136), mid(58, 72, 94), low(34, 42, 58);
    if (y < 2) return QColor(150, 170, 196);  // the highlight where the bar meets the picture
    double t = y / kBar;
    return t < 0.45 ? mix(top, mid, t / 0.45) : mix(mid, low, (t - 0.45) / 0.55);
}

// The dark colour sits at the outer edge of either side. For a left piece x = 0 gives t = 0. For a
// right piece t is flipped, so x = w - 1 gives t = 1/w, close to the dark end.
QColor sideColour(double x, double width, bool left) {
    double t = x / width;
    if (!left) t = 1 - t;
    return mix(QColor(40, 50, 68), QColor(82, 100, 126), t);
}

// Spreads the gradient over the 13 rows of topPiece, so the last row (y = 12) reaches 12/13 of the
// way toward the dark colour.
QColor topColour(double y) {
    return mix(QColor(110, 130, 160), QColor(52, 64, 86), y / 13.0);
}

// Every row is one flat colour, so the piece can be stretched sideways without distortion. Corner
// 1 is the left end, corner 2 is the right end with the time display and grip, and any other value
// gives a plain middle piece. Antialiasing is switched off before each dark outline so the 1-pixel
// lines land on whole pixels.
QImage bottomPiece(int w, int corner /* 0 none, 1 left, 2 right */) {
    QImage img = canvas(w, kBar, Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int y = 0; y < kBar; ++y) p.fillRect(QRect(0, y, w, 1), barColour(y));
    if (corner == 1) {
        for (int x = 0; x < w; ++x) {  // the left edge continues into the bar
            QColor side = sideColour(x, w, true);
            // The two highlight rows are pulled 40% toward the bar colour from the side colour, so
            // the left frame edge runs into the bar without a bright seam.
            for (int y = 0; y < 2; ++y) img.setPixelColor(x, y, mix(side, barColour(y), 0.4));
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(20, 24, 34));
        p.drawLine(0, 0, 0, kBar - 1);
        p.drawLine(0, kBar - 1, w - 1, kBar - 1);
    } else if (corner == 2) {
        // The time display sits at 100 pixels from the right edge, 35 from the bottom.
        QRectF lcd(w - 104, kBar - 39, 98, 22);
        // For the 122-pixel right piece, the rounded box spans x 18 to 116 and rows 33 to 55. A
        // faint light line is then drawn one pixel under its bottom edge.
        p.setPen(QPen(QColor(24, 30, 42), 1));
        p.setBrush(QColor(64, 80, 100));
        p.drawRoundedRect(lcd, 4, 4);
        p.setPen(QPen(QColor(140, 160, 186, 160), 1));
        p.drawLine(lcd.bottomLeft() + QPointF(4, 1), lcd.bottomRight() + QPointF(-4, 1));
        // A small grip in the corner.
        p.setPen(QPen(QColor(130, 150, 176), 1));
        // Three diagonal strokes, each one 4 pixels longer than the last, all end at the right
        // edge. For k = 0 the stroke runs from (w - 4, 69) to (w - 3, 68).
        for (int k = 0; k < 3; ++k) p.drawLine(QPointF(w - 4 - k * 4, kBar - 3), QPointF(w - 3, kBar - 4 - k * 4));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(20, 24, 34));
        p.drawLine(w - 1, 0, w - 1, kBar - 1);
        p.drawLine(0, kBar - 1, w - 1, kBar - 1);
    } else {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(20, 24, 34));
        p.drawLine(0, kBar - 1, w - 1, kBar - 1);
    }
    p.end();
    return img;
}

// The colour varies only by column, so this piece stretches vertically. The two outline columns
// are written after the fill so they overwrite it. The outer column gets the darkest colour.
QImage sidePiece(int w, int h, bool left) {
    QImage img = canvas(w, h, Qt::black);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) img.setPixelColor(x, y, sideColour(x, w, left));
    int outer = left ? 0 : w - 1, inner = left ? w - 1 : 0;
    for (int y = 0; y < h; ++y) {
        img.setPixelColor(outer, y, QColor(20, 24, 34));
        img.setPixelColor(inner, y, QColor(24, 30, 40));
    }
    return img;
}

// Thirteen rows, each a flat topColour. Row 0 is then overwritten dark, row 1 light and the last
// row dark. A nonzero corner cuts the outer corner and blends toward the side colour.
QImage topPiece(int w, int corner /* 0 none, 1 left, 2 right */) {
    const int h = 13;
    QImage img = canvas(w, h, Qt::black);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixelColor(x, y, topColour(y));
    for (int x = 0; x < w; ++x) {
        img.setPixelColor(x, 0, QColor(20, 24, 34));
        img.setPixelColor(x, 1, QColor(170, 186, 210));
        img.setPixelColor(x, h - 1, QColor(24, 30, 40));
    }
    if (corner) {
        // Rounded outer corner over the window's dark edge.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // cx counts columns from the outer edge. Pixels with cx + y < 3 form a small
                // diagonal cut across rows 0 to 2, and column cx = 0 becomes the dark edge.
                int cx = corner == 1 ? x : w - 1 - x;
                if (cx + y < 3) img.setPixelColor(x, y, QColor(20, 24, 34));
                else if (cx == 0) img.setPixelColor(x, y, QColor(20, 24, 34));
            }
        // A blend from the top strip into the side colour near the inner edge.
        for (int y = 2; y < h - 1; ++y)
            for (int x = 1; x < w; ++x) {
                int cx = corner == 1 ? x : w - 1 - x;
                QColor side = sideColour(corner == 1 ? x : x, w, corner == 1);
                // k is zero down to row 6 and grows toward the bottom and toward the outer side.
                // For example, y = 11, cx = 1 and w = 15 give (5/6) × (14/15) ≈ 0.78 side colour.
                // The loop starts at x = 1, so column 0 is never touched.
                double k = std::clamp((y - 6.0) / 6.0, 0.0, 1.0) * std::clamp(1.0 - cx / double(w), 0.0, 1.0);
                img.setPixelColor(x, y, mix(topColour(y), side, k));
            }
        if (corner == 1) {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // Only the left corner gets this small blue dot, radius 3.2, centred at (8, 7).
            QRadialGradient g(QPointF(8, 7), 5);
            g.setColorAt(0, QColor(140, 220, 255));
            g.setColorAt(1, QColor(40, 120, 200));
            p.setBrush(g);
            p.drawEllipse(QPointF(8, 7), 3.2, 3.2);
        }
    }
    return img;
}

enum class Glyph { Play, Stop, StepForward, StepBack, ToStart, ToEnd };
enum class State { Normal, Pressed, Hover, Disabled };

// s is half the glyph height. tri fills a triangle from x0 to x1 that points right (apex at x1) or
// left (apex at x0). bar fills an upright bar 0.42·s wide and 2·s tall, starting at x. With s =
// 5.2 and centre 14, Play spans x 11.14 to 18.94.
void glyph(QPainter& p, Glyph g, QPointF c, double s, const QColor& col) {
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    auto tri = [&](double x0, double x1, bool right) {
        QPolygonF t;
        if (right) t << QPointF(x0, c.y() - s) << QPointF(x1, c.y()) << QPointF(x0, c.y() + s);
        else t << QPointF(x1, c.y() - s) << QPointF(x0, c.y()) << QPointF(x1, c.y() + s);
        p.drawPolygon(t);
    };
    auto bar = [&](double x) { p.drawRect(QRectF(x, c.y() - s, s * 0.42, 2 * s)); };
    switch (g) {
    case Glyph::Play: tri(c.x() - s * 0.55, c.x() + s * 0.95, true); break;
    case Glyph::Stop: p.drawRoundedRect(QRectF(c.x() - s * 0.8, c.y() - s * 0.8, s * 1.6, s * 1.6), 1, 1); break;
    case Glyph::StepForward:
        tri(c.x() - s * 0.9, c.x() + s * 0.45, true);
        bar(c.x() + s * 0.5);
        break;
    case Glyph::StepBack:
        bar(c.x() - s * 0.92);
        tri(c.x() - s * 0.45, c.x() + s * 0.9, false);
        break;
    case Glyph::ToStart:
        bar(c.x() - s * 1.12);
        tri(c.x() - s * 0.7, c.x() + s * 0.1, false);
        tri(c.x() + s * 0.1, c.x() + s * 0.9, false);
        break;
    case Glyph::ToEnd:
        tri(c.x() - s * 0.9, c.x() - s * 0.1, true);
        tri(c.x() - s * 0.1, c.x() + s * 0.7, true);
        bar(c.x() + s * 0.7);
        break;
    }
}

// The button is drawn at 6× scale (168 × 168) and reduced to 28 × 28. Big row y shows bar row 31 +
// y/6. After p.scale, all coordinates are in the 28-unit grid with the centre at (14, 14).
QImage button(Glyph g, State st) {
    const int SS = 6, N = 28;
    QImage big = canvas(N * SS, N * SS, Qt::black);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    // The bar behind the button: rows 31 .. 58 of the bottom pieces.
    for (int y = 0; y < N * SS; ++y) p.fillRect(QRect(0, y, N * SS, 1), barColour(31 + y / double(SS)));
    p.scale(SS, SS);
    const QPointF c(14, 14);
    QColor rim, hi, lo, ink;
    switch (st) {
    case State::Normal: rim = QColor(22, 28, 40); hi = QColor(120, 150, 190); lo = QColor(40, 56, 84); ink = QColor(236, 244, 255); break;
    // Pressed swaps the face gradient (dark at the top, light at the bottom), so the face looks
    // sunken.
    case State::Pressed: rim = QColor(16, 20, 30); hi = QColor(40, 56, 84); lo = QColor(80, 110, 150); ink = QColor(150, 220, 255); break;
    case State::Hover: rim = QColor(30, 60, 100); hi = QColor(150, 200, 250); lo = QColor(50, 100, 170); ink = QColor(255, 255, 255); break;
    case State::Disabled: rim = QColor(40, 46, 56); hi = QColor(96, 104, 116); lo = QColor(64, 70, 80); ink = QColor(120, 126, 136); break;
    }
    // Soft shadow, rim, glossy face.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(c + QPointF(0, 0.8), 12.8, 12.8);
    p.setBrush(rim);
    p.drawEllipse(c, 12.4, 12.4);
    QLinearGradient face(0, 2, 0, 26);
    face.setColorAt(0, hi);
    face.setColorAt(1, lo);
    p.setBrush(face);
    p.drawEllipse(c, 11.2, 11.2);
    // The gloss goes only on raised states. Hover also gets a thin glowing ring just inside the
    // rim.
    if (st != State::Pressed && st != State::Disabled) {
        QLinearGradient gloss(0, 3, 0, 14);
        gloss.setColorAt(0, QColor(255, 255, 255, 120));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(gloss);
        p.drawEllipse(QRectF(c.x() - 8.5, c.y() - 10.5, 17, 10));
    }
    if (st == State::Hover) {
        p.setPen(QPen(QColor(140, 210, 255, 200), 1.1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 11.8, 11.8);
    }
    // A pressed glyph moves down-right to follow the sunken face. Every state except Disabled
    // first gets a translucent copy 0.7 units lower as a shadow.
    QPointF gc = st == State::Pressed ? c + QPointF(0.6, 0.8) : c;
    if (st != State::Disabled) glyph(p, g, gc + QPointF(0, 0.7), 5.2, QColor(0, 0, 0, 90));
    glyph(p, g, gc, 5.2, ink);
    p.end();
    return downsample(big, N, N);
}

// The knob is 16 wide, the middle 1 and each end 4, all 8 tall. Drawing is done at 8× scale with
// background rows 15 + y/8 of the bar.
QImage sliderPart(int part /* 0 left, 1 right, 2 middle, 3 knob */) {
    const int SS = 8;
    const int w = part == 3 ? 16 : part == 2 ? 1 : 4, h = 8;
    // The slider lies about 12 rows below the top of the bar.
    QImage big = canvas(w * SS, h * SS, Qt::black);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    for (int y = 0; y < h * SS; ++y) p.fillRect(QRect(0, y, w * SS, 1), barColour(15 + y / double(SS)));
    p.scale(SS, SS);
    QLinearGradient groove(0, 1.5, 0, 6.5);
    groove.setColorAt(0, QColor(16, 20, 28));
    groove.setColorAt(1, QColor(46, 56, 74));
    if (part < 3) {
        // The groove rectangle is longer than the tile, so only part of it lands inside. Part 0 (x
        // 0.5 to 8.5) shows only its rounded left end, part 1 (x -4.5 to 3.5) only its right end,
        // and the middle (x -2 to 3) covers the 1-unit tile with straight sides.
        QRectF r = part == 0 ? QRectF(0.5, 2, 8, 4) : part == 1 ? QRectF(-4.5, 2, 8, 4) : QRectF(-2, 2, 5, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 170, 196, 120));
        // A pale copy 0.7 lower is drawn first, so a light lip shows under the dark groove.
        p.drawRoundedRect(r.translated(0, 0.7), 2, 2);
        p.setBrush(groove);
        p.drawRoundedRect(r, 2, 2);
    } else {
        QRectF r(1, 0.6, 14, 6.8);
        p.setPen(QPen(QColor(20, 30, 50), 0.6));
        QLinearGradient g(0, 0.6, 0, 7.4);
        g.setColorAt(0, QColor(210, 236, 255));
        g.setColorAt(0.5, QColor(110, 170, 230));
        g.setColorAt(1, QColor(60, 110, 180));
        p.setBrush(g);
        p.drawRoundedRect(r, 3.4, 3.4);
        p.setPen(QPen(QColor(255, 255, 255, 150), 0.6));
        // Three light ridges on the knob at x = 6, 8 and 10.
        for (double x : {6.0, 8.0, 10.0}) p.drawLine(QPointF(x, 2.4), QPointF(x, 5.6));
    }
    p.end();
    return downsample(big, w, h);
}

QImage audioOnly() {
    const int W = 250, H = 94;
    // Fades to black at its edges: the engine shows it on the black video area.
    QImage img = canvas(W, H, Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.save();
    p.translate(W / 2.0, H / 2.0);
    // The glow is drawn under a squashed transform. Its y scale is 94/250 × 1.6 ≈ 0.60, so a 125
    // radius becomes about 125 by 75. save and restore keep this transform from reaching the later
    // drawing.
    p.scale(1.0, H / double(W) * 1.6);
    radialGlow(p, QPointF(0, 0), W / 2.0, QColor(40, 58, 92));
    p.restore();
    radialGlow(p, QPointF(52, 47), 46, QColor(80, 150, 230, 110));
    // A note in a ring.
    p.setPen(QPen(QColor(120, 180, 240), 2));
    p.setBrush(Qt::NoBrush);
    // The ring and the note are centred near (52, 47). Two heads, two stems and a slanted beam
    // polygon form a beamed pair.
    p.drawEllipse(QPointF(52, 47), 30, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 236, 255));
    p.drawEllipse(QPointF(45, 60), 7.5, 5.5);
    p.drawEllipse(QPointF(63, 55), 7.5, 5.5);
    p.drawRect(QRectF(50.5, 30, 2.6, 30));
    p.drawRect(QRectF(68.5, 25, 2.6, 30));
    p.drawPolygon(QPolygonF{QPointF(50.5, 30), QPointF(71, 25), QPointF(71, 31), QPointF(50.5, 36)});
    // Equaliser bars.
    const int bars[] = {10, 18, 26, 20, 30, 22, 14, 24, 16, 9};
    for (int i = 0; i < 10; ++i) {
        // Bar i starts at x = 100 + 13i, is 9 wide and ends at y = 70. So the last bar, i = 9,
        // spans x 217 to 226, 9 pixels tall.
        QRectF r(100 + i * 13, 70 - bars[i], 9, bars[i]);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(140, 220, 255));
        g.setColorAt(1, QColor(50, 110, 200));
        p.setBrush(g);
        p.drawRoundedRect(r, 1.5, 1.5);
        p.setBrush(QColor(140, 220, 255, 50));
        // A faint reflection 30% of the bar's height is drawn from y = 72 downward.
        p.drawRoundedRect(QRectF(r.left(), 72, 9, bars[i] * 0.3), 1.5, 1.5);
    }
    p.setFont(sans(13, true));
    p.setPen(QColor(210, 226, 246));
    p.drawText(QRectF(100, 12, 140, 20), Qt::AlignLeft | Qt::AlignVCenter, "Audio only");
    p.end();
    return img;
}

QImage playerIcon(int size) {
    const int SS = 8;
    // Unlike the other images, the icon starts transparent. The painter is scaled so drawing
    // always uses a 48-unit grid, whatever size is asked for, and then the 8× canvas is reduced.
    QImage big = canvas(size * SS, size * SS, Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size * SS / 48.0, size * SS / 48.0);
    QRadialGradient g(QPointF(18, 14), 40);
    g.setColorAt(0, QColor(120, 200, 255));
    g.setColorAt(1, QColor(30, 80, 170));
    p.setPen(QPen(QColor(16, 40, 90), 1.2));
    p.setBrush(g);
    p.drawEllipse(QPointF(24, 24), 22, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QRectF(9, 5, 30, 18));
    p.setBrush(QColor(255, 255, 255));
    p.drawPolygon(QPolygonF{QPointF(19, 13), QPointF(36, 24), QPointF(19, 35)});
    p.end();
    return downsample(big, size, size);
}

}  // namespace

bool writeSkin(const std::string& player) {
    const std::string dir = player + "/skin";
    std::filesystem::create_directories(dir);
    bool ok = true;
    // Each call saves first and then ANDs the result, so every file is still attempted after a
    // failure. ok ends false if any save failed.
    auto bmp = [&](int id, const QImage& img) { ok = saveBmp24(img, dir + "/" + std::to_string(id) + ".bmp") && ok; };
    // Top corners are 15 and 17 wide, the same as the left and right side pieces below them.
    bmp(133, topPiece(15, 1));
    bmp(134, topPiece(17, 2));
    bmp(135, bottomPiece(15, 1));
    bmp(136, bottomPiece(122, 2));
    bmp(137, sidePiece(15, 216, true));
    bmp(138, sidePiece(17, 216, false));
    bmp(139, topPiece(369, 0));
    bmp(140, bottomPiece(303, 0));
    // Four file ids per glyph, one per state. The ids do not follow the state order; for example,
    // StepForward is 151 normal but 149 pressed.
    struct Ids { Glyph g; int normal, pressed, hover, disabled; };
    const Ids buttons[] = {
        {Glyph::Play, 132, 141, 142, 143},       {Glyph::Stop, 145, 146, 147, 148},
        {Glyph::StepForward, 151, 149, 152, 150}, {Glyph::StepBack, 156, 153, 154, 155},
        {Glyph::ToStart, 161, 157, 158, 160},     {Glyph::ToEnd, 162, 163, 164, 165},
    };
    for (const Ids& b : buttons) {
        bmp(b.normal, button(b.g, State::Normal));
        bmp(b.pressed, button(b.g, State::Pressed));
        bmp(b.hover, button(b.g, State::Hover));
        bmp(b.disabled, button(b.g, State::Disabled));
    }
    bmp(166, sliderPart(0));
    bmp(167, sliderPart(1));
    bmp(168, sliderPart(2));
    bmp(169, sliderPart(3));
    bmp(179, audioOnly());
    // The icon is the only PNG and keeps its transparency. create_directories above throws if the
    // folder cannot be made, so that failure never reaches ok.
    ok = savePng(playerIcon(48), dir + "/icon.png") && ok;
    return ok;
}

}  // namespace gen
