/*
 * Tests the gdi drawing primitives on RGB32 pictures: lines, boxes and fills, alpha blending,
 * blits and stretches, and turning transparency into white. Blending can run on several code paths
 * chosen with gdi::setBlendPath. The blend tests run every path this processor accepts and compare
 * each against a pixel-by-pixel rule written here, so all paths must agree bit for bit. PathGuard
 * puts the chosen path back after each such test, because gdi holds that choice across tests.
 */
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

const QRgb W = qRgb(255, 255, 255), K = qRgb(0, 0, 0), R = qRgb(200, 10, 10);

// Makes a 10 by 8 white picture unless told otherwise.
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
    // Each case gives the ends and how many pixels the line draws; the end point is never drawn.
    // (0,0)-(5,0) draws 5 and a zero-length line draws nothing. (-5,2)-(3,2) covers x -5 to 2, of
    // which only 0, 1 and 2 lie on the picture.
    const struct { int x1, y1, x2, y2, pixels; } cases[] = {
        {0, 0, 5, 0, 5}, {0, 0, 0, 4, 4}, {1, 1, 5, 5, 4}, {5, 5, 1, 1, 4}, {3, 3, 3, 3, 0}, {-5, 2, 3, 2, 3},
    };
    for (const auto& c : cases) {
        QImage img = canvas();
        gdi::lineTo(img, c.x1, c.y1, c.x2, c.y2, K);
        EXPECT_EQ(count(img, K), c.pixels) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
        // The end point can be checked only when it lies on the 10 by 8 canvas.
        if (c.x2 >= 0 && c.y2 >= 0 && c.x2 < 10 && c.y2 < 8) {
            EXPECT_EQ(img.pixel(c.x2, c.y2), W);
        }
    }
}

TEST(GdiTest, BoxDrawsBothCornersAndFillCoversWidthTimesHeight) {
    QImage img = canvas();
    // box takes two corners and draws the outline including both. x 2 to 6 and y 1 to 5 give two
    // rows of 5 and two columns of 3 between them, 16 pixels.
    gdi::box(img, 6, 5, 2, 1, K);   // corners in any order
    EXPECT_EQ(img.pixel(2, 1), K);
    EXPECT_EQ(img.pixel(6, 5), K);
    EXPECT_EQ(img.pixel(3, 2), W);
    EXPECT_EQ(count(img, K), 2 * 5 + 2 * 3);
    QImage f = canvas();
    // fillRect takes a corner, a width and a height; 5 by 5 from (8, 6) is cut to 2 by 2 by the
    // picture's edge.
    gdi::fillRect(f, 8, 6, 5, 5, K);   // clipped at the edges
    EXPECT_EQ(count(f, K), 4);
}

TEST(GdiTest, AlphaBlendIsExactAndClipped) {
    QImage dst = canvas(4, 4, qRgb(10, 200, 100));
    const QImage src = canvas(4, 4, qRgb(250, 0, 101));
    // Each channel becomes d + (s - d) * alpha / 255 with truncating division. Red is 10 + 240 *
    // 128 / 255 = 130, green 200 - 25600 / 255 = 100, blue 100 + 128 / 255 = 100. The 4 by 4
    // rectangle at (2, 2) is cut to 2 by 2.
    gdi::alphaBlend(dst, 2, 2, 4, 4, src, 0, 0, 128);
    EXPECT_EQ(dst.pixel(2, 2), qRgb(130, 100, 100));
    EXPECT_EQ(dst.pixel(1, 1), qRgb(10, 200, 100));
    for (int alpha : {0, 255}) {
        QImage d = canvas(2, 2, qRgb(1, 2, 3));
        gdi::alphaBlend(d, 0, 0, 2, 2, src, 0, 0, alpha);
        // Alpha 0 leaves the destination unchanged, and 255 copies the source.
        EXPECT_EQ(d.pixel(1, 1), alpha ? qRgb(250, 0, 101) : qRgb(1, 2, 3));
    }
}

// The blend as the rule states it, pixel by pixel, with its own clipping: a destination pixel
// changes when it lies in the requested rectangle and its source pixel exists.
QImage referenceBlend(QImage dst, int dx, int dy, int w, int h, const QImage& src, int sx, int sy, int alpha) {
    // C++ integer division truncates toward zero, so a negative difference rounds toward the
    // destination, as in green's 200 - 100 above.
    const auto mix = [alpha](int s, int d) { return d + (s - d) * alpha / 255; };
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
            // (px, py) is the source pixel that lands on destination pixel (x, y).
            const int px = sx + x - dx, py = sy + y - dy;
            if (x < dx || y < dy || x >= dx + w || y >= dy + h || px < 0 || py < 0 || px >= src.width() ||
                py >= src.height())
                continue;
            const QRgb s = src.pixel(px, py), d = dst.pixel(x, y);
            dst.setPixel(x, y, qRgb(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d))));
        }
    return dst;
}

