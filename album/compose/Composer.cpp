#include "Composer.h"

#include "platform/forms/Twips.h"
#include "platform/gdi/Gdi.h"
#include "platform/log/Log.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace compose {

namespace {

// The frame's outline reaches the scratch box's outside size in twips; its bands are 666 twips wide.
constexpr int kFrameBoxWidthTwips = 12060, kFrameBoxHeightTwips = 9060;
constexpr double kBandTwips = 666;
// Where the text frame's text starts, in twips.
constexpr double kTextXTwips = 7266, kTextYTwips = 136;

int px(double twips) { return forms::toPixels(twips); }

// A rectangle given in twips, in whole pixels.
QRect twipsRect(double x, double y, double w, double h) {
    const int left = px(x), top = px(y);
    return QRect(left, top, px(x + w) - left, px(y + h) - top);
}

} // namespace

void blindsLine(QImage& screen, const QImage& next, int mode, int line) {
    if (mode == BlindsColumns) {
        gdi::bitBlt(screen, line, 0, 1, screen.height(), next, line, 0);
    } else if (mode == BlindsRows) {
        gdi::bitBlt(screen, 0, line, screen.width(), 1, next, 0, line);
    } else if (mode == BlindsBoth) {
        if (line <= kBlindsReachY)
            gdi::bitBlt(screen, 0, line, screen.width(), 1, next, 0, line);
        gdi::bitBlt(screen, line, 0, 1, screen.height(), next, line, 0);
    }
}

void mosaicBlock(QImage& screen, const QImage& next, const QRect& block) {
    gdi::bitBlt(screen, block.x(), block.y(), block.width(), block.height(), next, block.x(), block.y());
}

bool fadeOnto(QImage& screen, const QImage& cleared, const QImage& next, int alpha) {
    const bool covers = next.width() >= screen.width() && next.height() >= screen.height();
    return covers && gdi::alphaBlendOnto(screen, cleared, next, alpha);
}

void fadeOver(QImage& screen, const QImage& next, int alpha) {
    gdi::alphaBlend(screen, 0, 0, next.width(), next.height(), next, 0, 0, alpha);
}

QImage framePicture(QImage screen, const FrameDesign& design) {
    QImage& img = screen;
    if (img.isNull())
        return img;
    const QRgb white = qRgb(255, 255, 255);
    // Row 0 and column 0: the outline from (1, 1) twips to the box's outside size.
    gdi::box(img, px(1), px(1), px(kFrameBoxWidthTwips), px(kFrameBoxHeightTwips), white);
    // The octagon, corners cut by 30 pixels; each side leaves out its end point, which the next
    // side begins with.
    const QPoint octagon[] = {{80, 50}, {720, 50}, {750, 80}, {750, 520}, {720, 550}, {80, 550}, {50, 520}, {50, 80}};
    for (int i = 0; i < 8; ++i) {
        const QPoint a = octagon[i], b = octagon[(i + 1) % 8];
        gdi::lineTo(img, a.x(), a.y(), b.x(), b.y(), white);
    }
    // Outside the octagon turns white, up to white pixels of the picture.
    gdi::floodFill(img, 11, 11, white, white);
    // Four white bands 666 twips wide.
    const double sw = img.width() * double(forms::TwipsPerPixel), sh = img.height() * double(forms::TwipsPerPixel);
    const double bands[4][4] = {{0, 0, sw, kBandTwips}, {0, sh - kBandTwips, sw, kBandTwips},
                                {0, 0, kBandTwips, sh}, {sw - kBandTwips, 0, kBandTwips, sh}};
    if (design.band.isNull())
        qCDebug(lcAlbum) << "no white band picture: the frame keeps the octagon margin only";
    for (const auto& b : bands)
        gdi::stretchBlt(img, twipsRect(b[0], b[1], b[2], b[3]), design.band, design.band.rect());
    // The decorative frame, combined by AND; without one the frame has none.
    if (!design.decoration.isNull())
        gdi::andStretch(img, twipsRect(0, 0, kFrameBoxWidthTwips, kFrameBoxHeightTwips), design.decoration,
                        design.decoration.rect());
    else
        qCDebug(lcAlbum) << "no decorative frame picture: frame left out";
    // The text, its first ten characters, placed by the top-left of its cell.
    if (!design.text.isEmpty()) {
        const QList<uint> characters = design.text.toUcs4();
        const QString shown = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                                                std::min<qsizetype>(10, characters.size()));
        QPainter p(&img);
        p.setFont(design.font);
        p.setPen(QColor(white));
        const QFontMetrics fm(design.font);
        const double x = kTextXTwips / forms::TwipsPerPixel, y = kTextYTwips / forms::TwipsPerPixel;
        p.drawText(QPointF(x, y + fm.ascent()), shown);
    }
    return screen;
}

} // namespace compose
