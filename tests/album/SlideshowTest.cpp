/*
 * Tests for the slideshow tick, Form1::Timer2_Timer, and for the picture composer 规划图片. Each case
 * builds a started window through ready(), steers the tick with random.values draws and the
 * effects menu fff[6], and then checks EffectNumber, PreviousEffect, the position and the pixels
 * on screen. Putting Form5 into its drawing stage with capture() makes the tick write each
 * transition step as a BMP under jpg-s/av instead of pausing between steps. frames() counts every
 * BMP in that folder, so tests that tick more than once clear it first.
 */
#include "tests/album/export/ExportFixture.h"

#include "album/export/Form5.h"
#include "platform/forms/Picture.h"

#include <QDataStream>

namespace {

// The two colours move in opposite directions on red and green, and their blues differ by one, so
// a blend taken from the wrong picture or the wrong weight shows on a probed pixel.
const QRgb kOld = qRgb(10, 200, 100);
const QRgb kNew = qRgb(250, 0, 101);

// The tolerance is tighter than the one in probes. It is used only where a JPEG background or
// scaling can shift a colour.
bool near(QRgb a, QRgb b, int tolerance = 6) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The default size matches the 800x600 screen that captured frames and composed pictures are
// checked against.
QImage solid(QRgb c, int w = 800, int h = 600) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

class SlideshowTest : public AlbumFixture {
protected:
    // A started window with the slideshow off, the old picture on screen and the new one waiting.
    Form1& ready() {
        writePicture("JPG/1/a.png", 8, 8, qRgb(0, 0, 0));
        Form1& f = start();
        f.Check1.setValue(0);
        f.P1.setPicture(solid(kOld));
        f.P2.setPicture(solid(kNew));
        return f;
    }
    // With QDir::Name sorting, "1-0-10.bmp" comes before "1-0-2.bmp", so tests pick frames through
    // frame() by name, not by their place in this list.
    QStringList frames() { return QDir(path("jpg-s/av")).entryList({"*.bmp"}, QDir::Files, QDir::Name); }
    // Gives a null image when the frame was not written, which callers check with isNull where it
    // matters.
    QImage frame(const QString& name) { return QImage(path("jpg-s/av/" + name)); }
    // The folder is made before the stage is set, so the first frame of the next tick has
    // somewhere to go.
    void capture(Form1& f, const QString& album) {
        QDir().mkpath(path("jpg-s/av"));
        f.form5().Cb0.setText("专辑" + album);
        f.form5().setStage(Form5::Stage::Drawing);
    }
};

// Worked example for alpha 128: red 10 + 240*128/255 = 10 + 120 = 130, green 200 - 25600/255 = 200
// - 100 = 100, blue stays 100. The divisions are integer ones, so any rounding would change the
// expected values.
TEST_F(SlideshowTest, TransparencyBlendsWithTheExactIntegerFormula) {
    Form1& f = ready();
    const struct { int alpha; QRgb expected; } cases[] = {
        {0, kOld}, {12, qRgb(21, 191, 100)}, {128, qRgb(130, 100, 100)}, {255, kNew},
    };
    for (const auto& c : cases) {
        // The destination is cleared first, so steps never accumulate.
        f.ShowTransparency(f.P2, f.P1, c.alpha);
        // Checking the centre and a corner shows that the whole picture is blended, not just part
        // of it.
        EXPECT_EQ(f.P1.Image().pixel(400, 300), c.expected) << c.alpha;
        EXPECT_EQ(f.P1.Image().pixel(0, 599), c.expected) << c.alpha;
    }
}

// PreviousEffect is int(draw*9) in every case, even for a named effect, so a draw is taken on each
// tick. For the mixed choice, 1.5/9 gives 1 (blinds, 24 frames), 4.5/9 gives 4 (mosaic, 21), and
// 6.5/9 or 8.5/9 give 6 or 8 (fade, 22).
TEST_F(SlideshowTest, EffectChoiceAndCapturedFrames) {
    struct Case { const char* menu; double draw; int effectNumber; int frames; int sleeps; };
    const Case cases[] = {
        {"无", 0.5, 4, 0, 0},
        {"马赛克", 0.5, 4, 21, 0},
        {"竖式百叶", 0.5, 1, 24, 0},
        {"横式百叶", 0.5, 2, 24, 0},
        {"缤纷阵点", 0.5, 3, 24, 0},
        {"惟梦渐变", 0.5, 4, 22, 0},
        {"综合", 1.5 / 9, 1, 24, 0},     // random 1..3: blinds
        {"综合", 4.5 / 9, 4, 21, 0},     // 4, 5: mosaic
        {"综合", 6.5 / 9, 6, 22, 0},     // 0, 6, 7, 8: fade
        {"", 8.5 / 9, 8, 22, 0},         // no choice counts as mixed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " " + std::to_string(c.draw));
        Form1& f = ready();
        capture(f, "1");
        if (*c.menu)
            f.fff[6].setText(QString::fromUtf8(c.menu));
        random.values = {c.draw};
        f.PreviousEffect = 0;
        sleeper.calls = 0;
        // capture() has already made the folder. It is emptied so that frames() counts only this
        // tick's output, which must agree with frameCounter().
        QDir(path("jpg-s/av")).removeRecursively();
        QDir().mkpath(path("jpg-s/av"));
        f.Timer2_Timer();
        EXPECT_EQ(f.EffectNumber, c.effectNumber);
        EXPECT_EQ(f.PreviousEffect, static_cast<int>(c.draw * 9));
        EXPECT_EQ(frames().size(), c.frames);
        EXPECT_EQ(f.frameCounter(), c.frames);
        EXPECT_EQ(sleeper.calls, c.sleeps);   // no pauses while capturing
        // Whatever was drawn, the new picture ends on screen.
        EXPECT_EQ(f.P1.Image(), f.P2.Picture().convertToFormat(f.P1.Image().format()));
    }
}

TEST_F(SlideshowTest, EffectsMenuListsEveryTransitionInItsOrder) {
    Form1& f = ready();
    QStringList listed;
    for (int i = 0; i < f.fff[6].ListCount(); ++i)
        listed << f.fff[6].List(i);
    EXPECT_EQ(listed, QStringList({"惟梦渐变", "横式百叶", "竖式百叶", "缤纷阵点", "马赛克", "综合", "无"}));
}

// Draws 4.2/9 and 4.9/9 both give 4, the previous effect, so they are drawn again. 7.1/9 gives 7,
// which is kept even though the menu says "无".
TEST_F(SlideshowTest, RandomEffectNeverRepeatsThePreviousOne) {
    Form1& f = ready();
    f.fff[6].setText("无");
    f.PreviousEffect = 4;
    random.values = {4.2 / 9, 4.9 / 9, 7.1 / 9};
    f.Timer2_Timer();
    EXPECT_EQ(f.EffectNumber, 7);
    EXPECT_EQ(f.PreviousEffect, 7);
}

// Without capture the blinds pause 27 times for 20 each, 540 in all, and write no frames.
TEST_F(SlideshowTest, BlindsPauseBetweenPassesWhenNotCapturing) {
    Form1& f = ready();
    f.fff[6].setText("横式百叶");
    f.Timer2_Timer();
    EXPECT_EQ(sleeper.calls, 27);
    EXPECT_EQ(sleeper.slept, 27 * 20);
    EXPECT_TRUE(frames().isEmpty());
    EXPECT_EQ(f.P1.Image().pixel(5, 5), kNew);
}

// Frame files are named album-picture-step, so CurrentPicture 0 gives "1-0-k.bmp".
TEST_F(SlideshowTest, CapturedFramesShowTheirStep) {
    {
        Form1& f = ready();
        capture(f, "1");
        f.CurrentPicture = 0;
        f.fff[6].setText("横式百叶");
        f.Timer2_Timer();
        // Frame 1: row 0 only, which the white margin covers. Frame 3 (pass 2 up to line 600):
        // rows of passes 0 to 2. Rows are checked inside the octagon margin.
        const QImage first = frame("1-0-1.bmp");
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.size(), QSize(800, 600));
        EXPECT_EQ(first.depth(), 32);   // read back as 32-bit; the file holds 24 bits (see below)
        // Rows away from row 0 still show the old picture in the first frame.
        for (int row : {51, 300, 549})
            EXPECT_EQ(first.pixel(100, row), kOld) << row;
        const QImage third = frame("1-0-3.bmp");
        // After three passes the bands are three rows wide and repeat every 23 rows, so 529 = 69 +
        // 20·23 is new. Their neighbours 72, 91, 95 and 528 keep the old colour.
        for (int row : {69, 70, 71, 92, 93, 94, 529})
            EXPECT_EQ(third.pixel(400, row), kNew) << row;
        for (int row : {72, 91, 95, 528})
            EXPECT_EQ(third.pixel(400, row), kOld) << row;
        EXPECT_EQ(frame("1-0-24.bmp").pixel(400, 540), kNew);
        EXPECT_EQ(frames().size(), 24);
    }
    {
        Form1& f = ready();
        capture(f, "1");
        f.fff[6].setText("惟梦渐变");
        // The first block left 24 blinds frames in the folder. Without clearing it, the count of
        // 22 would fail.
        QDir(path("jpg-s/av")).removeRecursively();
        QDir().mkpath(path("jpg-s/av"));
        f.CurrentPicture = 5;
        f.Timer2_Timer();
        ASSERT_EQ(frames().size(), 22);
        EXPECT_EQ(frame("1-5-1.bmp").pixel(400, 300), kOld);
        for (int k = 1; k <= 22; ++k) {
            // The fade steps by 12, so frame 22 has alpha 252, not 255. For k = 12, alpha 132
            // gives red 10 + 31680/255 = 134, green 200 - 103 = 97, blue 100.
            const int alpha = 12 * (k - 1);
            const QRgb expected = qRgb(10 + 240 * alpha / 255, 200 - 200 * alpha / 255, 100 + alpha / 255);
            EXPECT_EQ(frame(QString("1-5-%1.bmp").arg(k)).pixel(700, 500), expected) << k;
        }
    }
}

