/*
 * Tests how a photo is placed and drawn for export frames: widePlacement maps a picture's size to
 * a rectangle on the 1920 x 1080 canvas, loadFor decodes a file already scaled for a placement and
 * reports its original size, draw paints it into the rectangle, and drawTemplateFrame lays a
 * picture with white outlines over a template. Test pictures come from probes::quadrants, four
 * colours split at a quarter of the width and a third of the height, so the split point shows
 * where a picture landed.
 */
#include "album/export/FramePictures.h"

#include "tests/album/PictureProbes.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace probes;



class FramePicturesTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // A failed save marks the test failed but still returns the path.
    QString save(const QImage& img, const char* name) {
        const QString p = tmp.path() + "/" + name;
        EXPECT_TRUE(img.save(p));
        return p;
    }
};

TEST_F(FramePicturesTest, WidePlacementCoversTheCanvasOrFillsTheWidthInTheBand) {
    struct Case { const char* what; int w, h; double x, y, dw, dh; };
    // A ratio within 16:9 x 0.95 to x 1.05 (about 1.689 to 1.867) fills the width from the
    // top-left corner, e.g. 760 x 450 gets 1920 x 1136.8 at (0, 0); outside that band the picture
    // covers the canvas, centred, e.g. 4:3 gets 1920 x 1440 at y = -(1440 - 1080) / 2 = -180.
    const Case cases[] = {
        {"4:3", 400, 300, 0, -180, 1920, 1440},
        {"21:9 centred, both sides cut", 840, 360, -300, 0, 2520, 1080},
        {"3:4 portrait", 300, 400, 0, -740, 1920, 2560},
        {"1.70 in the band, from the corner", 170, 100, 0, 0, 1920, 1920 / 1.7},
        {"lower band end 16/9 x 0.95", 760, 450, 0, 0, 1920, 1920 * 450.0 / 760},
        {"upper band end 16/9 x 1.05", 840, 450, 0, 0, 1920, 1920 * 450.0 / 840},
        {"just below the band", 759, 450, 0, -(1920 * 450.0 / 759 - 1080) / 2, 1920, 1920 * 450.0 / 759},
        {"just above the band", 841, 450, -(1080 * 841.0 / 450 - 1920) / 2, 0, 1080 * 841.0 / 450, 1080},
        {"a large 4:3 photograph, scaled down", 4000, 3000, 0, -180, 1920, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF r = framepics::widePlacement(c.w, c.h);
        EXPECT_NEAR(r.x(), c.x, 1e-6);
        EXPECT_NEAR(r.y(), c.y, 1e-6);
        EXPECT_NEAR(r.width(), c.dw, 1e-6);
        EXPECT_NEAR(r.height(), c.dh, 1e-6);

        // The pixels: the quadrant split lies where the placement puts it, on a black canvas.
        QSize original;
        const QImage picture = framepics::loadFor(save(quadrants(c.w, c.h), "q.png"), framepics::widePlacement, &original);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(original, QSize(c.w, c.h));
        QImage canvas(framepics::WideWidth, framepics::WideHeight, QImage::Format_RGB32);
        canvas.fill(Black);
        framepics::draw(canvas, picture, r);
        // Canvas place of the split at column w / 4 and row h / 3; for 4:3 that is 1920 * 100 /
        // 400 = 480 and -180 + 1440 * 100 / 300 = 300.
        const int sx = static_cast<int>(std::lround(c.x + c.dw * (c.w / 4) / c.w));
        const int sy = static_cast<int>(std::lround(c.y + c.dh * (c.h / 3) / c.h));
        ASSERT_GT(sy, 4);
        EXPECT_TRUE(near(canvas.pixel(sx - 4, sy - 4), TopLeft)) << sx << "," << sy;
        EXPECT_TRUE(near(canvas.pixel(sx + 4, sy - 4), TopRight));
        EXPECT_TRUE(near(canvas.pixel(sx - 4, sy + 4), BottomLeft));
        EXPECT_TRUE(near(canvas.pixel(sx + 4, sy + 4), BottomRight));
        // The canvas's last column, at the last row or two rows above the picture's bottom edge if
        // that is higher, shows the bottom-right quadrant.
        EXPECT_TRUE(near(canvas.pixel(1919, std::min(1079.0, c.y + c.dh - 2)), BottomRight));
        if (c.y + c.dh < 1079) {
            EXPECT_EQ(canvas.pixel(10, 1079), Black) << "below a short picture the canvas stays black";
        }
    }
}

TEST_F(FramePicturesTest, TemplateFramePixels) {
    QImage templ(1024, 768, QImage::Format_RGB32);
    templ.fill(qRgb(200, 100, 150));
    // The picture fills (80, 60) to (720, 540), 640 x 480, so its split falls at 80 + 160, 60 +
    // 160.
    const QImage item = quadrants(800, 600);
    QImage canvas(800, 600, QImage::Format_RGB32);
    canvas.fill(Black);
    framepics::drawTemplateFrame(canvas, templ, item);
    const QRgb white = qRgb(255, 255, 255);
    // Outlines from (79, 59)-(721, 541) inwards to (82, 62)-(718, 538), both corners drawn.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(canvas.pixel(79 + k, 300), white) << k;
        EXPECT_EQ(canvas.pixel(721 - k, 300), white) << k;
        EXPECT_EQ(canvas.pixel(400, 59 + k), white) << k;
        EXPECT_EQ(canvas.pixel(400, 541 - k), white) << k;
        EXPECT_EQ(canvas.pixel(721 - k, 541 - k), white) << k;
    }
    // Nested squares round the top-left corner, out to (74, 54)-(86, 66); outline only.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(canvas.pixel(74 + k, 54 + k), white) << k;
        EXPECT_EQ(canvas.pixel(86 - k, 54 + k), white) << k;
        EXPECT_EQ(canvas.pixel(74 + k, 66 - k), white) << k;
    }
    EXPECT_EQ(canvas.pixel(73, 53), qRgb(200, 100, 150)) << "template outside the squares";
    EXPECT_EQ(canvas.pixel(722, 542), qRgb(200, 100, 150));
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(200, 100, 150));
    EXPECT_EQ(canvas.pixel(799, 599), qRgb(200, 100, 150));
    // The picture's region, its quadrant split at (80 + 160, 60 + 160).
    EXPECT_EQ(canvas.pixel(87, 67), TopLeft) << "just past the squares the picture shows";
    EXPECT_EQ(canvas.pixel(236, 216), TopLeft);
    EXPECT_EQ(canvas.pixel(244, 216), TopRight);
    EXPECT_EQ(canvas.pixel(236, 224), BottomLeft);
    EXPECT_EQ(canvas.pixel(717, 537), BottomRight);
}

TEST_F(FramePicturesTest, LargePicturesAreDecodedSmallAndUnreadableOnesAreNull) {
    QSize original;
    // The original size is still reported as 4000 x 3000, while the decoded image is scaled to the
    // placed width of 1920, one pixel less allowed for rounding.
    const QImage big = framepics::loadFor(save(quadrants(4000, 3000), "big.jpg"), framepics::widePlacement, &original);
    EXPECT_EQ(original, QSize(4000, 3000));
    EXPECT_LE(big.width(), 1920);
    EXPECT_GE(big.width(), 1919);
    // templatePlacement does not enlarge an 80 x 60 picture when it is loaded.
    const QImage small = framepics::loadFor(save(quadrants(80, 60), "small.png"), framepics::templatePlacement);
    EXPECT_EQ(small.size(), QSize(80, 60)) << "small pictures are stretched when drawn";
    QFile bad(tmp.path() + "/bad.jpg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    // Unreadable content and a missing file both give a null image.
    EXPECT_TRUE(framepics::loadFor(bad.fileName(), framepics::widePlacement).isNull());
    EXPECT_TRUE(framepics::loadFor(tmp.path() + "/none.jpg", framepics::widePlacement).isNull());
}

} // namespace
