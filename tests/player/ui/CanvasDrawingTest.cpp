/*
 * Draws on window-less canvases and reads the result back with snapshot(), checking the drawing
 * rules exactly. Lines leave out their end point, a rectangle's border takes the fore colour and
 * its inside the back colour, and a clip lasts until it is removed. Bitmaps are scaled
 * nearest-neighbour, and text cells are placed by their top-left corner. Each test clears a
 * canvas, sets colours and sometimes a clip, draws, and then compares pixels to expected sets
 * through painted() and rowExtent(). The widget test checks that CWidget offsets and clips drawing
 * into the canvas it shares with its parent.
 */
#include "KitHelpers.h"

#include "player/ui/CWidget.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tests treat a black pixel as reading 0 from pixelAt, so anything non-zero counts as drawn.
const CColor kBlack(0, 0, 0);
const CColor kRed(255, 0, 0);
const CColor kBlue(0, 0, 255);
const CColor kWhite(255, 255, 255);

using Points = std::set<std::pair<int, int>>;

// Every pixel that is not black.
Points painted(const QImage& img)
{
    // A set makes the comparison exact: every expected pixel must be drawn, no other pixel may be,
    // and drawing order does not matter.
    Points p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pixelAt(img, x, y) != 0)
                p.insert({x, y});
    return p;
}

// A line's end points and the exact set of pixels it must leave.
struct LineCase {
    int x1, y1, x2, y2;
    Points want;
};