TEST_F(SlideshowTest, FramePicturesAre24BitBmp) {
    Form1& f = ready();
    capture(f, "1");
    f.fff[6].setText("惟梦渐变");
    f.Timer2_Timer();
    QFile file(path("jpg-s/av/1-1-1.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // In a BMP the bit count sits at offset 28: a 14-byte file header plus 14 bytes into the info
    // header.
    const QByteArray header = file.read(54);
    ASSERT_EQ(header.left(2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(header[28]), 24);
}

// Three standard pictures of album 3 and a set music file let C_Click leave a hand-over pending,
// as a user's first press would.
TEST_F(SlideshowTest, HandOverRunsTheExportCommandOnceWhenTheAlbumChanges) {
    Form1& f = ready();
    // A real first press in the current-frame mode hands album 3 to the slideshow.
    for (const char* name : {"3-01.bmp", "3-02.bmp", "3-03.bmp"})
        writePicture(QString("jpg-s/") + name, 8, 8, kNew);
    Form5& w = f.form5();
    w.Cb0.setText("专辑3");
    w.Cb0_Click();
    installExportTools(root);
    w.m.setText(writeTone(tmp.path() + "/music/a.wav"));
    w.Image1_MouseDown(1, 0, 2000, 100);
    w.C_Click();
    ASSERT_TRUE(w.HandOverPending());
    f.Check1.setValue(0);   // the position stays where the test puts it
    int calls = 0;
    QString captionDuringCall;
    w.C.Click = [&] {
        ++calls;
        captionDuringCall = w.C.Caption();
        f.Timer2_Timer();   // a tick that runs while the export command shows a box
    };
    f.fff[6].setText("无");
    EXPECT_EQ(f.CurrentAlbum, 3);
    EXPECT_EQ(f.CurrentPicture, 0);
    f.Timer2_Timer();
    EXPECT_EQ(calls, 0);   // still in the album being captured

    // Only moving to another album triggers the command, and only once. A later tick at album 4
    // leaves calls at 1.
    f.CurrentAlbum = 4;
    f.Timer2_Timer();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(captionDuringCall, "绘制效果完成...");
    f.Timer2_Timer();
    EXPECT_EQ(calls, 1);
}

TEST_F(SlideshowTest, FirstTickLoadsTheExportWindowAndItsCleanUp) {
    // The temp files, the opening picture and an old frame should all go on the first tick. The
    // standard picture 1-01.bmp must stay.
    writeFile("temp/z.avi", "x");
    writeFile("temp/z.bat", "x");
    writeFile("temp/z.txt", "x");
    writeFile("jpg-s/piantou.bmp", "x");
    writeFile("jpg-s/av/1-1-1.bmp", "x");
    writeFile("jpg-s/1-01.bmp", "keep");
    Form1& f = ready();
    f.fff[6].setText("无");
    f.Timer2_Timer();
    Form5& w = f.form5();
    EXPECT_TRUE(w.Loaded());
    EXPECT_FALSE(w.window()->isVisible());
    EXPECT_EQ(w.Cb0.Text(), "选择专辑");
    EXPECT_EQ(w.C.Caption(), "开始制作视频");
    EXPECT_TRUE(w.FewPicturesMessage.startsWith("图片应当在3张以上"));
    EXPECT_TRUE(QDir(path("temp")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/piantou.bmp")));
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/av/1-1-1.bmp")));
    EXPECT_TRUE(QFileInfo::exists(path("jpg-s/1-01.bmp")));

    // Unloaded, the window comes back with its design values at the next tick; its work files
    // go, the outputs of an earlier export stay.
    w.Cb0.setText("专辑2");
    w.Unload();
    // Of these, only the export outputs mp4, 3GP and exe survive a reload. The avi, bat and txt
    // work files are removed.
    for (const char* name : {"z.mp4", "z.3GP", "z.exe", "z.avi", "z.bat", "z.txt"})
        writeFile(QString("temp/") + name, "x");
    f.Timer2_Timer();
    EXPECT_EQ(f.form5().Cb0.Text(), "选择专辑");
    EXPECT_EQ(QDir(path("temp")).entryList(QDir::Files, QDir::Name), QStringList({"z.3GP", "z.exe", "z.mp4"}));
}

class AdvanceTest : public SlideshowTest {};

// Album 10 is visited after album 3 and before the wrap to album 1, so albums go in numeric order,
// not by name. b.png is removed after start(), so the advance still meets it in its list.
TEST_F(AdvanceTest, MovesOverPicturesAndAlbums) {
    writePicture("JPG/1/a.png", 100, 80, qRgb(1, 0, 0));
    writePicture("JPG/1/b.png", 100, 80, qRgb(2, 0, 0));
    writePicture("JPG/2/a.png", 100, 80, qRgb(3, 0, 0));
    writePicture("JPG/2/b.png", 100, 80, qRgb(4, 0, 0));
    writePicture("JPG/2/c.png", 100, 80, qRgb(5, 0, 0));
    writePicture("JPG/3/a.png", 100, 80, qRgb(6, 0, 0));
    writePicture("JPG/10/a.png", 100, 80, qRgb(7, 0, 0));
    writeFile("JPG/3/t.txt", "三");
    Form1& f = start();
    f.fff[6].setText("无");
    QFile::remove(path("JPG/2/b.png"));   // deleted while the program runs

    struct Step { int album, picture; };
    // A missing picture sends the advance on to the next album, as does the end of an album.
    const Step from[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {10, 1}};
    const Step to[] = {{1, 2}, {2, 1}, {3, 1}, {2, 3}, {3, 1}, {10, 1}, {1, 1}};
    for (size_t i = 0; i < std::size(from); ++i) {
        f.CurrentAlbum = from[i].album;
        f.CurrentPicture = from[i].picture;
        f.Timer2_Timer();
        EXPECT_EQ(f.CurrentAlbum, to[i].album) << i;
        EXPECT_EQ(f.CurrentPicture, to[i].picture) << i;
    }
    // Album 10's last picture led to album 1: its standard picture was made and is waiting in P2.
    EXPECT_TRUE(QFileInfo::exists(path("jpg-s/1-01.bmp")));
    EXPECT_EQ(f.Label7.Caption(), "当前图片位置: " + path("JPG/1/a.png").toUpper());
    EXPECT_EQ(f.CurrentPicturePath, file("JPG/1/a.png"));
    // P2 holds the composed standard picture read back from disk, not the source PNG.
    EXPECT_EQ(f.P2.Image(), forms::LoadPicture(path("jpg-s/1-01.bmp")).convertToFormat(f.P2.Image().format()));
}

TEST_F(AdvanceTest, EmptyLibraryKeepsThePosition) {
    writeFile("JPG/1/t.txt", "only a name");
    Form1& f = start();
    f.Check1.setValue(1);
    f.fff[6].setText("无");
    // Album 4 does not exist, and with no pictures anywhere the tick leaves the position
    // unchanged.
    f.CurrentAlbum = 4;
    f.CurrentPicture = 7;
    f.Timer2_Timer();
    EXPECT_EQ(f.CurrentAlbum, 4);
    EXPECT_EQ(f.CurrentPicture, 7);
}

// The unreadable b.png gets no standard picture, and the advance goes on to c.png as picture 3.
TEST_F(AdvanceTest, UnreadablePictureIsSkippedNotComposedFromTheLastOne) {
    writePicture("JPG/1/a.png", 100, 80, qRgb(1, 0, 0));
    writeFile("JPG/1/b.png", "not a picture");
    writePicture("JPG/1/c.png", 100, 80, qRgb(2, 0, 0));
    Form1& f = start();
    f.fff[6].setText("无");
    f.CurrentAlbum = 1;
    f.CurrentPicture = 1;
    f.Timer2_Timer();
    EXPECT_EQ(f.CurrentPicture, 3);
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s/1-02.bmp")));
    EXPECT_TRUE(QFileInfo::exists(path("jpg-s/1-03.bmp")));
}

TEST_F(AdvanceTest, ThumbnailsMarkerAndDecorations) {
    for (int i = 0; i < 11; ++i)
        writePicture(QString("JPG/1/p%1.png").arg(i, 2, 10, QChar('0')), 100, 80, qRgb(i, 0, 0));
    writePicture("相框/GIF/A婚礼爱情.gif", 20, 20, qRgb(0, 0, 255));
    writePicture("相框/GIF/7.gif", 30, 30, qRgb(0, 255, 0));
    Form1& f = start();
    f.fff[6].setText("无");
    f.fff[5].setText("婚礼爱情");
    f.CurrentAlbum = 1;
    f.CurrentPicture = 9;
    // The three draws are used in this order: effect, background, decoration. The third leads to
    // 7.gif, while the menu choice 婚礼爱情 picks the file with the "A" prefix.
    random.values = {0.5, 0.0, 6.5 / 20};   // effect draw, background, decoration
    f.PreviousEffect = 0;
    f.Timer2_Timer();
    ASSERT_EQ(f.CurrentPicture, 10);
    // The first thumbnail shows the waiting picture and the tenth shows the one on screen. Shape1
    // marks the tenth by a fixed offset.
    EXPECT_EQ(f.Im[0].Picture(), f.P2.Picture());   // the next picture
    EXPECT_EQ(f.Im[9].Picture(), f.P1.Picture());   // the picture on screen
    EXPECT_EQ(f.Shape1.Top(), f.Im[9].Top() + 466);
    EXPECT_EQ(f.Shape1.Left(), f.Im[9].Left() + 333);
    EXPECT_EQ(f.AniGIF3.FileName(), path("相框/GIF/A婚礼爱情.gif"));
    EXPECT_EQ(f.AniGIF2.FileName(), path("相框/GIF/7.gif"));
}

class ComposerTest : public SlideshowTest {};

TEST_F(ComposerTest, GeometryOfSmallAndLargePictures) {
    const QRgb bg = qRgb(230, 20, 20), pic = qRgb(20, 20, 230), white = qRgb(255, 255, 255);
    {
        QImage b = solid(bg);
        // The first save fails when mid does not exist yet. The folder is then made and the save
        // tried again.
        ASSERT_TRUE(b.save(path("mid/opion0.jpg").toUtf8().constData()) || (QDir().mkpath(path("mid")) && b.save(path("mid/opion0.jpg"))));
    }
    struct Probe { int x, y; char what; };   // 'p' picture, 'w' white outline, 'b' background
    struct Case { int w, h; std::vector<Probe> probes; };
    // A picture under 640x480 stays its size and is centred with a white outline, e.g. 400x300 at
    // ((800-400)/2, (600-300)/2) = (200, 150). 640x480 and larger fill the screen. 639x479 is
    // already framed. Where only one side is short, that side keeps its size and is centred
    // (600x800 at x = 100, 900x400 at y = 100), while the other side fills the screen.
    const Case cases[] = {
        {400, 300, {{200, 150, 'w'}, {600, 450, 'w'}, {201, 151, 'w'}, {599, 449, 'w'}, {202, 152, 'p'}, {598, 448, 'p'},
                    {199, 149, 'b'}, {601, 300, 'b'}, {400, 451, 'b'}, {0, 0, 'b'}}},
        {640, 480, {{0, 0, 'p'}, {799, 599, 'p'}, {400, 300, 'p'}}},
        {639, 479, {{80, 60, 'w'}, {719, 539, 'w'}, {82, 62, 'p'}, {79, 59, 'b'}, {720, 540, 'b'}}},
        {1024, 768, {{0, 0, 'p'}, {799, 599, 'p'}}},
        {1600, 900, {{0, 0, 'p'}, {799, 0, 'p'}, {0, 599, 'p'}, {799, 599, 'p'}}},
        {1200, 1600, {{0, 0, 'p'}, {799, 599, 'p'}}},
        {600, 800, {{100, 0, 'w'}, {101, 300, 'w'}, {700, 599, 'w'}, {699, 10, 'w'}, {102, 0, 'p'}, {400, 599, 'p'},
                    {99, 300, 'b'}, {701, 300, 'b'}}},
        {900, 400, {{0, 100, 'w'}, {0, 101, 'w'}, {799, 500, 'w'}, {799, 499, 'w'}, {0, 300, 'p'}, {799, 102, 'p'},
                    {400, 99, 'b'}, {400, 501, 'b'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Form1& f = ready();
        f.CurrentAlbum = 2;
        f.CurrentPicture = 7;
        // The composer writes to the path stored for the current album and picture, so the test
        // sets it first.
        f.StandardPaths[2][7] = path("jpg-s/2-07.bmp");
        f.p20.setPicture(solid(pic, c.w, c.h));
        // A draw of 0.0 picks mid/opion0.jpg, the red background saved above.
        random.values = {0.0};
        f.规划图片(f.p20, f.P2);
        const QImage out = QImage(path("jpg-s/2-07.bmp"));
        ASSERT_EQ(out.size(), QSize(800, 600));
        for (const Probe& p : c.probes) {
            const QRgb expected = p.what == 'p' ? pic : p.what == 'w' ? white : bg;
            EXPECT_TRUE(near(out.pixel(p.x, p.y), expected))
                << p.x << "," << p.y << " wanted " << p.what << " got " << std::hex << out.pixel(p.x, p.y);
        }
        QFile file(path("jpg-s/2-07.bmp"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(static_cast<unsigned char>(file.read(30).at(28)), 24);
    }
}

TEST_F(ComposerTest, MissingBackgroundComposesOnWhite) {
    Form1& f = ready();
    f.StandardPaths[1][1] = path("jpg-s/1-01.bmp");
    f.p20.setPicture(solid(qRgb(20, 20, 230), 100, 100));
    // The background this draw names is absent, so the picture is composed on white and stays
    // centred.
    random.values = {0.99};   // opion29.jpg, not shipped here
    f.规划图片(f.p20, f.P2);
    const QImage out(path("jpg-s/1-01.bmp"));
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(400, 300), qRgb(20, 20, 230));
}

} // namespace