// Saves the current path, tries each of the three with setBlendPath, keeps those it accepts, then
// restores the saved one.
std::vector<gdi::BlendPath> pathsOfThisCpu() {
    const gdi::BlendPath widest = gdi::blendPath();
    std::vector<gdi::BlendPath> paths;
    for (auto p : {gdi::BlendPath::Plain, gdi::BlendPath::Sse2, gdi::BlendPath::Avx2})
        if (gdi::setBlendPath(p))
            paths.push_back(p);
    gdi::setBlendPath(widest);
    return paths;
}

// Restores the widest path when a test ends, also a failing one.
struct PathGuard {
    // The default member initialiser records the path when the guard is made.
    gdi::BlendPath saved = gdi::blendPath();
    ~PathGuard() { gdi::setBlendPath(saved); }
};

TEST(GdiTest, EveryBlendPathGivesTheExactSumForEveryChannelPairAndAlpha) {
    PathGuard guard;
    // Red and green cover every (source, destination) byte pair; blue a scrambled mix.
    QImage src(256, 256, QImage::Format_RGB32), dst0(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Red pairs source x with destination y, and green pairs source y with destination x.
            // Across the 256 by 256 grid every byte pair therefore meets in both channels, while
            // blue gets a mixed pattern.
            src.setPixel(x, y, qRgb(x, y, (x * 37 + y * 11) & 255));
            dst0.setPixel(x, y, qRgb(y, x, (x * 5 + y * 101) & 255));
        }
    const auto mix = [](int s, int d, int alpha) { return d + (s - d) * alpha / 255; };
    for (gdi::BlendPath path : pathsOfThisCpu()) {
        ASSERT_TRUE(gdi::setBlendPath(path));
        for (int alpha = 0; alpha <= 255; ++alpha) {
            QImage dst = dst0.copy();
            // Each of the 256 alphas starts from a fresh copy of dst0, so blends never stack.
            gdi::alphaBlend(dst, 0, 0, 256, 256, src, 0, 0, alpha);
            int wrong = 0;
            for (int y = 0; y < 256; ++y) {
                const QRgb* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
                const QRgb* d0 = reinterpret_cast<const QRgb*>(dst0.constScanLine(y));
                const QRgb* d = reinterpret_cast<const QRgb*>(dst.constScanLine(y));
                for (int x = 0; x < 256; ++x)
                    wrong += d[x] != qRgb(mix(qRed(s[x]), qRed(d0[x]), alpha), mix(qGreen(s[x]), qGreen(d0[x]), alpha),
                                          mix(qBlue(s[x]), qBlue(d0[x]), alpha));
            }
            // Counting wrong pixels rather than asserting each one keeps a failing path to one
            // message per alpha.
            EXPECT_EQ(wrong, 0) << "path " << static_cast<int>(path) << " alpha " << alpha;
        }
    }
}

TEST(GdiTest, EveryBlendPathMatchesTheRuleAtOddSizesOffsetsAndEdges) {
    PathGuard guard;
    const struct Case {
        int dstW, dstH, srcW, srcH, dx, dy, w, h, sx, sy;
        QImage::Format srcFormat;
    } cases[] = {
        {1, 1, 1, 1, 0, 0, 1, 1, 0, 0, QImage::Format_RGB32},            // a single pixel
        {3, 2, 3, 2, 0, 0, 3, 2, 0, 0, QImage::Format_RGB32},            // narrower than any vector
        {7, 3, 7, 3, 0, 0, 7, 3, 0, 0, QImage::Format_RGB32},            // four and three left over
        {37, 5, 40, 6, 1, 0, 33, 5, 2, 1, QImage::Format_RGB32},         // odd width, offsets on both sides
        {41, 9, 41, 9, 3, 2, 35, 6, 0, 0, QImage::Format_RGB32},         // destination offset only
        {23, 7, 64, 9, -5, -2, 30, 20, 0, 0, QImage::Format_RGB32},      // clipped at the top left
        {23, 7, 19, 5, 10, 3, 100, 100, 4, 1, QImage::Format_RGB32},     // clipped by both images' far edges
        {17, 4, 17, 4, 0, 0, 17, 4, -3, -1, QImage::Format_RGB32},       // source starts outside
        {17, 4, 17, 4, 20, 0, 5, 4, 0, 0, QImage::Format_RGB32},         // nothing overlaps
        {33, 3, 33, 3, 0, 0, 33, 3, 0, 0, QImage::Format_ARGB32},        // source alpha bytes ignored
        {65, 2, 70, 2, 0, 0, 65, 2, 5, 0, QImage::Format_ARGB32},        // odd width, shifted source
    };
    // The fixed seed makes the random pixels the same on every run.
    std::mt19937 rng(2026);
    for (gdi::BlendPath path : pathsOfThisCpu()) {
        ASSERT_TRUE(gdi::setBlendPath(path));
        for (const Case& c : cases) {
            QImage src(c.srcW, c.srcH, c.srcFormat), dst0(c.dstW, c.dstH, QImage::Format_RGB32);
            for (int y = 0; y < c.srcH; ++y)
                for (int x = 0; x < c.srcW; ++x)
                    src.setPixel(x, y, rng());
            for (int y = 0; y < c.dstH; ++y)
                for (int x = 0; x < c.dstW; ++x)
                    dst0.setPixel(x, y, rng() | 0xff000000u);
            for (int alpha = 0; alpha <= 255; ++alpha) {
                QImage dst = dst0.copy();
                gdi::alphaBlend(dst, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, alpha);
                // Comparing whole images also checks that pixels outside the clipped rectangle
                // stay unchanged; &c - cases gives the case's index for the message.
                ASSERT_EQ(dst, referenceBlend(dst0, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, alpha))
                    << "path " << static_cast<int>(path) << " alpha " << alpha << " case " << (&c - cases);
            }
        }
    }
}