TEST(CanvasDrawing, LinesLeaveOutTheirEndPoint)
{
    // For the shallow line (0,0)->(4,2), y steps at x 2, and the end (4,2) is missing. The line
    // from -3 to 3 would cover x -3..2 without its end, and only 0..2 lie on the buffer.
    const LineCase cases[] = {
        {1, 1, 6, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {6, 2, 1, 2, {{6, 2}, {5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {3, 0, 3, 4, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
        {0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {4, 0, 0, 4, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {5, 5, 5, 5, {}},
        {-3, 2, 3, 2, {{0, 2}, {1, 2}, {2, 2}}},   // the part off the buffer is dropped
    };
    for (const LineCase& c : cases) {
        // Each case uses a fresh canvas, so no pixel from an earlier case is counted.
        CCanvas canvas(nullptr);
        clearCanvas(canvas, 10, 10, kBlack);
        canvas.setForeColor(kRed);
        canvas.drawLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(painted(canvas.snapshot()), c.want)
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    }
}

TEST(CanvasDrawing, RectanglesCoverTheirWidthAndHeight)
{
    CCanvas canvas(nullptr);
    clearCanvas(canvas, 12, 12, kBlack);
    canvas.setForeColor(kRed);
    canvas.setBackColor(kBlue);
    // CRect is x, y, width, height, so a width of 5 starting at 2 covers columns 2..6.
    canvas.drawRect(CRect{2, 3, 5, 4});   // x 2..6, y 3..6
    const QImage img = canvas.snapshot();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            uint32_t want = 0;
            // The one-pixel border is in the fore colour (red), and everything inside it is in the
            // back colour (blue).
            if (x >= 2 && x <= 6 && y >= 3 && y <= 6)
                want = (x == 2 || x == 6 || y == 3 || y == 6) ? kRed.value() : kBlue.value();
            ASSERT_EQ(pixelAt(img, x, y), want) << x << "," << y;
        }
    }
    // Empty and mirrored rectangles.
    clearCanvas(canvas, 12, 12, kBlack);
    canvas.setForeColor(kRed);
    canvas.drawRect(CRect{1, 1, 0, 5});
    EXPECT_TRUE(painted(canvas.snapshot()).empty());
    // The negative size is normalised: 5 + (-2) = 3 gives columns and rows 3..4. A 2x2 rectangle
    // is all border.
    canvas.drawRect(CRect{5, 5, -2, -2});   // as (3, 3, 2, 2)
    EXPECT_EQ(painted(canvas.snapshot()), (Points{{3, 3}, {4, 3}, {3, 4}, {4, 4}}));
}

TEST(CanvasDrawing, ClipLimitsEveryDrawingUntilRemoved)
{
    CCanvas canvas(nullptr);
    clearCanvas(canvas, 20, 20, kBlack);
    canvas.setForeColor(kRed);
    canvas.setBackColor(kRed);
    // The clip covers x 5..8 and y 6..8, which is 12 pixels. The full-canvas rectangle, the image
    // and the line at y 15 together must paint exactly those.
    canvas.setClipRect(CRect{5, 6, 4, 3});
    canvas.drawRect(CRect{0, 0, 20, 20});
    canvas.drawLine(0, 15, 19, 15);
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(kRed.rgb32());
    canvas.drawImage(CRect{0, 0, 30, 30}, picture);
    Points want;
    for (int y = 6; y < 9; ++y)
        for (int x = 5; x < 9; ++x)
            want.insert({x, y});
    EXPECT_EQ(painted(canvas.snapshot()), want);

    canvas.setClipRect(CRect{-1, 0, 0, 0});   // x = -1: no clipping
    // With the clip gone, the same line now reaches column 0.
    canvas.drawLine(0, 15, 19, 15);
    EXPECT_EQ(pixelAt(canvas.snapshot(), 0, 15), kRed.value());
    canvas.setClipRect(CRect{3, 3, 0, 10});   // an empty clip hides everything
    canvas.drawRect(CRect{0, 0, 20, 20});
    EXPECT_EQ(pixelAt(canvas.snapshot(), 3, 3), 0u);
}

TEST(CanvasDrawing, BitmapsCopyOrStretchNearestNeighbour)
{
    QImage four(2, 2, QImage::Format_RGB32);
    four.setPixel(0, 0, 0xFF110000);
    four.setPixel(1, 0, 0xFF002200);
    four.setPixel(0, 1, 0xFF000033);
    four.setPixel(1, 1, 0xFF444444);
    // getSize reports the source image's 2x2.
    CBitmap* bitmap = CBitmap::create(four);
    int w, h;
    bitmap->getSize(w, h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);

    CCanvas canvas(nullptr);
    clearCanvas(canvas, 10, 10, kBlack);
    canvas.drawBitmap(CRect{1, 1, 2, 2}, bitmap);   // plain copy
    // Each target pixel takes source ((x-4)/2, (y-4)/3). For example, (7,9) maps to source (1,1).
    canvas.drawBitmap(CRect{4, 4, 4, 6}, bitmap);   // stretched 2x in x, 3x in y
    const QImage img = canvas.snapshot();
    EXPECT_EQ(img.pixel(1, 1), 0xFF110000u);
    EXPECT_EQ(img.pixel(2, 2), 0xFF444444u);
    // (3,3) lies just past the 2x2 copy at 1..2, so it stays black.
    EXPECT_EQ(img.pixel(3, 3), 0xFF000000u);
    for (int y = 4; y < 10; ++y) {
        for (int x = 4; x < 8; ++x) {
            const QRgb want = four.pixel((x - 4) / 2, (y - 4) / 3);
            ASSERT_EQ(img.pixel(x, y), want) << x << "," << y;
        }
    }
    // Column 8 is right of the stretched columns 4..7.
    EXPECT_EQ(img.pixel(8, 4), 0xFF000000u);

    // Shrinking picks every other source pixel.
    QImage stripes(4, 1, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x)
        stripes.setPixel(x, 0, x % 2 ? 0xFFFFFFFF : 0xFF0000FF);
    CBitmap* thin = CBitmap::create(stripes);
    clearCanvas(canvas, 10, 10, kBlack);
    // Shrinking 4 to 2 takes source columns 0 and 2, both blue, so neither white column appears.
    canvas.drawBitmap(CRect{0, 0, 2, 1}, thin);
    EXPECT_EQ(canvas.snapshot().pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(canvas.snapshot().pixel(1, 0), 0xFF0000FFu);
    canvas.drawBitmap(CRect{0, 5, 0, 3}, thin);   // nothing for an empty target
    canvas.drawBitmap(CRect{0, 5, 3, 3}, nullptr);
    // Only the two shrunk pixels are drawn: an empty target or a null bitmap adds nothing.
    EXPECT_EQ(painted(canvas.snapshot()).size(), 2u);
    CBitmap::destroy(thin);
    CBitmap::destroy(bitmap);
    CBitmap::destroy(nullptr);
}

// The columns of one row that differ from black.
std::pair<int, int> rowExtent(const QImage& img, int y)
{
    // Both stay -1 for an all-black row, which callers use to recognise an empty row.
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x) {
        if (pixelAt(img, x, y) != 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

TEST(CanvasText, PlacedByTheTopLeftOfItsCellOnAnOpaqueBackground)
{
    CCanvas canvas(nullptr);
    clearCanvas(canvas, 200, 60, kBlack);
    canvas.setFont(1, 20);
    int lh = 0;
    canvas.getLineHeight(lh);
    // The line height equals the requested 20.
    EXPECT_EQ(lh, 20);
    canvas.setForeColor(kWhite);
    canvas.setBackColor(kBlue);
    canvas.drawText(10, 5, "00:01:05:00", false);
    QImage img = canvas.snapshot();
    // The cell is filled from its top-left corner down lh rows.
    EXPECT_EQ(pixelAt(img, 10, 5), kBlue.value());
    EXPECT_EQ(pixelAt(img, 10, 4), 0u);
    EXPECT_EQ(pixelAt(img, 9, 5), 0u);
    // The cell is lh rows tall, so row 5 + lh - 1 is the last blue row and row 5 + lh is black.
    EXPECT_EQ(pixelAt(img, 10, 5 + lh - 1), kBlue.value());
    EXPECT_EQ(pixelAt(img, 10, 5 + lh), 0u);
    const auto [first, last] = rowExtent(img, 5);
    EXPECT_EQ(first, 10);
    const int width = last - first + 1;
    EXPECT_GT(width, 40);
    int glyphPixels = 0;
    // Pixels inside the cell that are not blue are glyph pixels in the fore colour. More than 30
    // shows the text itself was drawn, not just its background.
    for (int y = 5; y < 5 + lh; ++y)
        for (int x = first; x <= last; ++x)
            glyphPixels += pixelAt(img, x, y) != kBlue.value();
    EXPECT_GT(glyphPixels, 30);

    // Right-aligned, x is the right edge; the same text gives the same pixels.
    canvas.drawText(190, 30, "00:01:05:00", true);
    img = canvas.snapshot();
    const auto [rfirst, rlast] = rowExtent(img, 30);
    EXPECT_EQ(rlast, 189);
    EXPECT_EQ(rlast - rfirst + 1, width);
    EXPECT_EQ(img.copy(first, 5, width, lh), img.copy(rfirst, 30, width, lh));
}

TEST(CanvasText, LineHeightsOfTheFonts)
{
    CCanvas canvas(nullptr);
    canvas.setClientSize(10, 10);
    // A want of -1 means only the 13-pixel minimum is checked.
    struct Row { int on, height, want; };
    // The face has no cell below 13 pixels; positive heights are cell heights.
    for (const Row& r : {Row{1, 9, 13}, Row{1, 13, 13}, Row{1, 20, 20}, Row{1, 0, 13},
                         Row{0, 40, -1}, Row{1, -12, -1}}) {
        canvas.setFont(r.on, r.height);
        int lh = 0;
        canvas.getLineHeight(lh);
        if (r.want > 0)
            EXPECT_EQ(lh, r.want) << r.on << "," << r.height;
        else
            EXPECT_GE(lh, 13) << r.on << "," << r.height;
    }
}

TEST(CanvasText, WrappedTextEndsWithAnEllipsisAtTheAllowedBottom)
{
    const char* kText = "one two three four five six seven eight nine ten eleven twelve";
    // bottom goes in as the lowest allowed y and comes back as the bottom that drawWrappedText
    // reports.
    auto draw = [&](int allowed, int& bottom, QImage& out) {
        CCanvas canvas(nullptr);
        clearCanvas(canvas, 120, 200, kBlack);
        canvas.setFont(1, 13);
        canvas.setForeColor(kWhite);
        canvas.setBackColor(kBlue);
        // The text is a writable copy, so a change to the caller's buffer would show up in the
        // comparison below.
        std::string text = kText;   // the caller's text must stay as it was
        bottom = allowed;
        canvas.drawWrappedText(10, 20, 90, bottom, text.data());
        EXPECT_EQ(text, kText);
        out = canvas.snapshot();
    };
    const int lh = 13;
    int bottom;
    QImage full, cut;
    draw(1000, bottom, full);
    // With lh 13, the reported bottom is 20 + lines × 13, so the remainder must be 0.
    const int lines = (bottom - 20) / lh;
    EXPECT_EQ((bottom - 20) % lh, 0);
    EXPECT_GE(lines, 4);
    // Every drawn pixel stays within x 10..89 (10 + 90 - 1) and y 20..bottom - 1.
    for (int y = 0; y < 200; ++y) {
        const auto [first, last] = rowExtent(full, y);
        if (first < 0)
            continue;
        EXPECT_GE(first, 10);
        EXPECT_LE(last, 89);
        EXPECT_GE(y, 20);
        EXPECT_LT(y, bottom);
    }

    // allowed is 20 + 26 + 5 = 51. Two lines end at 46, and a third would need 59. The reported
    // bottom is then the allowed value, not 46.
    const int allowed = 20 + 2 * lh + 5;   // two whole lines fit
    draw(allowed, bottom, cut);
    EXPECT_EQ(bottom, allowed);
    EXPECT_EQ(cut.copy(0, 0, 120, 20 + lh), full.copy(0, 0, 120, 20 + lh));   // first line as is
    EXPECT_NE(cut.copy(0, 20 + lh, 120, lh), full.copy(0, 20 + lh, 120, lh));  // second one ends "..."
    for (int y = 20 + 2 * lh; y < 200; ++y)
        ASSERT_EQ(rowExtent(cut, y).first, -1) << y;

    // The cut line is the line with an ellipsis, as a single line draws it.
    CCanvas one(nullptr);
    clearCanvas(one, 200, 40, kBlack);
    one.setFont(1, 13);
    one.setForeColor(kWhite);
    one.setBackColor(kBlue);
    // b is 20 + 13 + 2 = 35, room for one line. The explicit newline is then cut the same way,
    // giving the same pixels as drawText of "first line...".
    int b = 20 + lh + 2;
    one.drawWrappedText(0, 20, 200, b, "first line\nsecond line");
    EXPECT_EQ(b, 20 + lh + 2);
    CCanvas ref(nullptr);
    clearCanvas(ref, 200, 40, kBlack);
    ref.setFont(1, 13);
    ref.setForeColor(kWhite);
    ref.setBackColor(kBlue);
    ref.drawText(0, 20, "first line...", false);
    EXPECT_EQ(one.snapshot(), ref.snapshot());

    // Nothing to draw uses nothing.
    b = 100;
    // Empty text reports its top, 20, as the bottom.
    one.drawWrappedText(0, 20, 200, b, "");
    EXPECT_EQ(b, 20);
}

TEST(WidgetDrawing, RelativeToTheWidgetAndClippedToIt)
{
    CCanvas canvas(nullptr);
    clearCanvas(canvas, 40, 40, kBlack);
    // Both widgets draw on the same canvas. panel's position adds to bar's: (4+6, 6+4) = (10,10).
    CWidget bar(&canvas);
    CWidget panel(&canvas);
    bar.addChild(&panel);
    bar.move(4, 6);
    panel.move(6, 4);   // absolute 10, 10
    panel.setSize(8, 5);
    panel.setForeColor(kRed);
    panel.setBackColor(kBlue);
    // The oversized rectangle is clipped to panel's 8x5 at 10..17 and 10..14. Its border at -5
    // falls outside the panel, so only blue fill shows.
    panel.drawRect(CRect{-5, -5, 100, 100});
    Points want;
    for (int y = 10; y < 15; ++y)
        for (int x = 10; x < 18; ++x)
            want.insert({x, y});
    const QImage img = canvas.snapshot();
    EXPECT_EQ(painted(img), want);
    EXPECT_EQ(pixelAt(img, 10, 10), kBlue.value());   // the outline lies outside the widget

    // Panel x 0..2 (the end at 3 is excluded) maps to absolute 10..12 in red, and 13 stays blue.
    panel.drawLine(0, 0, 3, 0);
    EXPECT_EQ(pixelAt(canvas.snapshot(), 10, 10), kRed.value());
    EXPECT_EQ(pixelAt(canvas.snapshot(), 12, 10), kRed.value());
    EXPECT_EQ(pixelAt(canvas.snapshot(), 13, 10), kBlue.value());

    // The widget's clip and colours stay in the canvas afterwards.
    canvas.drawRect(CRect{0, 0, 40, 40});
    EXPECT_EQ(painted(canvas.snapshot()), want);
    EXPECT_EQ(pixelAt(canvas.snapshot(), 11, 11), kBlue.value());

    // Wrapped text keeps to the widget's coordinates for its bottom.
    int bottom = 3;
    // The limit of 3 is in panel coordinates, and so is the returned bottom, not an absolute value
    // such as 13.
    panel.drawWrappedText(0, 0, 8, bottom, "a b c d");
    EXPECT_EQ(bottom, 3);
}

} // namespace
