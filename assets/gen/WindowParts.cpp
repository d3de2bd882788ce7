// The main window's design pictures and the pickers of the export window and the title designer.
#include "Art.h"
#include "Generators.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <filesystem>

using namespace art;

namespace gen {
namespace {

// One twip is a fifteenth of a pixel here, so window positions in twips are divided by this. For
// example, 1400 twips becomes about 93.3 pixels.
constexpr double kTwips = 15.0;

// Toolbar icons, drawn in a 40 x 40 box centred on c.
void iconAddPhotos(QPainter& p, QPointF c, double s) {
    // Every size scales with s, so the icon grows with the box the toolbar passes. The photo frame
    // sits left of and above the centre to leave room for the plus badge at the lower right. With
    // s = 46 the frame is about 35 by 28 and the badge radius about 7.8.
    QRectF r(c.x() - s * 0.42, c.y() - s * 0.32, s * 0.76, s * 0.6);
    p.setPen(QPen(QColor(255, 255, 255), s * 0.05));
    p.setBrush(QColor(120, 190, 250));
    p.drawRoundedRect(r, s * 0.06, s * 0.06);
    QPainterPath hill;
    // The hill polygon starts and ends on the frame's bottom corners and closes along the bottom
    // edge, so its fill stays inside the frame.
    hill.moveTo(r.left(), r.bottom());
    hill.lineTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.45);
    hill.lineTo(r.left() + r.width() * 0.55, r.top() + r.height() * 0.7);
    hill.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.5);
    hill.lineTo(r.right(), r.bottom());
    hill.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 170, 90));
    p.drawPath(hill);
    p.setBrush(QColor(255, 220, 90));
    p.drawEllipse(QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.28), s * 0.07, s * 0.07);
    // The badge overlaps the frame's lower right corner, and its white outline separates it from
    // the frame beneath.
    QPointF pc(c.x() + s * 0.34, c.y() + s * 0.28);
    p.setBrush(QColor(70, 180, 80));
    p.setPen(QPen(Qt::white, s * 0.04));
    p.drawEllipse(pc, s * 0.17, s * 0.17);
    p.setPen(QPen(Qt::white, s * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pc - QPointF(s * 0.09, 0), pc + QPointF(s * 0.09, 0));
    p.drawLine(pc - QPointF(0, s * 0.09), pc + QPointF(0, s * 0.09));
}

void iconMakeVideo(QPainter& p, QPointF c, double s) {
    // The body is painted first so the clapper top, painted next, overlaps its upper edge.
    QRectF body(c.x() - s * 0.42, c.y() - s * 0.2, s * 0.84, s * 0.52);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 70, 90));
    p.drawRoundedRect(body, s * 0.05, s * 0.05);
    // Clapper top with its stripes.
    p.save();
    // Translating to the body's top-left corner before rotating makes the clapper pivot about that
    // corner, so at -14 degrees its right end lifts like an open clapper. save and restore keep
    // this transform off the play triangle.
    p.translate(body.left(), body.top());
    p.rotate(-14);
    QRectF top(0, -s * 0.16, s * 0.84, s * 0.14);
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(top);
    p.setBrush(QColor(60, 70, 90));
    for (int i = 0; i < 5; ++i) {
        QPolygonF st;
        // There are five slanted stripes, one every 0.18 s. Each is a parallelogram whose bottom
        // edge is shifted 0.06 s right of its top, and the last reaches 0.87 s, just past the 0.84
        // s bar.
        double x = i * s * 0.18;
        st << QPointF(x, top.top()) << QPointF(x + s * 0.09, top.top()) << QPointF(x + s * 0.15, top.bottom())
           << QPointF(x + s * 0.06, top.bottom());
        p.drawPolygon(st);
    }
    p.restore();
    QPolygonF play;
    play << QPointF(c.x() - s * 0.1, c.y() - s * 0.08) << QPointF(c.x() - s * 0.1, c.y() + s * 0.22)
         << QPointF(c.x() + s * 0.16, c.y() + s * 0.07);
    p.setBrush(QColor(255, 120, 110));
    p.drawPolygon(play);
}

