/*
 * Tests gdi::floodFill and gdi::andStretch on small RGB32 pictures. fromRows turns a text drawing
 * into pixels and toRows turns the result back, so each fill case reads as a before-and-after
 * picture.
 */
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

namespace {

// W is the border colour in every fill, G the background and B the fill.
const QRgb W = qRgb(255, 255, 255), K = qRgb(0, 0, 0), G = qRgb(10, 200, 100), B = qRgb(0, 0, 255);

QImage canvas(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// A picture as text: '.' background, '#' border, every other letter a colour of its own.
QImage fromRows(const std::vector<std::string>& rows) {
    // Every row must be as long as the first; '#' becomes white, '.' green and any other letter
    // black.
    QImage img(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, rows[y][x] == '#' ? W : rows[y][x] == '.' ? G : K);
    return img;
}

std::vector<std::string> toRows(const QImage& img) {
    std::vector<std::string> rows;
    for (int y = 0; y < img.height(); ++y) {
        std::string r;
        for (int x = 0; x < img.width(); ++x)
            r += img.pixel(x, y) == W ? '#' : img.pixel(x, y) == G ? '.' : img.pixel(x, y) == B ? 'b' : 'k';
        rows.push_back(r);
    }
    return rows;
}

TEST(FloodFillTest, FourConnectedAreaUpToTheBorderColour) {
    struct Case { const char* name; std::vector<std::string> in; int x, y; QRgb fill; std::vector<std::string> out; };
    // floodFill(img, x, y, border, fill) spreads to the four neighbours of each pixel until it
    // meets the border colour, whatever other colours lie in between.
    const Case cases[] = {
        // A diagonal border closes the way for a 4-connected fill.
        {"diagonal wall", {"...#", "..#.", ".#..", "#..."}, 0, 0, B, {"bbb#", "bb#.", "b#..", "#..."}},
        // A fill colour equal to the border stops at what it has filled.
        {"fill with border colour", {"....", ".##.", ".#..", "...."}, 0, 0, W,
         {"####", "####", "####", "####"}},
        {"start on the border fills nothing", {"....", ".##.", "...."}, 1, 1, B, {"....", ".##.", "...."}},
        {"other colours are no border", {"..k.", "#kk#", "...."}, 0, 0, B, {"bbbb", "#bb#", "bbbb"}},
        {"start outside the picture", {"..", ".."}, 5, 0, B, {"..", ".."}},
        {"closed ring keeps its inside", {"#####", "#...#", "#####", "....."}, 2, 1, B,
         {"#####", "#bbb#", "#####", "....."}},
    };
    for (const Case& c : cases) {
        QImage img = fromRows(c.in);
        gdi::floodFill(img, c.x, c.y, W, c.fill);
        EXPECT_EQ(toRows(img), c.out) << c.name;
    }
}

TEST(FloodFillTest, LargeAreaFillsEveryPixel) {
    QImage img = canvas(800, 600, G);
    gdi::lineTo(img, 0, 300, 800, 300, W);
    // The line along row 300 leaves out its end point at x 800, which is off the picture anyway.
    // The fill from (11, 11) therefore covers rows 0 to 299, 800 * 300 pixels, and nothing below.
    gdi::floodFill(img, 11, 11, W, B);
    int filled = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            filled += img.pixel(x, y) == B;
    EXPECT_EQ(filled, 800 * 300);
    EXPECT_EQ(img.pixel(5, 301), G);
}

TEST(AndStretchTest, CombinesEachPixelByAndAfterNearestNeighbourStretch) {
    QImage dst = canvas(8, 4, qRgb(0xf0, 0x0f, 0xff));
    QImage src(2, 1, QImage::Format_RGB32);
    src.setPixel(0, 0, W);
    src.setPixel(1, 0, qRgb(0x3c, 0xff, 0x00));
    // The 2 by 1 source is stretched to 8 by 4, so each source pixel covers a 4 by 4 block. Each
    // destination channel is ANDed with the source's, and white leaves it unchanged.
    gdi::andStretch(dst, QRect(0, 0, 8, 4), src, src.rect());
    EXPECT_EQ(dst.pixel(0, 0), qRgb(0xf0, 0x0f, 0xff));   // white keeps the photo
    EXPECT_EQ(dst.pixel(3, 3), qRgb(0xf0, 0x0f, 0xff));
    // 0xf0 & 0x3c = 0x30, 0x0f & 0xff = 0x0f and 0xff & 0x00 = 0x00.
    EXPECT_EQ(dst.pixel(4, 0), qRgb(0x30, 0x0f, 0x00));   // a dark pixel darkens it
    EXPECT_EQ(dst.pixel(7, 3), qRgb(0x30, 0x0f, 0x00));
}

TEST(AndStretchTest, TransparentCountsAsWhiteAndTheRectangleIsClipped) {
    QImage dst = canvas(4, 4, G);
    QImage src(2, 2, QImage::Format_ARGB32);
    src.fill(Qt::transparent);
    src.setPixel(1, 1, qRgba(0, 0, 0, 255));
    // 6 x 6 over a 4 x 4 picture: the right and bottom thirds fall outside.
    gdi::andStretch(dst, QRect(0, 0, 6, 6), src, src.rect());
    EXPECT_EQ(dst.pixel(0, 0), G);
    EXPECT_EQ(dst.pixel(2, 2), G);
    // Each source pixel covers 3 by 3. Only the black one at (1, 1) reaches the picture, at (3,
    // 3); every other pixel ANDs with white and keeps G.
    EXPECT_EQ(dst.pixel(3, 3), K);
    EXPECT_EQ(dst.pixel(3, 0), G);
}

} // namespace
