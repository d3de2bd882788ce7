#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

namespace {

const QRgb W = qRgb(255, 255, 255), K = qRgb(0, 0, 0), R = qRgb(200, 10, 10);

QImage canvas(int w = 10, int h = 8, QRgb c = W) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

int count(const QImage& img, QRgb c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == c;
    return n;
}

TEST(GdiTest, LinesLeaveOutTheirEndPoint) {
    const struct { int x1, y1, x2, y2, pixels; } cases[] = {
        {0, 0, 5, 0, 5}, {0, 0, 0, 4, 4}, {1, 1, 5, 5, 4}, {5, 5, 1, 1, 4}, {3, 3, 3, 3, 0}, {-5, 2, 3, 2, 3},
    };
    for (const auto& c : cases) {
        QImage img = canvas();
        gdi::lineTo(img, c.x1, c.y1, c.x2, c.y2, K);
        EXPECT_EQ(count(img, K), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
        if (c.x2 >= 0 && c.y2 >= 0 && c.x2 < 10 && c.y2 < 8)
            EXPECT_EQ(img.pixel(c.x2, c.y2), W);
    }
}

TEST(GdiTest, BoxDrawsBothCornersAndFillCoversWidthTimesHeight) {
    QImage img = canvas();
    gdi::box(img, 6, 5, 2, 1, K);   // corners in any order
    EXPECT_EQ(img.pixel(2, 1), K);
    EXPECT_EQ(img.pixel(6, 5), K);
    EXPECT_EQ(img.pixel(3, 2), W);
    EXPECT_EQ(count(img, K), 2 * 5 + 2 * 3);
    QImage f = canvas();
    gdi::fillRect(f, 8, 6, 5, 5, K);   // clipped at the edges
    EXPECT_EQ(count(f, K), 4);
}

TEST(GdiTest, AlphaBlendIsExactAndClipped) {
    QImage dst = canvas(4, 4, qRgb(10, 200, 100));
    const QImage src = canvas(4, 4, qRgb(250, 0, 101));
    gdi::alphaBlend(dst, 2, 2, 4, 4, src, 0, 0, 128);
    EXPECT_EQ(dst.pixel(2, 2), qRgb(130, 100, 100));
    EXPECT_EQ(dst.pixel(1, 1), qRgb(10, 200, 100));
    for (int alpha : {0, 255}) {
        QImage d = canvas(2, 2, qRgb(1, 2, 3));
        gdi::alphaBlend(d, 0, 0, 2, 2, src, 0, 0, alpha);
        EXPECT_EQ(d.pixel(1, 1), alpha ? qRgb(250, 0, 101) : qRgb(1, 2, 3));
    }
}

TEST(GdiTest, BlitsClipAgainstBothImages) {
    QImage src = canvas(4, 4, R);
    src.setPixel(0, 0, K);
    QImage dst = canvas();
    gdi::bitBlt(dst, -1, -1, 4, 4, src, 0, 0);   // the top-left pixel of the source falls outside
    EXPECT_EQ(count(dst, R), 9);
    EXPECT_EQ(count(dst, K), 0);
    QImage dst2 = canvas();
    gdi::bitBlt(dst2, 8, 6, 100, 100, src, 3, 3);   // source runs out first
    EXPECT_EQ(count(dst2, R), 1);
    QImage dst3 = canvas();
    gdi::bitBlt(dst3, 0, 0, 5, 5, src, -10, 0);     // nothing overlaps
    EXPECT_EQ(count(dst3, R), 0);
}

TEST(GdiTest, StretchAndPaintPictureUseNearestPixels) {
    QImage src = canvas(2, 1, R);
    src.setPixel(1, 0, K);
    QImage dst = canvas(8, 2);
    gdi::stretchBlt(dst, QRect(0, 0, 8, 2), src, QRect(0, 0, 2, 1));
    EXPECT_EQ(count(dst, R), 8);
    EXPECT_EQ(dst.pixel(3, 1), R);
    EXPECT_EQ(dst.pixel(4, 0), K);

    QImage p = canvas(10, 10);
    // From x -2.5 to 7.5: a pixel belongs to the picture when its centre does.
    gdi::paintPicture(p, src, -2.5, 0, 10, 10);
    EXPECT_EQ(p.pixel(0, 9), R);
    EXPECT_EQ(p.pixel(1, 0), R);
    EXPECT_EQ(p.pixel(2, 0), K);
    EXPECT_EQ(p.pixel(6, 5), K);
    EXPECT_EQ(p.pixel(7, 5), W);
}

TEST(GdiTest, TransparentPixelsCountAsWhite) {
    QImage a(2, 1, QImage::Format_ARGB32);
    a.setPixel(0, 0, qRgba(0, 0, 0, 0));
    a.setPixel(1, 0, qRgba(0, 0, 0, 255));
    const QImage r = gdi::toRaster(a);
    EXPECT_EQ(r.pixel(0, 0), W);
    EXPECT_EQ(r.pixel(1, 0), K);
}

} // namespace