TEST(GdiTest, BlendOntoEqualsBlendOverACopyOfTheBaseAndLeavesTheBase) {
    PathGuard guard;
    std::mt19937 rng(27);
    // Widths around the vector sizes; a source larger than the surface is cut to it.
    const struct { int w, h, srcW, srcH; } cases[] = {{1, 1, 1, 1}, {7, 3, 7, 3}, {37, 5, 40, 9}, {800, 4, 800, 4}};
    for (gdi::BlendPath path : pathsOfThisCpu()) {
        ASSERT_TRUE(gdi::setBlendPath(path));
        for (const auto& c : cases) {
            QImage base(c.w, c.h, QImage::Format_RGB32), src(c.srcW, c.srcH, QImage::Format_RGB32);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    base.setPixel(x, y, rng() | 0xff000000u);
            for (int y = 0; y < c.srcH; ++y)
                for (int x = 0; x < c.srcW; ++x)
                    src.setPixel(x, y, rng() | 0xff000000u);
            const QImage baseBefore = base.copy();
            QImage surface = base;   // shares the base's pixels, as a cleared picture box does
            const uchar* storage = nullptr;
            for (int alpha : {0, 1, 12, 128, 254, 255}) {
                // alphaBlendOnto writes base blended with src into surface. The expected image
                // blends src over a copy of base from (0, 0), clipped to base, so for the 40 by 9
                // source only the 37 by 5 overlap counts.
                ASSERT_TRUE(gdi::alphaBlendOnto(surface, base, src, alpha));
                QImage expected = base.copy();
                gdi::alphaBlend(expected, 0, 0, c.srcW, c.srcH, src, 0, 0, alpha);
                ASSERT_EQ(surface, expected) << "path " << static_cast<int>(path) << " alpha " << alpha;
                // Storage of its own once, then every step writes into the same pixels.
                if (!storage)
                    storage = surface.constBits();
                EXPECT_EQ(surface.constBits(), storage) << "a fresh surface at alpha " << alpha;
            }
            // surface began by sharing base's pixels, so this checks that writing to surface did
            // not reach base.
            EXPECT_EQ(base, baseBefore) << "the base was written";
        }
    }
    // A source that does not cover, or a base of another size, draws nothing.
    QImage surface = canvas(10, 8), small = canvas(9, 8, R);
    // A 9-wide source does not cover a 10-wide surface, and a 10 by 7 base does not match the 10
    // by 8 surface; both calls return false.
    EXPECT_FALSE(gdi::alphaBlendOnto(surface, canvas(10, 8), small, 128));
    EXPECT_FALSE(gdi::alphaBlendOnto(surface, canvas(10, 7), canvas(10, 8, R), 128));
    // All 80 pixels stay white, so the failing calls drew nothing.
    EXPECT_EQ(count(surface, W), 80);
}

TEST(GdiTest, BlitsClipAgainstBothImages) {
    QImage src = canvas(4, 4, R);
    src.setPixel(0, 0, K);
    QImage dst = canvas();
    // The 4 by 4 copy lands on x and y from -1 to 2. Its first row and column fall off, leaving 3
    // by 3 = 9 red pixels and no black corner.
    gdi::bitBlt(dst, -1, -1, 4, 4, src, 0, 0);   // the top-left pixel of the source falls outside
    EXPECT_EQ(count(dst, R), 9);
    EXPECT_EQ(count(dst, K), 0);
    QImage dst2 = canvas();
    // From source (3, 3) only one pixel remains, and it lands on (8, 6), inside the picture.
    gdi::bitBlt(dst2, 8, 6, 100, 100, src, 3, 3);   // source runs out first
    EXPECT_EQ(count(dst2, R), 1);
    QImage dst3 = canvas();
    // Source x from -10 to -6 lies wholly to the left of the source.
    gdi::bitBlt(dst3, 0, 0, 5, 5, src, -10, 0);     // nothing overlaps
    EXPECT_EQ(count(dst3, R), 0);
}

TEST(GdiTest, StretchAndPaintPictureUseNearestPixels) {
    QImage src = canvas(2, 1, R);
    src.setPixel(1, 0, K);
    QImage dst = canvas(8, 2);
    // Each of the two source pixels covers 4 by 2 destination pixels: x 0 to 3 red and 4 to 7
    // black.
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
    // toRaster turns an alpha-0 pixel white whatever its colour bytes, and keeps an opaque pixel
    // as it is.
    const QImage r = gdi::toRaster(a);
    EXPECT_EQ(r.pixel(0, 0), W);
    EXPECT_EQ(r.pixel(1, 0), K);
}

} // namespace