void iconTemplates(QPainter& p, QPointF c, double s) {
    // A painter's palette.
    QPainterPath pal;
    pal.addEllipse(c, s * 0.44, s * 0.36);
    QPainterPath hole;
    hole.addEllipse(c + QPointF(s * 0.18, s * 0.14), s * 0.07, s * 0.07);
    p.setPen(QPen(QColor(170, 120, 70), s * 0.03));
    p.setBrush(QColor(240, 204, 150));
    // Subtracting the small ellipse cuts the thumb hole out of the palette, so whatever lies
    // behind shows through it.
    p.drawPath(pal.subtracted(hole));
    const QColor cols[] = {QColor(240, 80, 80), QColor(250, 200, 60), QColor(80, 180, 90), QColor(70, 140, 240),
                           QColor(190, 100, 220)};
    for (int i = 0; i < 5; ++i) {
        // Paint blobs sit on a smaller ellipse at 200, 248, 296, 344 and 392 degrees. Since Qt's y
        // axis points down, the first four fall in the upper half and the last wraps to 32 degrees
        // on the right, clear of the hole.
        double a = (200 + i * 48) * M_PI / 180;
        p.setPen(Qt::NoPen);
        p.setBrush(cols[i]);
        p.drawEllipse(c + QPointF(std::cos(a) * s * 0.26, std::sin(a) * s * 0.2), s * 0.075, s * 0.075);
    }
}

