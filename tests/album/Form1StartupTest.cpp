/*
 * Tests how the album main window starts up, using the shared fixture. Each test writes files
 * under the application folder and calls start(), which builds and loads a form, returns it and
 * also leaves it in form. It then checks the form's fields, the recorded prompts, the MIDI log and
 * the offline requests. Layout rows set the fixture's screen before each start(). The last tests
 * drive lr_Click and the Image1 buttons on a form that has already started.
 */
#include "AlbumFixture.h"

#include "platform/forms/Picture.h"

#include <QStringEncoder>

namespace {

// An empty subclass, so these tests run under their own suite name with the fixture's setup.
class StartupTest : public AlbumFixture {};

TEST_F(StartupTest, LayoutFollowsTheScreenSize) {
    // One row per screen size, with the positions the form must reach for that size, in the form's
    // own units.
    struct Case {
        int w, h;
        int lineEnd, closeLeft, minimiseLeft, thumbTop, arrowTop, linkTop, pathTop, toolbarLeft;
    };
    // Horizontal positions follow the width: lineEnd is w - 566, closeLeft is w - 800 and
    // minimiseLeft is w - 1099 (19200 gives 18634, 18400 and 18101). The third and fourth rows lie
    // one unit apart. 18000 x 14000 keeps the vertical positions of the 15360 x 11520 row, while
    // 18001 x 14001 moves to another set.
    const Case cases[] = {
        {19200, 15360, 18634, 18400, 18101, 13410, 13560, 11500, 11800, 17300},
        {15360, 11520, 14794, 14560, 14261, 11640, 11760, 11280, 11280, 15480},
        {18000, 14000, 17434, 17200, 16901, 11640, 11760, 11280, 11280, 15480},   // the tests are strict
        {18001, 14001, 17435, 17201, 16902, 12051, 12201, 11500, 11800, 16101},
    };
    // Each row starts a new form, so no layout carries over from the previous size.
    for (const Case& c : cases) {
        screen = QSize(c.w, c.h);
        Form1& f = start();
        SCOPED_TRACE(c.w);
        EXPECT_EQ(f.Line1.X2(), c.lineEnd);
        EXPECT_EQ(f.Image1[0].Left(), c.closeLeft);
        EXPECT_EQ(f.Image1[2].Left(), c.minimiseLeft);
        // The minimise button must share the close button's top.
        EXPECT_EQ(f.Image1[2].Top(), f.Image1[0].Top());
        for (const auto& im : f.Im)
            EXPECT_EQ(im.Top(), c.thumbTop);
        EXPECT_EQ(f.lr[1].Top(), c.arrowTop);
        EXPECT_EQ(f.lr[2].Top(), c.arrowTop);
        for (const auto& l : f.Label3)
            EXPECT_EQ(l.Top(), c.linkTop);
        EXPECT_EQ(f.Label7.Top(), c.pathTop);
        for (const auto& b : f.Image2)
            EXPECT_EQ(b.Left(), c.toolbarLeft);
    }
}

TEST_F(StartupTest, RefusesAFolderPathWithABlank) {
    // The folder path holds a blank, which is the condition the refusal checks.
    root = tmp.path() + "/Program Files/zu";
    QDir().mkpath(root);
    // Album content is present, so the refusal cannot come from an empty library.
    writeFile("JPG/2/t.txt", "海南");
    writePicture("JPG/1/a.jpg", 10, 10, qRgb(1, 2, 3));
    Form1& f = start();
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "请重装程序，不要将程序安装在带空格的目录里，如 C:\\Program Files");
    EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::OkOnly);
    EXPECT_EQ(prompter.shown[0].title, "zu");
    // Ending must happen exactly once, through the fixture's endProgram.
    EXPECT_TRUE(f.Ended);
    EXPECT_EQ(endCalls, 1);
    // Nothing further happened: no album read, no music, no request, nothing written.
    EXPECT_EQ(f.fff[1].ListCount(), 0);
    EXPECT_TRUE(midi.log.isEmpty());
    EXPECT_TRUE(offline.requests.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("jpg-s")));
    EXPECT_FALSE(f.Timer2.Running());
}

