/*
 * Tests the title designer (片头设计) that the export window Form5 opens. The fixture writes thirteen
 * shipped backgrounds, mid/opion0 to opion12, each in its own colour, and one picture in album
 * folder 1. exportWindow starts the main form once and gives it a marked background. open() puts
 * the frame text into Form5.Text1, then builds the designer and calls Load. The tests call the
 * designer's handlers directly, with picker presses in twips, and read back the preview, the
 * marker gg, the lists and the files written under jpg-s.
 */
#include "tests/album/AlbumFixture.h"
#include "tests/album/PictureProbes.h"

#include "album/export/Form5.h"
#include "album/export/片头设计.h"
#include "platform/forms/Picture.h"

#include <QFontDatabase>
#include <QRect>

namespace {

using probes::near;
// A colour no shipped background has, so a pixel equal to it can only come from the main window's
// picture.
const QRgb kMain = qRgb(40, 90, 160);   // the main window's background picture

// The colour of mid/opion<n>.jpg: n = 0 gives (20, 200, 60) and n = 12 gives (104, 140, 96), so
// each n from 0 to 12 has its own in-range colour and a previewed pixel tells which background is
// shown.
QRgb shipped(int n) { return qRgb(20 + 7 * n, 200 - 5 * n, 60 + 3 * n); }


// The bounding box of the pixels of exactly one colour.
QRect pixelsOf(const QImage& img, QRgb colour) {
    // An empty QRect united with a one-pixel rect becomes that rect, so the box grows from the
    // first match; an image without the colour gives an empty rect, which the callers check with
    // isEmpty.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Reads the 16-bit little-endian bit count at bytes 28 and 29 of a BMP header; a file that cannot
// be opened or is shorter than 30 bytes gives 0.
int bitsPerPixel(const QString& bmp) {
    QFile f(bmp);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(30);
    return head.size() < 30 ? 0 : static_cast<unsigned char>(head[28]) | static_cast<unsigned char>(head[29]) << 8;
}

class TitleDesignerTest : public AlbumFixture {
protected:
    // Each open() replaces it, so the designer from the previous open() is destroyed first.
    std::unique_ptr<片头设计> designer;

    void SetUp() override {
        AlbumFixture::SetUp();
        // Writes thirteen 800 x 600 backgrounds, opion0 to opion12, which the picker cells and the
        // number list show.
        for (int n = 0; n <= 12; ++n)
            writePicture(QString("mid/opion%1.jpg").arg(n), 800, 600, shipped(n));
        writePicture("JPG/1/a.png", 8, 8, qRgb(0, 0, 0));
    }

    // Only the first call starts the main form. The 900 x 500 background is wider and lower than
    // 800 x 600: the red pixel at x = 799 is the last column kept in the 800-wide copy, and the
    // green one at x = 800 is the first column cut off.
    Form5& exportWindow() {
        if (!form) {
            start();
            form->Check1.setValue(0);
            QImage bg(900, 500, QImage::Format_RGB32);
            bg.fill(kMain);
            bg.setPixel(799, 0, qRgb(255, 0, 0));
            bg.setPixel(800, 0, qRgb(0, 255, 0));
            form->setPicture(bg);
        }
        return form->form5();
    }

    // Text1 is set before the designer is built, because the title text is taken from it; Load is
    // then called to fill the controls.
    片头设计& open(const QString& textFrame = QStringLiteral("1 宝宝")) {
        Form5& f5 = exportWindow();
        f5.Text1.setText(textFrame);
        designer = std::make_unique<片头设计>(*form, f5);
        designer->Load();
        return *designer;
    }

    QImage previewed() const { return designer->Img.Picture(); }
    // The marker position in twips, the same units as the picker presses.
    QPoint marker() const { return {designer->gg.Left(), designer->gg.Top()}; }
};

TEST_F(TitleDesignerTest, TitleTextIsTheSecondBlankSeparatedPart) {
    // The title is the second part of the frame text split at blanks; text without a blank is kept
    // whole, and two leading blanks leave an empty second part.
    const struct { const char* frameText; const char* title; } cases[] = {
        {"1 宝宝", "宝宝"},              // two words: the second
        {"春 夏 秋", "夏"},              // three: the middle one
        {"宝宝成长", "宝宝成长"},        // no blank: whole
        {"  宝宝", ""},                  // two leading blanks: empty
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameText);
        片头设计& d = open(QString::fromUtf8(c.frameText));
        EXPECT_EQ(d.FT.Text(), QString::fromUtf8(c.title));
        EXPECT_EQ(d.FF.Caption(), QString::fromUtf8(c.title));
        d.FT.setText("新标题");   // typing changes the sample
        EXPECT_EQ(d.FF.Caption(), "新标题");
    }
}

TEST_F(TitleDesignerTest, LoadFillsTheListsAndWritesTheBackgroundCopy) {
    ASSERT_FALSE(QFileInfo::exists(path("jpg-s/av")));
    片头设计& d = open();
    EXPECT_EQ(d.Caption(), "片头设计");
    EXPECT_EQ(d.Frame1.Caption(), "片头设计");
    EXPECT_EQ(d.FC[1].Caption(), "确定");
    EXPECT_EQ(d.FC[2].Caption(), "取消");
    EXPECT_FALSE(d.Picture1.Visible());

    // Cb lists every font family in the database's order, while its text shows 标宋 whether or not
    // that family is in the list.
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    ASSERT_EQ(d.Cb.ListCount(), families.size());
    EXPECT_EQ(d.Cb.List(0), families[0]);
    EXPECT_EQ(d.Cb.Text(), "标宋");
    // Combo1 holds "1" to "33" but starts with the text "0".
    ASSERT_EQ(d.Combo1.ListCount(), 33);
    EXPECT_EQ(d.Combo1.List(0), "1");
    EXPECT_EQ(d.Combo1.List(32), "33");
    EXPECT_EQ(d.Combo1.Text(), "0");
    ASSERT_EQ(d.CA.ListCount(), 6);
    EXPECT_EQ(d.CA.Text(), "字号");
    ASSERT_EQ(d.FS.ListCount(), 11);
    EXPECT_EQ(d.FS.Text(), "字颜色");

    // bb.bmp: the background at its own size from the top-left of 800 x 600, cut at the right.
    const QString bb = path("jpg-s/av/bb.bmp");
    ASSERT_TRUE(QFileInfo::exists(bb));
    // The copy is always a 24-bit BMP of 800 x 600.
    EXPECT_EQ(bitsPerPixel(bb), 24);
    const QImage copy(bb);
    ASSERT_EQ(copy.size(), QSize(800, 600));
    EXPECT_EQ(copy.pixel(0, 0), kMain);
    EXPECT_EQ(copy.pixel(799, 0), qRgb(255, 0, 0));
    // Row 499 is the last row of the 500-high picture; row 500 is the empty canvas.
    EXPECT_EQ(copy.pixel(400, 499), kMain);
    EXPECT_NE(copy.pixel(400, 500), kMain);   // below the picture: the canvas
    EXPECT_EQ(previewed().pixel(0, 0), kMain);
    EXPECT_EQ(d.Image1.Picture().pixel(0, 0), kMain);
    EXPECT_EQ(d.Img.BorderStyle(), 0);
    // The marker's starting place, 10 twips right of where a press on cell 9 puts it.
    EXPECT_EQ(marker(), QPoint(5160, 5533));
}

TEST_F(TitleDesignerTest, ControlsLieInTheFrameExceptMarkerAndColourList) {
    片头设计& d = open();
    // Twips turn into pixels by dividing by 15: the frame at (240, 240) and the picker at (240,
    // 1320) inside it give 480, 1560 twips, or (32, 104) pixels.
    QWidget* win = d.window();
    // Inside the frame (240, 240): the picker at 240, 1320 is 480, 1560 twips in the window.
    EXPECT_EQ(d.Image2.widget()->mapTo(win, QPoint(0, 0)), QPoint(480 / 15, 1560 / 15));
    EXPECT_EQ(d.FC[1].widget()->mapTo(win, QPoint(0, 0)), QPoint(8280 / 15, 5280 / 15));
    // The marker and the colour list are children of the window itself, not of the frame.
    EXPECT_EQ(d.gg.widget()->parentWidget(), win);
    EXPECT_EQ(d.FS.widget()->parentWidget(), win);
    EXPECT_EQ(d.FS.widget()->mapTo(win, QPoint(0, 0)), QPoint(8640 / 15, 840 / 15));
    // The picker's picture exists only when res/title_image2.png is present.
    EXPECT_EQ(d.Image2.Picture().isNull(), !QFileInfo::exists(path("res/title_image2.png")));
}

TEST_F(TitleDesignerTest, SizeRuleTakesSixTenthsCutToWholePoints) {
    // Each nominal size gives 0.6 of itself cut to whole points: 18 gives 10.8, so 10; 72 gives
    // 43.2, so 43; at 96 pixels an inch 43 pt becomes round(57.33) = 57 pixels.
    const struct { const char* nominal; double points; } cases[] = {
        {"18", 10}, {"24", 14}, {"32", 19}, {"48", 28}, {"60", 36}, {"72", 43},
    };
    for (int i = 0; i < 6; ++i) {
        const auto& c = cases[i];
        片头设计& d = open();
        // Before any size is chosen the sample uses 14.25 pt, that is 14.25 * 96 / 72 = 19 pixels.
        EXPECT_EQ(d.FF.Font().pixelSize(), 19) << "14.25 pt until a size is chosen";
        ASSERT_EQ(d.CA.List(i), c.nominal);
        d.CA.setListIndex(i);
        EXPECT_EQ(d.FF.Font().pixelSize(), std::lround(c.points * 96 / 72)) << c.nominal;
        d.CA.setText("字号");   // no number: the size stays
        d.CA_Click();
        EXPECT_EQ(d.FF.Font().pixelSize(), std::lround(c.points * 96 / 72)) << c.nominal;
    }
}

TEST_F(TitleDesignerTest, ColourPresetsAndOtherTexts) {
    // The eleven colour names, in list order, with the colour each one gives.
    const struct { const char* name; QRgb colour; } presets[] = {
        {"白色", qRgb(255, 255, 255)}, {"黑色", qRgb(0, 0, 0)},       {"黄色", qRgb(255, 255, 11)},
        {"蓝色", qRgb(7, 86, 230)},    {"草绿", qRgb(125, 175, 0)},   {"深绿", qRgb(31, 120, 88)},
        {"紫色", qRgb(255, 4, 255)},   {"茶色", qRgb(125, 108, 115)}, {"高档", qRgb(62, 55, 204)},
        {"典雅", qRgb(222, 202, 222)}, {"大气", qRgb(88, 88, 155)},
    };
    片头设计& d = open();
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(d.FS.List(i), QString::fromUtf8(presets[i].name));
        d.FS.setListIndex(i);
        EXPECT_EQ(d.FF.ForeColor(), presets[i].colour) << presets[i].name;
    }
    // A name that is not in the list keeps the colour already set; here that is 大气, the last
    // preset from the loop.
    d.FS.setText("红色");
    d.FS_Click();
    EXPECT_EQ(d.FF.ForeColor(), qRgb(88, 88, 155));
}