void iconNewVersion(QPainter& p, QPointF c, double s) {
    p.setPen(Qt::NoPen);
    // The gradient centre is offset up and left of the disc, so the sphere looks lit from the top
    // left.
    QRadialGradient g(c - QPointF(s * 0.1, s * 0.1), s * 0.5);
    g.setColorAt(0, QColor(120, 220, 140));
    g.setColorAt(1, QColor(40, 150, 80));
    p.setBrush(g);
    p.drawEllipse(c, s * 0.4, s * 0.4);
    // Round caps and joins soften the arrow, and the cleared brush makes the head a stroke only.
    p.setPen(QPen(Qt::white, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(c + QPointF(0, s * 0.2), c + QPointF(0, -s * 0.18));
    QPolygonF head;
    head << c + QPointF(-s * 0.16, -s * 0.02) << c + QPointF(0, -s * 0.2) << c + QPointF(s * 0.16, -s * 0.02);
    p.drawPolyline(head);
}

void iconManual(QPainter& p, QPointF c, double s) {
    p.setPen(QPen(QColor(60, 80, 130), s * 0.03));
    QPainterPath left, right;
    // Two mirror-image pages share a spine from (0, -0.26 s) to (0, 0.34 s). Their curved outer
    // edges make the book look open.
    left.moveTo(c + QPointF(0, -s * 0.26));
    left.cubicTo(c + QPointF(-s * 0.2, -s * 0.34), c + QPointF(-s * 0.34, -s * 0.3), c + QPointF(-s * 0.44, -s * 0.26));
    left.lineTo(c + QPointF(-s * 0.44, s * 0.3));
    left.cubicTo(c + QPointF(-s * 0.3, s * 0.24), c + QPointF(-s * 0.16, s * 0.26), c + QPointF(0, s * 0.34));
    left.closeSubpath();
    right.moveTo(c + QPointF(0, -s * 0.26));
    right.cubicTo(c + QPointF(s * 0.2, -s * 0.34), c + QPointF(s * 0.34, -s * 0.3), c + QPointF(s * 0.44, -s * 0.26));
    right.lineTo(c + QPointF(s * 0.44, s * 0.3));
    right.cubicTo(c + QPointF(s * 0.3, s * 0.24), c + QPointF(s * 0.16, s * 0.26), c + QPointF(0, s * 0.34));
    right.closeSubpath();
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(left);
    p.setBrush(QColor(240, 246, 255));
    p.drawPath(right);
    p.setPen(QPen(QColor(130, 150, 190), s * 0.025));
    // Four pairs of text lines, 0.1 s apart, each tilt slightly toward the spine.
    for (int i = 0; i < 4; ++i) {
        double y = -s * 0.14 + i * s * 0.1;
        p.drawLine(c + QPointF(-s * 0.36, y), c + QPointF(-s * 0.08, y + s * 0.02));
        p.drawLine(c + QPointF(s * 0.08, y + s * 0.02), c + QPointF(s * 0.36, y));
    }
}

void iconPerformance(QPainter& p, QPointF c, double s) {
    // A stage spotlight on a star.
    p.setPen(Qt::NoPen);
    // The glow goes from opaque yellow at the centre to alpha 0 at radius 0.5 s, so the disc has
    // no visible edge.
    QRadialGradient g(c, s * 0.5);
    g.setColorAt(0, QColor(255, 240, 150, 255));
    g.setColorAt(1, QColor(255, 180, 60, 0));
    p.setBrush(g);
    p.drawEllipse(c, s * 0.5, s * 0.5);
    p.setBrush(QColor(255, 170, 40));
    p.setPen(QPen(QColor(220, 110, 20), s * 0.03));
    p.drawPath(star(c, s * 0.36, s * 0.15, 5));
    p.setPen(Qt::NoPen);
    // A translucent white highlight sits on the star's upper left.
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(c + QPointF(-s * 0.07, -s * 0.1), s * 0.05, s * 0.035);
}

QImage toolbar() {
    // The image is painted at SS times the final 96 by 586 with the painter scaled by SS, so every
    // coordinate below is in final pixels. downsample then receives the final size.
    const int W = 96, H = 586, SS = 3;
    QImage big = canvas(W * SS, H * SS, Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(SS, SS);
    QLinearGradient bg(0, 0, W, 0);
    bg.setColorAt(0, QColor(236, 244, 214));
    bg.setColorAt(1, QColor(210, 228, 170));
    p.setPen(QPen(QColor(160, 186, 100), 1));
    p.setBrush(bg);
    // The 0.5 offset and one-pixel-smaller size centre the one-pixel outline on whole pixel rows
    // and columns inside the image.
    p.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), 10, 10);
    // Button tops and heights come in window twips. The first top, 1320, is the toolbar's own top
    // and is subtracted, so button 0 starts at y 0. For button 1, y = (2880 - 1320) / 15 = 104 and
    // h = 1335 / 15 = 89.
    const int tops[] = {1320, 2880, 4320, 5655, 6960, 8520};
    const int heights[] = {1455, 1335, 1245, 1215, 1485, 1455};
    const char* labels[] = {"添加照片", "制作视频", "风格模板", "新版本", "使用说明", "精彩演示"};
    using Icon = void (*)(QPainter&, QPointF, double);
    // tops, heights, labels and icons are parallel arrays of six, indexed together by i.
    const Icon icons[] = {iconAddPhotos, iconMakeVideo, iconTemplates, iconNewVersion, iconManual, iconPerformance};
    for (int i = 0; i < 6; ++i) {
        double y = (tops[i] - 1320) / kTwips, h = heights[i] / kTwips;
        // Cells are inset 5 pixels at the sides and 4 at top and bottom, which leaves a gap
        // between neighbouring buttons.
        QRectF cell(5, y + 4, W - 10, h - 8);
        QLinearGradient g(0, cell.top(), 0, cell.bottom());
        g.setColorAt(0, QColor(255, 255, 255, 235));
        g.setColorAt(1, QColor(236, 244, 220, 235));
        p.setPen(QPen(QColor(190, 210, 150), 1));
        p.setBrush(g);
        p.drawRoundedRect(cell, 8, 8);
        // The icon leaves 36 pixels of the cell for the label and margins and is capped at 46. A
        // 97-high cell gets 46, while the fourth, 81 high, gets 45.
        double iconSize = std::min(46.0, h - 36);
        QPointF ic(W / 2.0, cell.top() + 6 + iconSize / 2);
        // The glow is painted before the icon so it lies behind it.
        radialGlow(p, ic, iconSize * 0.62, QColor(255, 255, 255, 200));
        icons[i](p, ic, iconSize);
        p.setFont(cjk(14, true));
        p.setPen(QColor(88, 104, 40));
        // The label fills a 20-pixel band ending 4 pixels above the cell's bottom.
        p.drawText(QRectF(cell.left(), cell.bottom() - 24, cell.width(), 20), Qt::AlignCenter, labels[i]);
    }
    p.end();
    return downsample(big, W, H);
}

QImage windowButton(bool close) {
    // close selects the red button with a cross, and false selects the green one with a bar. Both
    // are drawn at eight times a 15 by 13 design, then handed to downsample at that size.
    const int SS = 8;
    QImage big = canvas(15 * SS, 13 * SS, Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(SS, SS);
    QLinearGradient g(0, 0, 0, 13);
    if (close) {
        g.setColorAt(0, QColor(250, 140, 120));
        g.setColorAt(1, QColor(200, 60, 50));
    } else {
        g.setColorAt(0, QColor(170, 206, 120));
        g.setColorAt(1, QColor(100, 150, 60));
    }
    p.setPen(QPen(close ? QColor(150, 40, 30) : QColor(80, 110, 40), 0.6));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.4, 0.4, 14.2, 12.2), 3, 3);
    // A faint white line near the top gives the button a glossy edge.
    p.setPen(QPen(QColor(255, 255, 255, 110), 0.6));
    p.drawLine(QPointF(2.5, 1.3), QPointF(12.5, 1.3));
    p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap));
    if (close) {
        p.drawLine(QPointF(4.6, 3.6), QPointF(10.4, 9.4));
        p.drawLine(QPointF(10.4, 3.6), QPointF(4.6, 9.4));
    } else {
        p.drawLine(QPointF(4.2, 8.6), QPointF(10.8, 8.6));
    }
    p.end();
    return downsample(big, 15, 13);
}

}  // namespace