TEST_F(StartupTest, ReadsAlbumNamesInEitherEncoding) {
    // One name is UTF-8 and one is GB18030, so the reader must accept both. Only the first line of
    // a name file is kept, and the upper-case T.TXT is found as well.
    QStringEncoder gb("GB18030");
    writeFile("JPG/2/t.txt", QStringLiteral("海南\r\n第二行").toUtf8());
    writeFile("JPG/4/T.TXT", gb.encode(QStringLiteral("三亚之旅")));
    writeFile("JPG/6/t.txt", "");   // empty: no name, and start-up goes on
    writePicture("JPG/2/a.jpg", 10, 10, qRgb(1, 2, 3));
    Form1& f = start();

    // The album list holds the numbers 1 to 10, with "n-name" where a name exists, then a
    // separator and the naming entry. fff[3] holds only the numbers.
    EXPECT_EQ(items(f.fff[1]), (QStringList{"1", "2-海南", "3", "4-三亚之旅", "5", "6", "7", "8", "9", "10",
                                            "----------", "专辑命名"}));
    EXPECT_EQ(items(f.fff[3]), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(f.AlbumNames[2], "海南");
    EXPECT_EQ(f.AlbumNames[4], "三亚之旅");
    EXPECT_EQ(f.AlbumNames[6], "");
    // The empty name in album 6 did not replace album 4's name.
    EXPECT_EQ(f.LoadedAlbumName, "三亚之旅");
    EXPECT_EQ(f.Label4.Caption(), "Kelvo多媒体相册高级版3.1");
}

TEST_F(StartupTest, StyleTemplateFromRegistryOrDefault) {
    writePicture("风格模板/宝宝成长.jpg", 64, 48, qRgb(200, 100, 50));
    writePicture("风格模板/春天.jpg", 64, 48, qRgb(10, 200, 10));
    writePicture("风格模板/夏天.JPG", 8, 8, qRgb(0, 0, 0));
    // 夏天.JPG does not appear in the expected list, while 冬jpg.png appears with its extension kept.
    writePicture("风格模板/冬jpg.png", 8, 8, qRgb(0, 0, 0));
    writePicture("JPG/1/a.jpg", 10, 10, qRgb(1, 2, 3));
    {
        Form1& f = start();
        EXPECT_EQ(f.StyleRegistryPath, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc\\winbgrground");
        EXPECT_EQ(f.StyleTemplateName, "宝宝成长");
        EXPECT_EQ(f.StyleBackgroundPath, path("风格模板/宝宝成长.jpg"));
        ASSERT_FALSE(f.Picture().isNull());
        EXPECT_EQ(f.Picture().size(), QSize(64, 48));
        EXPECT_EQ(items(f.fff[4]), (QStringList{"更多模板下载", "----------", "冬jpg.png", "宝宝成长", "春天", "----------",
                                                "更多模板下载"}));
    }
    // The form is started again after each registry write, so the template is read fresh.
    ASSERT_TRUE(registry->write("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc", "winbgrground", "春天"));
    EXPECT_EQ(start().StyleTemplateName, "春天");
    // JPEG is lossy, so the green channel is compared with a tolerance.
    EXPECT_NEAR(qGreen(form->Picture().pixel(3, 3)), 200, 3);   // JPEG

    // A name without a picture keeps the design background but is still the template in force.
    ASSERT_TRUE(registry->write("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\sc", "winbgrground", "秋天"));
    EXPECT_EQ(start().StyleTemplateName, "秋天");
    // A name with no picture file leaves Picture() null.
    EXPECT_TRUE(form->Picture().isNull());
}

TEST_F(StartupTest, SwitchesMusicAndAutoplayOnAndLoadsTheFirstPicture) {
    writePicture("JPG/1/a.jpg", 10, 10, qRgb(1, 2, 3));
    writePicture("jpg-s/1-01.bmp", 800, 600, qRgb(0, 128, 255));
    writePicture("相框/默认相框.gif", 40, 30, qRgb(255, 255, 255));
    Form1& f = start();

    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(f.Check1.Value(), 1);
    EXPECT_EQ(f.Check2.Value(), 1);
    // Autoplay runs on a 2666 ms timer. After playing mid/1.mid, MusicTrack has already moved on
    // to 2.
    EXPECT_EQ(f.Timer2.Interval(), 2666);
    EXPECT_TRUE(f.Timer2.Running());
    EXPECT_EQ(f.MusicTrack, 2);
    EXPECT_EQ(midi.log, (QStringList{"CLOSE", "open " + path("mid/1.mid"), "play"}));
    EXPECT_EQ(f.CurrentAlbum, 1);
    EXPECT_EQ(f.CurrentPicture, 1);
    // The first picture comes from the composed standard file jpg-s/1-01.bmp and waits in P2.
    EXPECT_EQ(f.P2.Image().pixel(400, 300), qRgb(0, 128, 255));
    EXPECT_EQ(f.I1.Picture().size(), QSize(40, 30));
    EXPECT_EQ(f.ver.Caption(), "现在是最新版本");
    ASSERT_EQ(offline.requests.size(), 1);
    // Exactly one version request is posted.
    EXPECT_TRUE(offline.requests[0].startsWith("post http://www.kelvo.com/mysoft/qx/ver.asp?t="));
}

TEST_F(StartupTest, NoPicturesAnywhereStopsEverythingAndAsksOnce) {
    // tavik.bmp is the only picture, and album 1 is an empty folder.
    writePicture("tavik.bmp", 800, 600, qRgb(9, 9, 9));
    QDir().mkpath(path("JPG/1"));
    Form1& f = start();   // and no default frame either

    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "请点击Kelvo文件-添加图片");
    EXPECT_EQ(prompter.shown[0].title, "zu");
    EXPECT_EQ(f.Check1.Value(), 0);
    EXPECT_EQ(f.Check2.Value(), 0);
    EXPECT_FALSE(f.Check1.Enabled());
    EXPECT_FALSE(f.Timer2.Running());
    EXPECT_FALSE(f.MusicTimer.Running());
    EXPECT_EQ(midi.log.last(), "stop");
    // The welcome picture stands in as album 1's first entry in both the source and the standard
    // tables.
    EXPECT_EQ(f.AlbumPicturePaths[1][1], file("tavik.bmp"));
    EXPECT_EQ(f.StandardPaths[1][1], path("tavik.bmp"));
    EXPECT_EQ(f.P2.Image().pixel(10, 10), qRgb(9, 9, 9));
    EXPECT_TRUE(f.I1.Picture().isNull());
}

TEST_F(StartupTest, NameFileAloneCountsAsContentAndAlbumOneFallsBackToTheWelcomePicture) {
    writeFile("JPG/1/t.txt", "家");
    writePicture("JPG/2/x.png", 12, 8, qRgb(7, 7, 7));
    Form1& f = start();
    EXPECT_TRUE(prompter.shown.empty());
    // PicturesFound joins the names found, so "t.txt" followed by "x.png" gives "t.txtx.png".
    EXPECT_EQ(f.PicturesFound, "t.txtx.png");
    // Album 1 holds only a name file, so its first picture falls back to tavik.bmp.
    EXPECT_EQ(f.AlbumPicturePaths[1][1], file("tavik.bmp"));
    EXPECT_EQ(f.AlbumPicturePaths[2][1], file("JPG/2/x.png"));
    EXPECT_EQ(f.StandardPaths[2][1], path("jpg-s/2-01.bmp"));
}

// lr index 2 moves forward and index 1 moves back, wrapping between albums 1 and 10. P1 shows the
// picture unscaled in an 800 x 600 box.
TEST_F(StartupTest, AlbumArrowsWrapAndShowTheAlbumPictureUnscaled) {
    writePicture("JPG/1/a.png", 30, 20, qRgb(1, 1, 1));
    writePicture("JPG/4/a.png", 1000, 700, qRgb(40, 40, 40));
    writePicture("JPG/10/a.png", 30, 20, qRgb(100, 100, 100));
    Form1& f = start();

    struct Step { int index; int album; QRgb topLeft; bool fillsBox; };
    // Starting at picture 7 shows that each arrow click resets the picture to 1.
    f.CurrentAlbum = 3;
    f.CurrentPicture = 7;
    const Step steps[] = {
        {2, 4, qRgb(40, 40, 40), true},      // album 4: picture larger than the box, cut at its edges
        {1, 3, qRgb(255, 255, 255), true},   // album 3 is empty: the box is blank
        {1, 2, qRgb(255, 255, 255), true},
        {1, 1, qRgb(1, 1, 1), false},
        {1, 10, qRgb(100, 100, 100), false}, // before album 1 comes album 10
        {2, 1, qRgb(1, 1, 1), false},        // after album 10 comes album 1
    };
    for (const Step& s : steps) {
        f.lr_Click(s.index);
        SCOPED_TRACE(s.album);
        EXPECT_EQ(f.CurrentAlbum, s.album);
        EXPECT_EQ(f.CurrentPicture, 1);
        EXPECT_EQ(f.P1.Image().pixel(0, 0), s.topLeft);
        // The far corner matches only when the picture covers the whole box. A 30 x 20 picture
        // leaves (799, 599) white.
        EXPECT_EQ(f.P1.Image().pixel(799, 599) == s.topLeft, s.fillsBox);
    }
}

} // namespace

namespace {

// Image1 index 1 is the icon, 2 minimises and 0 closes, all fired as real control clicks.
TEST_F(StartupTest, WindowButtonsCloseAndMinimise) {
    writePicture("JPG/1/a.png", 8, 8, qRgb(0, 0, 0));
    Form1& f = start();
    f.Image1[1].fireClick();   // the icon does nothing
    EXPECT_EQ(endCalls, 0);
    EXPECT_EQ(f.WindowState(), forms::Form::Normal);
    f.Image1[2].fireClick();
    EXPECT_EQ(f.WindowState(), forms::Form::Minimized);
    f.Image1[0].fireClick();
    EXPECT_EQ(endCalls, 1);
}

} // namespace
