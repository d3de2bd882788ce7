// The enlarged view: caption burning into the standard picture, dragging, the scaled views.
#include "PictureDialogsFixture.h"

namespace {

// The standard picture is filled entirely with this colour, so any other pixel was drawn by the
// caption.
constexpr QRgb kBack = qRgb(20, 60, 120);
constexpr QRgb kWhite = qRgb(255, 255, 255);
// This is the grey of the shadow drawn around the white caption text.
constexpr QRgb kGrey = qRgb(133, 133, 133);

// The rectangle is clipped to the image and includes its right and bottom edges. Masking with
// 0xffffff compares only RGB, so alpha never affects the count.
int count(const QImage& img, QRect r, QRgb c) {
    int n = 0;
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == (c & 0xffffff);
    return n;
}

// standard is the path of album 1's first standard picture, which writeStandard then fills with
// kBack alone.
class EnlargedViewTest : public MenuFixture {
protected:
    QString standard;
    void SetUp() override {
        MenuFixture::SetUp();
        start();
        standard = form->StandardPaths[1][1];
        writeStandard("1-01.bmp", kBack, kBack);
    }
    Form2& view() { return form->form2(); }
    // This sets the two pending fields as the caption command would, without going through the
    // prompt.
    void typeCaption(const QString& text) {
        form->CaptionText = text;
        form->CaptionPicturePath = standard;
    }
    QImage saved() const { return QImage(standard); }
};

// A BMP starts with "BM". The 54 bytes are the 14-byte file header plus the 40-byte info header,
// and byte 28 holds the bits per pixel, here 24.
TEST_F(EnlargedViewTest, CaptionIsBurntAsWhiteTextWithGreyShadowIntoA24BitBmp) {
    typeCaption(QStringLiteral("海边日落"));
    form->showEnlargedView();

    const QByteArray bytes = readAll(standard);
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(uchar(bytes[28]), 24);
    const QImage img = saved();
    ASSERT_EQ(img.size(), QSize(800, 600));
    // The text cells start at (296, 456) px; the shadow lies around them.
    const QRect text(296, 456, 90, 24);
    EXPECT_GT(count(img, text, kWhite), 40);
    EXPECT_GT(count(img, text.adjusted(-3, -3, 3, 3), kGrey), 20);
    // Nothing drawn above or left of the text.
    EXPECT_EQ(count(img, QRect(0, 0, 800, 450), kBack), 800 * 450);
    EXPECT_EQ(count(img, QRect(0, 450, 290, 150), kBack), 290 * 150);

    EXPECT_TRUE(form->CaptionText.isEmpty());
    EXPECT_EQ(view().t.Text(), QStringLiteral("图片位置：") + standard);
    EXPECT_EQ(view().P1.Picture().size(), QSize(800, 600));
}

TEST_F(EnlargedViewTest, LongCaptionIsPrintedInFullAndCutAtThePictureEdge) {
    // Thirty characters are far wider than the picture. White near the right edge shows the text
    // is drawn in full and clipped there rather than shortened.
    typeCaption(QString(30, QChar(0x56FD)));   // 30 x "国"
    form->showEnlargedView();
    const QImage img = saved();
    ASSERT_EQ(img.size(), QSize(800, 600));
    EXPECT_GT(count(img, QRect(780, 450, 20, 40), kWhite), 5);
}

TEST_F(EnlargedViewTest, WithoutCaptionTheStandardPictureStaysAndThePlaceIsEmpty) {
    const QByteArray before = readAll(standard);
    // With no caption, P1 shows whatever p20 holds, here 320 x 200, and the location label ends
    // empty.
    form->p20.setPicture(QImage(320, 200, QImage::Format_RGB32));
    form->showEnlargedView();
    EXPECT_EQ(readAll(standard), before);
    EXPECT_EQ(view().t.Text(), QStringLiteral("图片位置："));
    EXPECT_EQ(view().P1.Picture().size(), QSize(320, 200));
    EXPECT_TRUE(view().P1.Visible());
}

// A caption typed while the view is open waits; it is burnt on the next load, not at once.
TEST_F(EnlargedViewTest, CaptionTypedWhileOpenWaitsForTheNextLoadThroughAThumbnail) {
    form->showEnlargedView();
    prompter.inputs.push_back(QStringLiteral("稍后"));
    choose(2, items(form->fff[2]).first());   // the caption command of the menus
    ASSERT_EQ(form->CaptionText, QStringLiteral("稍后"));
    EXPECT_EQ(count(saved(), QRect(290, 450, 120, 40), kWhite), 0) << "burnt while the view was open";

    form->Check1.setValue(0);
    closeLikeUser(view());
    EXPECT_EQ(form->Check1.Value(), 1);
    EXPECT_FALSE(view().Loaded());

    // Elsewhere meanwhile; the caption still belongs to the picture of the typing time.
    form->CurrentPicture = 5;
    form->Im_Click(0);
    EXPECT_TRUE(form->CaptionText.isEmpty());
    EXPECT_GT(count(saved(), QRect(296, 456, 60, 24), kWhite), 20);

    // The navigation afterwards shows the captioned picture again instead of composing anew.
    form->CurrentPicture = 2;
    form->Command_Click(1);
    EXPECT_GT(count(form->P1.Picture(), QRect(296, 456, 60, 24), kWhite), 20);
}

TEST_F(EnlargedViewTest, MissingStandardPictureIsComposedFromTheAlbumPictureFirst) {
    ASSERT_TRUE(QFile::remove(standard));
    QImage green(800, 600, QImage::Format_RGB32);
    green.fill(qRgb(0, 200, 0));
    // The file is composed from the album picture, so p20's green must appear nowhere in it.
    form->p20.setPicture(green);   // not the caption's picture: must not land in the file
    typeCaption(QStringLiteral("标题"));
    form->showEnlargedView();

    const QImage img = saved();
    ASSERT_EQ(img.size(), QSize(800, 600));
    EXPECT_EQ(count(img, img.rect(), qRgb(0, 200, 0)), 0);
    // More than 1000 pixels of this colour in the upper part show the album picture went into the
    // composed file.
    EXPECT_GT(count(img, QRect(0, 0, 800, 440), qRgb(200, 40, 40)), 1000);
    EXPECT_GT(count(img, QRect(296, 456, 60, 24), kWhite), 20);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(EnlargedViewTest, UnreadableStandardPictureBurnsNothingDropsTheCaptionAndSaysSo) {
    writeFile("jpg-s/1-01.bmp", "not a picture");
    QImage green(800, 600, QImage::Format_RGB32);
    green.fill(qRgb(0, 200, 0));
    form->p20.setPicture(green);
    typeCaption(QStringLiteral("标题"));
    form->showEnlargedView();

    // The unreadable file is left untouched and the caption is dropped. One message names the
    // path, and the location label stays empty.
    EXPECT_EQ(readAll(standard), QByteArray("not a picture"));
    EXPECT_TRUE(form->CaptionText.isEmpty());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.shown[0].text.contains(standard));
    EXPECT_EQ(view().t.Text(), QStringLiteral("图片位置："));
}

TEST_F(EnlargedViewTest, CaptionForNoKnownPictureWritesNoFile) {
    form->CaptionText = QStringLiteral("x");
    // 7-07 is not among the known pictures, so no file is created and a single message appears.
    form->CaptionPicturePath = path("jpg-s/7-07.bmp");
    form->showEnlargedView();
    EXPECT_FALSE(QFile::exists(path("jpg-s/7-07.bmp")));
    EXPECT_EQ(prompter.shown.size(), 1u);
}

// Moves are relative to the control. Each move adds (x - downX, y - downY) to the current
// position. From (480, 600), a left press at (300, 450) then a move to (600, 900) gives (780,
// 1050). Moving back to (0, 450) returns left to 480. Only the left button starts or ends a drag.
TEST_F(EnlargedViewTest, DragFollowsTheLeftButtonOnly) {
    form->showEnlargedView();
    Form2& v = view();
    struct Step { const char* what; int kind; int button; int x, y; int left, top; };
    // kind: 0 down, 1 move, 2 up
    const Step steps[] = {
        {"right down", 0, 2, 100, 100, 480, 600},
        {"move after right down", 1, 2, 400, 500, 480, 600},
        {"left down", 0, 1, 300, 450, 480, 600},
        {"move", 1, 1, 600, 900, 780, 1050},
        {"move back", 1, 1, 0, 450, 480, 1050},
        {"right up keeps dragging", 2, 2, 0, 0, 480, 1050},
        {"move again", 1, 1, 300, 0, 480, 600},
        {"left up", 2, 1, 0, 0, 480, 600},
        {"move after release", 1, 0, 900, 900, 480, 600},
    };
    for (const Step& s : steps) {
        if (s.kind == 0) v.P1_MouseDown(s.button, 0, s.x, s.y);
        else if (s.kind == 1) v.P1_MouseMove(s.button, 0, s.x, s.y);
        else v.P1_MouseUp(s.button, 0, s.x, s.y);
        EXPECT_EQ(v.P1.Left(), s.left) << s.what;
        EXPECT_EQ(v.P1.Top(), s.top) << s.what;
    }
    // The same through the control's mouse events, in pixels.
    v.P1.fireMouseDown(1, 0, 10, 10);
    v.P1.fireMouseMove(1, 0, 30, 20);
    v.P1.fireMouseUp(1, 0, 30, 20);
    EXPECT_EQ(v.P1.Left(), 480 + 300);
    EXPECT_EQ(v.P1.Top(), 600 + 150);
}

TEST_F(EnlargedViewTest, ScaledViewsKeepTheProportionsAndFullSizeReturnsWhereDragged) {
    // d fixes the width at 6000 and e at 9999, and each height keeps the ratio truncated. For 800
    // x 600, 9999 x 600 / 800 = 7499.25 gives 7499, and for 1600 x 900, 6000 x 900 / 1600 = 3375.
    struct Row { int w, h; int dW, dH, eW, eH; };
    const Row rows[] = {{800, 600, 6000, 4500, 9999, 7499}, {600, 800, 6000, 8000, 9999, 13332},
                        {1600, 900, 6000, 3375, 9999, 5624}};
    form->showEnlargedView();
    Form2& v = view();
    for (const Row& r : rows) {
        QImage pic(r.w, r.h, QImage::Format_RGB32);
        pic.fill(Qt::blue);
        form->enlargedViewPicture(pic);
        v.d_Click();
        EXPECT_EQ(v.Image1.Width(), r.dW) << r.w << "x" << r.h;
        EXPECT_EQ(v.Image1.Height(), r.dH) << r.w << "x" << r.h;
        EXPECT_FALSE(v.P1.Visible());
        EXPECT_TRUE(v.Image1.Visible());
        EXPECT_EQ(v.Image1.Picture().size(), QSize(r.w, r.h));
        v.e_Click();
        EXPECT_EQ(v.Image1.Width(), r.eW) << r.w << "x" << r.h;
        EXPECT_EQ(v.Image1.Height(), r.eH) << r.w << "x" << r.h;
        v.C_Click();
        EXPECT_TRUE(v.P1.Visible());
        EXPECT_FALSE(v.Image1.Visible());
    }
    // A drag to (-200, 300) from the start (480, 600) leaves P1 at (280, 900). Switching to the
    // small view and back to full size must return it there.
    v.P1_MouseDown(1, 0, 0, 0);
    v.P1_MouseMove(1, 0, -200, 300);
    v.P1_MouseUp(1, 0, 0, 0);
    v.d_Click();
    v.C_Click();
    EXPECT_EQ(v.P1.Left(), 280);
    EXPECT_EQ(v.P1.Top(), 900);
}

TEST_F(EnlargedViewTest, WindowDesignAndClosingSwitchesAutoplayOnAndUnloads) {
    form->Check1.setValue(0);
    // The control positions checked below are in twips.
    form->Command_Click(3);   // the enlarge command
    Form2& v = view();
    EXPECT_EQ(v.Caption(), QStringLiteral("大Kelvo"));
    EXPECT_EQ(v.window()->palette().color(QPalette::Window), QColor(185, 210, 106));
    EXPECT_EQ(v.P1.Left(), 480);
    EXPECT_EQ(v.P1.Top(), 600);
    EXPECT_EQ(v.Image1.Left(), 1800);
    EXPECT_EQ(v.Image1.Top(), 840);
    EXPECT_EQ(v.t.Left(), 2400);
    EXPECT_EQ(v.C.Caption(), QStringLiteral("放大"));
    EXPECT_EQ(v.e.Caption(), QStringLiteral("中等尺寸"));
    EXPECT_EQ(v.d.Caption(), QStringLiteral("缩小"));
    EXPECT_EQ(v.Label1.Caption(), QStringLiteral("直接拖动图片显示细节"));
    // The enlarge command fills the view with the album picture and its path.
    EXPECT_EQ(v.P1.Picture().size(), QSize(400, 300));
    // The enlarge command shows the album picture, 400 x 300, with its own path, and leaves
    // autoplay off while the view is open.
    EXPECT_EQ(v.t.Text(), form->AlbumPicturePaths[1][1].display());
    EXPECT_EQ(form->Check1.Value(), 0);

    // Closing like a user switches autoplay on and unloads the window. Showing it again reloads it
    // with an empty location.
    closeLikeUser(v);
    EXPECT_EQ(form->Check1.Value(), 1);
    EXPECT_FALSE(v.Loaded());
    form->showEnlargedView();
    EXPECT_TRUE(v.Loaded());
    EXPECT_EQ(v.t.Text(), QStringLiteral("图片位置："));
}

} // namespace