QImage programIcon(int w, int h) {
    const int SS = 8;
    QImage big = canvas(w * SS, h * SS, Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    // The design is 37 by 35 units, and this scale maps it onto the w by h image at eight times,
    // so other sizes stretch it. For 37 by 35 both factors are exactly 8.
    p.scale(double(w * SS) / 37.0, double(h * SS) / 35.0);
    QLinearGradient g(0, 0, 37, 35);
    g.setColorAt(0, QColor(130, 200, 90));
    g.setColorAt(1, QColor(40, 130, 90));
    p.setPen(QPen(QColor(30, 90, 60), 0.8));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.6, 0.6, 35.8, 33.8), 8, 8);
    // Two photographs, the front one with a heart.
    p.save();
    p.translate(15, 18);
    p.rotate(-12);
    p.setPen(Qt::NoPen);
    // The back photo is a plain translucent white card tilted -12 degrees.
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(QRectF(-10, -9, 20, 17), 1.5, 1.5);
    p.restore();
    p.save();
    p.translate(20, 17.5);
    p.rotate(8);
    p.setBrush(QColor(255, 255, 255));
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawRoundedRect(QRectF(-10.5, -9.5, 21, 18), 1.5, 1.5);
    // The sky gradient spans the inner picture rect from top to bottom, behind the heart.
    QLinearGradient sky(0, -7.5, 0, 4.5);
    sky.setColorAt(0, QColor(120, 190, 250));
    sky.setColorAt(1, QColor(255, 220, 190));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(QRectF(-8.5, -7.5, 17, 11));
    p.setBrush(QColor(235, 70, 100));
    p.drawPath(heart(QPointF(0, -1.5), 8.5));
    p.restore();
    p.end();
    return downsample(big, w, h);
}