TEST_F(TitleDesignerTest, PickerCellsMarkersAndDividingLines) {
    const QPoint none(-1, -1);
    // The picker is a 3 x 3 grid in twips, with lines at x = 2160 and 4320 and at y = 1388 and
    // 2776. Markers go to the column lefts 933, 3100 and 5150 and the row tops 2533, 4033 and
    // 5533. Cells 1 to 5 show opion<cell - 1>, cells 7 and 8 show opion5 and opion6, and cell 9
    // shows bb.bmp; cell 6 is tested below.
    const struct { int x, y; QPoint marker; int background; } cases[] = {
        // background: n = mid/opion<n>.jpg, -1 = unchanged, -2 = bb.bmp
        {100, 100, {933, 2533}, 0},
        {3000, 100, {3100, 2533}, 1},
        {6000, 100, {5150, 2533}, 2},
        {100, 2000, {933, 4033}, 3},
        {3000, 2000, {3100, 4033}, 4},
        {100, 4000, {933, 5533}, 5},
        {3000, 4000, {3100, 5533}, 6},
        {6000, 4000, {5150, 5533}, -2},
        {2160, 100, none, -1},
        {4320, 2000, none, -1},
        {100, 1388, none, -1},
        {3000, 2776, none, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        片头设计& d = open();
        // Cell 5 shows opion4, so a press on a line that changes nothing leaves opion4 in the
        // preview.
        d.Image2_MouseDown(1, 0, 3000, 2000);   // start from cell 5
        const QPoint before = marker();
        d.Img.setBorderStyle(0);
        d.Image2_MouseDown(1, 0, c.x, c.y);
        EXPECT_EQ(marker(), c.marker == none ? before : c.marker);
        EXPECT_EQ(d.Img.BorderStyle(), 1) << "every press, also on a line";
        const QRgb expected = c.background >= 0 ? shipped(c.background) : c.background == -1 ? shipped(4) : kMain;
        EXPECT_TRUE(near(previewed().pixel(400, 300), expected));
    }
    // None of these cells shows a message.
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(TitleDesignerTest, MoreCellAndNumberListNeedAShippedNumber) {
    // Cell 6 first shows the message, then the background whose number is in Combo1's text. Blanks
    // around the number are ignored, as " 7 " shows; a number outside 0 to 12, or text that is not
    // a number, keeps the background already shown, which is opion0 from cell 1.
    const struct { const char* text; int background; } cases[] = {
        {"0", 0}, {"12", 12}, {"33", -1 /* not installed here */}, {"34", -1}, {"-1", -1},
        {"abc", -1}, {"", -1}, {"../../x", -1}, {" 7 ", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        片头设计& d = open();
        d.Image2_MouseDown(1, 0, 100, 100);   // cell 1
        prompter.shown.clear();
        d.Combo1.setText(c.text);
        d.Image2_MouseDown(1, 0, 6000, 2000);   // cell 6: the message first
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, "选择数字,在右边预览");
        EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::OkOnly);
        EXPECT_EQ(prompter.shown[0].title, form->Caption());
        EXPECT_EQ(marker(), QPoint(5150, 4033));
        const QRgb expected = shipped(c.background >= 0 ? c.background : 0);
        EXPECT_TRUE(near(previewed().pixel(10, 10), expected));

        d.Image2_MouseDown(1, 0, 3000, 100);   // cell 2
        // Combo1_Click moves the marker back to cell 6 and shows the number's background; if the
        // number fails, cell 2's opion1 stays.
        d.Combo1_Click();
        EXPECT_EQ(marker(), QPoint(5150, 4033));
        EXPECT_TRUE(near(previewed().pixel(10, 10), c.background >= 0 ? shipped(c.background) : shipped(1)));
    }
}

// Clicking the current-template image shows the main background and puts the marker on cell 9, but
// it leaves the preview's border unchanged.
TEST_F(TitleDesignerTest, CurrentTemplateImageKeepsThePreviewBorder) {
    片头设计& d = open();
    d.Image2_MouseDown(1, 0, 100, 100);
    d.Img.setBorderStyle(0);
    d.Image1_Click();
    EXPECT_EQ(d.Img.BorderStyle(), 0);
    EXPECT_EQ(previewed().pixel(5, 5), kMain);
    EXPECT_EQ(marker(), QPoint(5150, 5533));
}

class TitleWriting : public TitleDesignerTest {
protected:
    // Two album pictures, so the export list holds the title and these two.
    void SetUp() override {
        TitleDesignerTest::SetUp();
        writePicture("jpg-s/1-01.bmp", 800, 600, qRgb(1, 2, 3));
        writePicture("jpg-s/1-02.bmp", 800, 600, qRgb(1, 2, 3));
    }
    QImage title() const { return QImage(path("jpg-s/piantou.bmp")); }
};

TEST_F(TitleWriting, OkPrintsTheTitleInTheChosenColourAndLeadsTheExportList) {
    // Text of up to 8 characters starts at 4466 twips, about 298 pixels; 9 characters start at
    // 2266 twips, about 151 pixels; the 8-pixel slack allows for the glyphs' side bearings.
    const struct { const char* text; int left; } cases[] = {
        {"宝宝", 298},          // up to 8 characters: x = 4466 twips
        {"宝宝成长纪念相册", 298},
        {"宝宝成长纪念相册集", 151},   // 9: x = 2266 twips
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Form5& f5 = exportWindow();
        // Album 1 is chosen first, so the export list holds its pictures before the title is added
        // at the front.
        f5.Cb0.setText("专辑1");
        f5.Cb0_Click();
        片头设计& d = open();
        d.Image2_MouseDown(1, 0, 3000, 100);   // cell 2: opion1
        d.FS.setListIndex(2);                  // 黄色
        d.CA.setListIndex(4);                  // 60: 36 pt
        d.FT.setText(QString::fromUtf8(c.text));
        d.FC_Click(1);

        const QImage t = title();
        ASSERT_EQ(t.size(), QSize(800, 600));
        EXPECT_EQ(bitsPerPixel(path("jpg-s/piantou.bmp")), 24);
        const QRect text = pixelsOf(t, qRgb(255, 255, 11));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(text.left(), c.left);
        EXPECT_LE(text.left(), c.left + 8);
        EXPECT_GE(text.top(), 257);
        EXPECT_LE(text.top(), 257 + 20);
        EXPECT_GE(text.height(), 30) << "36 pt text";
        // Away from the text the title keeps cell 2's background, opion1.
        EXPECT_TRUE(near(t.pixel(20, 20), shipped(1)));
        QFile a(path("jpg-s/piantou.bmp")), b(path("jpg-s/av/piantou.bmp"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // jpg-s/av/piantou.bmp is a byte-for-byte copy of the title.
        EXPECT_EQ(a.readAll(), b.readAll());

        // OK unloads and hides the designer.
        EXPECT_FALSE(d.Loaded());
        EXPECT_FALSE(d.window()->isVisible());
        ASSERT_EQ(f5.lstDIBList.ListCount(), 3);
        EXPECT_EQ(QFileInfo(f5.lstDIBList.List(0)).canonicalFilePath(), QFileInfo(path("jpg-s/piantou.bmp")).canonicalFilePath());
    }
}

TEST_F(TitleWriting, TextPastTheRightEdgeIsCutAndNoSizeKeepsTheDesignSize) {
    // No size is chosen here, so the text keeps the 14.25 pt design size; forty characters run
    // past the right edge and are cut at column 799.
    片头设计& d = open();
    d.FS.setListIndex(0);   // 白色
    d.Image2_MouseDown(1, 0, 100, 4000);
    d.FT.setText(QString("一二三四五六七八九十").repeated(4));
    ASSERT_TRUE(QDir(path("jpg-s/av")).removeRecursively());   // the copy's folder is made again
    d.FC_Click(1);
    EXPECT_TRUE(QFileInfo::exists(path("jpg-s/av/piantou.bmp")));
    const QRect text = pixelsOf(title(), qRgb(255, 255, 255));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text.right(), 799);
    EXPECT_LE(text.height(), 22) << "14.25 pt";
}

// Cancel writes no title, leaves the export list as it was and unloads the designer.
TEST_F(TitleWriting, CancelWritesNothing) {
    Form5& f5 = exportWindow();
    f5.Cb0.setText("专辑1");
    f5.Cb0_Click();
    const int items = f5.lstDIBList.ListCount();
    片头设计& d = open();
    d.FS.setListIndex(2);
    d.FC_Click(2);
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/piantou.bmp")));
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/av/piantou.bmp")));
    EXPECT_FALSE(d.Loaded());
    EXPECT_EQ(f5.lstDIBList.ListCount(), items);
}

// Load sets everything back to the design values: black text, 19 pixels, no preview border, the
// main background and the starting marker, whatever was chosen before.
TEST_F(TitleWriting, NextLoadStartsFromTheDesignValues) {
    片头设计& d = open();
    d.FS.setListIndex(2);
    d.CA.setListIndex(5);
    d.Image2_MouseDown(1, 0, 100, 100);
    d.FC_Click(2);
    d.Load();
    EXPECT_EQ(d.FF.ForeColor(), qRgb(0, 0, 0));
    EXPECT_EQ(d.FF.Font().pixelSize(), 19);
    EXPECT_EQ(d.Img.BorderStyle(), 0);
    EXPECT_EQ(previewed().pixel(0, 0), kMain);
    EXPECT_EQ(marker(), QPoint(5160, 5533));
}

} // namespace