namespace {

QImage checkMark(int w, int h) {
    const int SS = 8;
    // The tick is drawn on white rather than transparent. Its points are fractions of w and h: for
    // 15 by 12 they are (2.1, 6.6), (6, 10.2) and (13.2, 1.68). The 2.6 pen width is in final
    // pixels.
    QImage big = canvas(w * SS, h * SS, Qt::white);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(SS, SS);
    QPainterPath tick;
    tick.moveTo(w * 0.14, h * 0.55);
    tick.lineTo(w * 0.4, h * 0.85);
    tick.lineTo(w * 0.88, h * 0.14);
    p.setPen(QPen(QColor(40, 160, 60), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    p.end();
    return downsample(big, w, h);
}

// A miniature of a framed photograph, for the pickers.
void miniPhoto(QPainter& p, const QRectF& r, int style, uint64_t seed) {
    // The landscape is rendered at twice the target rect's size, then scaled into whichever inner
    // rect the chosen style uses.
    QImage pic = canvas(int(r.width() * 2), int(r.height() * 2), Qt::white);
    {
        verticalGradient(pic, {QColor(130, 190, 245), QColor(250, 226, 196)});
        QPainter q(&pic);
        q.setRenderHint(QPainter::Antialiasing);
        // Seeding from the caller makes a given seed always produce the same hills.
        Rng rng(seed);
        QPainterPath hills;
        hills.moveTo(0, pic.height());
        // The skyline is sampled every 4 pixels around 62 percent of the height. Each sample adds
        // its own random phase of 0 to 3 to the sine, so the line is jagged rather than a smooth
        // wave.
        for (int x = 0; x <= pic.width(); x += 4)
            hills.lineTo(x, pic.height() * (0.62 + 0.1 * std::sin(x * 0.04 + rng.range(0, 3))));
        hills.lineTo(pic.width(), pic.height());
        q.setPen(Qt::NoPen);
        q.setBrush(QColor(80, 150, 100));
        q.drawPath(hills);
        q.setBrush(QColor(255, 240, 200));
        q.drawEllipse(QPointF(pic.width() * 0.75, pic.height() * 0.3), pic.height() * 0.1, pic.height() * 0.1);
    }
    p.save();
    p.setPen(QPen(QColor(0, 0, 0, 50), 1));
    p.setBrush(Qt::white);
    // Styles 0 to 3 have their own cases. Any other value, such as the 4 passed by the frame
    // picker, falls to the 16:9 letterbox.
    switch (style) {
    case 0:  // no frame
        p.drawImage(r, pic);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        break;
    case 1: {  // with a decorative frame
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(240, 150, 170));
        g.setColorAt(1, QColor(200, 110, 150));
        p.setBrush(g);
        p.drawRoundedRect(r, 4, 4);
        // The picture is inset 7 pixels, leaving a frame band for the hearts centred 6 pixels in
        // from each corner.
        QRectF in = r.adjusted(7, 7, -7, -7);
        p.drawImage(in, pic);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 220));
        for (QPointF c : {r.topLeft() + QPointF(6, 6), r.topRight() + QPointF(-6, 6), r.bottomLeft() + QPointF(6, -6),
                          r.bottomRight() + QPointF(-6, -6)})
            p.drawPath(heart(c, 8));
        break;
    }
    case 2: {  // text frame
        p.setBrush(QColor(40, 50, 90));
        p.drawRect(r);
        // The 14-pixel top inset leaves a strip for the right-aligned caption above the picture.
        QRectF in = r.adjusted(5, 14, -5, -5);
        p.drawImage(in, pic);
        p.setFont(cjk(9, true));
        p.setPen(QColor(255, 255, 255));
        p.drawText(QRectF(r.left(), r.top() + 1, r.width() - 4, 13), Qt::AlignRight | Qt::AlignVCenter, "文字 ABC");
        break;
    }
    case 3: {  // template as frame
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(190, 228, 250));
        g.setColorAt(1, QColor(255, 220, 230));
        p.setBrush(g);
        p.drawRect(r);
        // Reseeding makes the star layout depend only on the seed, not on how many values the
        // hills used.
        Rng rng(seed);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 10; ++i) {
            p.setBrush(withAlpha(hsv(rng.range(0, 360), 0.4, 1), 200));
            p.drawPath(star(QPointF(rng.range(r.left(), r.right()), rng.range(r.top(), r.bottom())), 4, 1.8, 5));
        }
        // The picture covers the middle 60 percent of the rect, on a white mount 3 pixels larger
        // on each side.
        QRectF in = QRectF(r.center().x() - r.width() * 0.3, r.center().y() - r.height() * 0.3, r.width() * 0.6,
                           r.height() * 0.6);
        p.setBrush(Qt::white);
        p.drawRect(in.adjusted(-3, -3, 3, 3));
        p.drawImage(in, pic);
        break;
    }
    default: {  // 16:9
        p.setBrush(QColor(20, 20, 24));
        p.drawRect(r);
        // The height follows the width at 9:16 and is centred vertically. A 140-wide rect gets a
        // 78.75-high picture with dark bars above and below it.
        double h = r.width() * 9 / 16;
        QRectF in(r.left(), r.center().y() - h / 2, r.width(), h);
        p.drawImage(in, pic);
        break;
    }
    }
    p.restore();
}

void checkBox(QPainter& p, QPointF topLeft) {
    p.save();
    p.setPen(QPen(QColor(150, 170, 120), 1));
    p.setBrush(Qt::white);
    // The box is 16 by 13, starting half a pixel before topLeft. save and restore leave the
    // caller's pen and brush as they were.
    p.drawRect(QRectF(topLeft.x() - 0.5, topLeft.y() - 0.5, 16, 13));
    p.restore();
}

QImage framePicker() {
    const int W = 294, H = 250;
    // The picker is painted directly at its final 294 by 250, with no larger canvas.
    QImage img = canvas(W, H, Qt::white);
    verticalGradient(img, {QColor(250, 252, 244), QColor(232, 240, 214)});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(QColor(180, 200, 140), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, W - 1, H - 1));
    // Dividers where the hit areas meet: 1400 twips across the top row, 2000 in the bottom row, 1400 down.
    p.setPen(QPen(QColor(200, 214, 170), 1, Qt::DotLine));
    // yDiv, about 93.3, is the row boundary. The verticals at 93.3 and 186.7 split the top row
    // into three, and the one at 133.3 splits the bottom row in two. Each line stops 4 pixels
    // short of the edges.
    double yDiv = 1400 / kTwips;
    p.drawLine(QPointF(1400 / kTwips, 4), QPointF(1400 / kTwips, yDiv - 4));
    p.drawLine(QPointF(2800 / kTwips, 4), QPointF(2800 / kTwips, yDiv - 4));
    p.drawLine(QPointF(2000 / kTwips, yDiv + 4), QPointF(2000 / kTwips, H - 4));
    // Marker places, relative to the picker (its top is 1080 twips in the window).
    struct Cell {
        // Each Cell pairs a thumbnail rect with its checkbox place, one or two labels and the
        // miniPhoto style it shows. label2 is null unless a second line is drawn.
        QRectF thumb;
        QPointF mark;
        const char* label;
        const char* label2;
        int style;
    };
    // topMark = (2350 - 1080) / 15 ≈ 84.7 and bottomMark = (4250 - 1080) / 15 ≈ 211.3, the
    // checkbox heights of the two rows.
    const double topMark = (2350 - 1080) / kTwips, bottomMark = (4250 - 1080) / kTwips;
    const Cell cells[] = {
        {QRectF(8, 8, 78, 62), QPointF(200 / kTwips, topMark), "无相框", nullptr, 0},
        {QRectF(101, 8, 78, 62), QPointF(1730 / kTwips, topMark), "有相框", nullptr, 1},
        {QRectF(196, 8, 90, 62), QPointF(2910 / kTwips, topMark), "文字相框", nullptr, 2},
        {QRectF(14, 102, 106, 96), QPointF(290 / kTwips, bottomMark), "背景模板", nullptr, 3},
        {QRectF(146, 102, 140, 96), QPointF(2120 / kTwips, bottomMark), "宽屏16:9", "高达1920*1080", 4},
    };
    for (const Cell& c : cells) {
        // A soft shadow under each thumbnail.
        for (int s = 4; s > 0; --s) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 12));
            p.drawRoundedRect(c.thumb.translated(1.5, 2).adjusted(-s * 0.5, -s * 0.5, s * 0.5, s * 0.5), 3, 3);
        }
        // Seed style + 3 gives each thumbnail its own fixed landscape.
        miniPhoto(p, c.thumb, c.style, uint64_t(c.style) + 3);
        checkBox(p, c.mark);
        p.setFont(cjk(12, true));
        p.setPen(QColor(70, 90, 40));
        // Labels start 19 pixels right of the mark, clearing the 16-pixel box. A second line sits
        // 16 pixels below the first.
        p.drawText(QRectF(c.mark.x() + 19, c.mark.y() - 3, 120, 18), Qt::AlignLeft | Qt::AlignVCenter, c.label);
        if (c.label2) {
            p.setFont(cjk(11));
            p.setPen(QColor(120, 130, 90));
            p.drawText(QRectF(c.mark.x() + 19, c.mark.y() + 13, 140, 16), Qt::AlignLeft | Qt::AlignVCenter, c.label2);
        }
    }
    p.end();
    return img;
}

QImage titleGrid() {
    const int W = 435, H = 286;
    QImage img = canvas(W, H, Qt::white);
    verticalGradient(img, {QColor(252, 252, 246), QColor(236, 242, 224)});
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Each cell is 2160 by 1388 twips, that is 144 by about 92.5 pixels. The 3 by 3 grid therefore
    // covers 432 by 277.6 of the 435 by 286 image.
    const double cw = 2160 / kTwips, ch = 1388 / kTwips;
    // Marker places relative to the picker, which lies at 480, 1560 twips in the window.
    const double markX[] = {(933 - 480) / kTwips, (3100 - 480) / kTwips, (5150 - 480) / kTwips};
    const double markY[] = {(2533 - 1560) / kTwips, (4033 - 1560) / kTwips, (5533 - 1560) / kTwips};
    const char* labels[] = {"经典", "感恩", "婚纱", "留念", "喜庆", "更多", "唯美", "低调", "当前模板"};
    // Cells run row-major, with k = row * 3 + col indexing both this array and labels. A value of
    // 0 or more names the background to show, -1 marks the text-only cell and -2 the
    // current-template slot.
    const int bgIndex[] = {0, 1, 2, 3, 4, -1, 5, 6, -2};
    p.setPen(QPen(QColor(200, 214, 170), 1, Qt::DotLine));
    // i = 1 and 2 draw the two inner dividers in each direction.
    for (int i = 1; i < 3; ++i) {
        p.drawLine(QPointF(i * cw, 3), QPointF(i * cw, H - 3));
        p.drawLine(QPointF(3, i * ch), QPointF(W - 3, i * ch));
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            int k = row * 3 + col;
            // Thumbnails are inset 10 pixels at the sides and end 10 pixels above their row's
            // checkbox. Their heights therefore differ by row: about 54.9, 62.3 and 69.8.
            QRectF thumb(col * cw + 10, row * ch + 6, cw - 20, markY[row] - row * ch - 10);
            if (bgIndex[k] >= 0) {
                for (int s = 3; s > 0; --s) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor(0, 0, 0, 14));
                    p.drawRect(thumb.translated(1.5, 2).adjusted(-s * 0.5, -s * 0.5, s * 0.5, s * 0.5));
                }
                QImage bg = background(bgIndex[k]);
                p.drawImage(thumb, bg);
                // The title font scales with thumbnail height, with a minimum of 9; row 0 gives
                // about 12.1.
                p.setFont(cjk(std::max(9.0, thumb.height() * 0.22), true));
                shadowText(p, thumb, Qt::AlignCenter, "片头标题", QColor(255, 255, 255), QColor(0, 0, 0, 200), 1);
                p.setPen(QPen(QColor(255, 255, 255), 1));
                p.setBrush(Qt::NoBrush);
                p.drawRect(thumb);
            } else if (bgIndex[k] == -1) {
                p.setFont(cjk(15, true));
                p.setPen(QColor(190, 90, 60));
                p.drawText(QRectF(col * cw, row * ch + 4, cw, 30), Qt::AlignCenter, "多达30种风格");
            } else {
                // The current template shows through the image that lies on this cell.
                QRectF slot((4800 - 240) / kTwips, (4320 - 1320) / kTwips, 1695 / kTwips, 975 / kTwips);
                p.setPen(QPen(QColor(170, 186, 140), 1, Qt::DashLine));
                p.setBrush(QColor(255, 255, 255, 160));
                p.drawRect(slot);
            }
            // Every cell gets a checkbox and label, including the text-only cell and the slot.
            checkBox(p, QPointF(markX[col], markY[row]));
            p.setFont(cjk(12, true));
            p.setPen(QColor(70, 90, 40));
            p.drawText(QRectF(markX[col] + 19, markY[row] - 3, cw - 40, 18), Qt::AlignLeft | Qt::AlignVCenter, labels[k]);
        }
    p.end();
    return img;
}

// Round picture buttons under the slideshow: 0 previous, 1 next, 2 enlarge (a magnifier).
QImage pictureButton(int kind) {
    const int SS = 8, W = 40;
    QImage big = canvas(W * SS, W * SS, Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(SS, SS);
    // The gradient centre lies up and left of the disc's centre (20, 20), so the button looks lit
    // from the upper left.
    QRadialGradient g(QPointF(15, 13), 26);
    g.setColorAt(0, QColor(196, 222, 140));
    g.setColorAt(1, QColor(104, 140, 46));
    p.setPen(QPen(QColor(80, 104, 30), 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 2, 36, 36));
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.0));
    // Qt arc angles are in sixteenths of a degree. Start 30 with span 120 runs the highlight from
    // 30 to 150 degrees, across the top.
    p.drawArc(QRectF(6, 5, 28, 26), 30 * 16, 120 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // d mirrors one triangle through x = 20. For kind 0 the tip is at (12, 20) with its base at x
    // 25, pointing left; for kind 1 the tip is at x 28, pointing right. Any other kind draws the
    // magnifier.
    if (kind == 0 || kind == 1) {
        const double d = kind == 0 ? -1 : 1;
        QPolygonF arrow;
        arrow << QPointF(20 + 8 * d, 20) << QPointF(20 - 5 * d, 11) << QPointF(20 - 5 * d, 29);
        p.drawPolygon(arrow);
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 3));
        p.drawEllipse(QRectF(11, 10, 14, 14));
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(23.5, 22.5), QPointF(29, 28));
    }
    p.end();
    return downsample(big, W, W);
}

}  // namespace

bool writeWindowParts(const std::string& app) {
    // Every picture is written into app/res, and the function returns true only if each save
    // succeeded. create_directories without an error_code argument throws filesystem_error if the
    // folder cannot be made.
    std::filesystem::create_directories(app + "/res");
    const std::string r = app + "/res/";
    bool ok = savePng(toolbar(), r + "toolbar.png");
    // savePng comes before && ok, so one failed save does not skip the later ones; ok only records
    // the failure.
    ok = savePng(windowButton(true), r + "close.png") && ok;
    ok = savePng(windowButton(false), r + "minimize.png") && ok;
    ok = savePng(programIcon(37, 35), r + "icon.png") && ok;
    // A plain white 89 by 89 image is converted to RGB32, an opaque format, before saving.
    ok = savePng(canvas(89, 89, Qt::white).convertToFormat(QImage::Format_RGB32), r + "I2.png") && ok;
    ok = savePng(slideshowDesign(), r + "P1.png") && ok;
    ok = savePng(framePicker(), r + "form5_image1.png") && ok;
    ok = savePng(checkMark(15, 12), r + "gg.png") && ok;
    ok = savePng(titleGrid(), r + "title_image2.png") && ok;
    ok = savePng(pictureButton(0), r + "prev.png") && ok;
    ok = savePng(pictureButton(1), r + "next.png") && ok;
    ok = savePng(pictureButton(2), r + "zoom.png") && ok;
    return ok;
}

}  // namespace gen
