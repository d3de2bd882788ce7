// Picture navigation, the link labels, the addresses, the templates page, the close question and
// the screen capture.
#include "MenuFixture.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace {

using Style = sys::Launcher::WindowStyle;
// One distinct colour per picture a to e, so picture n is drawn in kColours[n-1].
const QRgb kColours[5] = {qRgb(200, 40, 40), qRgb(40, 200, 40), qRgb(40, 40, 200), qRgb(200, 200, 40), qRgb(40, 200, 200)};

class NavigationTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // Album 1: five pictures a..e, each large enough to cover the standard picture.
        for (int i = 0; i < 5; ++i)
            writePicture(QString("JPG/1/%1.png").arg(QChar('a' + i)), 640, 480, kColours[i]);
        // The album's text file. StopsOneStepPastEitherEnd expects tu0 to show its first line
        // without the CRLF ending.
        writeFile("JPG/1/t.txt", "家\r\n");
    }
    // Samples the centre of the 800 x 600 standard picture, which a 640 x 480 picture that covers
    // the area always reaches.
    QRgb shown() const { return form->P1.Picture().pixel(400, 300); }
    // Allows a gap of under 8 per channel, for the scaling and format conversion during composing.
    static bool near(QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 && std::abs(qBlue(a) - qBlue(b)) < 8;
    }
};

// A damaged photo (c.png holds no picture) is passed over both ways, as the slideshow passes
// it; the label always names the picture on screen. With its standard picture made earlier,
// it is shown as the slideshow would show it.
TEST_F(NavigationTest, DamagedPhotoIsPassedOverAndTheLabelNamesWhatIsShown) {
    // Makes c.png unreadable, so picture 3 has no picture to compose.
    writeFile("JPG/1/c.png", "not a picture at all");
    start();
    const QString label = QStringLiteral("当前图片位置: ");
    struct Step {
        int index;
        int picture;     // CurrentPicture afterwards
        int colour;      // the colour on screen (index into kColours)
        const char* name;
    };
    // Trace from 0: next goes to 1 and then 2, and next from 2 skips the damaged 3 to reach 4.
    // Previous from 4 skips back to 2. The colour index is always the picture number minus one.
    const Step walk[] = {{2, 1, 0, "a.png"}, {2, 2, 1, "b.png"}, {2, 4, 3, "d.png"}, {1, 2, 1, "b.png"},
                         {2, 4, 3, "d.png"}, {2, 5, 4, "e.png"}, {1, 4, 3, "d.png"}, {1, 2, 1, "b.png"}};
    form->CurrentPicture = 0;
    for (const Step& s : walk) {
        SCOPED_TRACE(std::string(s.index == 1 ? "previous to " : "next to ") + s.name);
        form->Command_Click(s.index);
        EXPECT_EQ(form->CurrentPicture, s.picture);
        EXPECT_TRUE(near(shown(), kColours[s.colour]));
        EXPECT_EQ(form->Label7.Caption(), label + path(QStringLiteral("JPG/1/") + s.name).toUpper());
    }
    // Passing over the damaged photo writes no standard picture for it.
    EXPECT_FALSE(QFile::exists(path("jpg-s/1-03.bmp")));

    // Its standard picture from before the damage: shown under its own name.
    writeStandard("1-03.bmp", kColours[2], kColours[2]);
    form->Command_Click(2);
    EXPECT_EQ(form->CurrentPicture, 3);
    EXPECT_TRUE(near(shown(), kColours[2]));
    EXPECT_EQ(form->Label7.Caption(), label + path("JPG/1/c.png").toUpper());
}

TEST_F(NavigationTest, StopsOneStepPastEitherEnd) {
    start();
    const QString end = "本辑已到最初一张，请重新选择专辑";
    // A caption the end-of-album step must overwrite, so the reload from t.txt is visible.
    form->tu0.setCaption("x");

    // Previous at the first position stays at 0, shows the end message, reloads tu0 and turns
    // autoplay off.
    form->Command_Click(1);
    EXPECT_EQ(form->CurrentPicture, 0);
    EXPECT_EQ(messages(), QStringList{end});
    EXPECT_EQ(form->tu0.Caption(), "家");
    EXPECT_EQ(form->Check1.Value(), 0);
    form->Command_Click(1);
    EXPECT_EQ(form->CurrentPicture, 0) << "never below 0";
    form->Command_Click(2);
    EXPECT_EQ(form->CurrentPicture, 1);
    EXPECT_TRUE(near(shown(), kColours[0]));
    // The standard picture's name is the album number and the two-digit picture number.
    EXPECT_TRUE(QFile::exists(path("jpg-s/1-01.bmp")));

    for (int p = 2; p <= 5; ++p) {
        form->Command_Click(2);
        EXPECT_EQ(form->CurrentPicture, p);
        EXPECT_TRUE(near(shown(), kColours[p - 1])) << p;
    }
    EXPECT_EQ(form->Label7.Caption(), "当前图片位置: " + path("JPG/1/e.png").toUpper());
    // Cleared so that messages() holds only the two warnings from the clicks past e.
    prompter.shown.clear();
    form->Command_Click(2);
    form->Command_Click(2);
    // The first click past picture 5 moves to 6 and warns, and the second stays at 6 and warns
    // again.
    EXPECT_EQ(form->CurrentPicture, 6) << "never more than one past the last";
    EXPECT_EQ(messages(), (QStringList{end, end}));
    form->Command_Click(1);
    EXPECT_EQ(form->CurrentPicture, 5);
    EXPECT_TRUE(near(shown(), kColours[4]));

    // The far end of a full album stays inside the tables.
    form->CurrentPicture = 100;
    form->Command_Click(2);
    // The same one-past rule as 6 for a five-picture album, here above slot 100.
    EXPECT_LE(form->CurrentPicture, 101);
}

TEST_F(NavigationTest, AnExistingStandardPictureSurvivesSoACaptionStays) {
    // The test reads pixel (5,5) expecting the second colour, and compares the file's bytes to
    // show the file is not written again.
    writeStandard("1-03.bmp", qRgb(10, 10, 10), qRgb(255, 0, 255));
    QFile f(path("jpg-s/1-03.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    start();
    form->CurrentPicture = 2;
    form->Command_Click(2);
    EXPECT_EQ(form->CurrentPicture, 3);
    EXPECT_EQ(form->P1.Picture().pixel(5, 5), qRgb(255, 0, 255));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(NavigationTest, AMissingOrUnreadablePictureComposesNothing) {
    start();
    // The standard picture is composed from the album picture that p20 holds.
    form->Command_Click(2);   // picture 2 composed, p20 holds it
    ASSERT_FALSE(form->p20.Picture().isNull());
    // Removes c and damages d while p20 still holds b's album picture.
    QFile::remove(path("JPG/1/c.png"));
    writeFile("JPG/1/d.png", "not a picture");
    // Both are passed over, as the slideshow passes them: e is next, and back again b.
    form->Command_Click(2);
    EXPECT_EQ(form->CurrentPicture, 5);
    // p20 must hold e after the skip, not b left over from the earlier step.
    EXPECT_TRUE(near(form->p20.Picture().pixel(10, 10), kColours[4])) << "no stale album picture";
    EXPECT_TRUE(near(shown(), kColours[4]));
    form->Command_Click(1);
    EXPECT_EQ(form->CurrentPicture, 2);
    EXPECT_TRUE(near(shown(), kColours[1]));
    // Neither passed-over picture leaves a standard picture behind.
    for (int p : {3, 4})
        EXPECT_FALSE(QFile::exists(path(QString("jpg-s/1-0%1.bmp").arg(p)))) << p;
}

TEST_F(NavigationTest, EnlargeStopsMusicAndSlideshowFromEveryControl) {
    start();
    using Click = std::function<void()>;
    // Every control that opens the enlarged view is expected to turn off both autoplay and music.
    const std::pair<const char*, Click> clicks[] = {
        {"Command(3)", [&] { form->Command_Click(3); }},
        {"C2", [&] { form->C2_Click(); }},
        {"Label7", [&] { form->Label7_Click(); }},
    };
    for (const auto& [name, click] : clicks) {
        SCOPED_TRACE(name);
        // Both switches are set on before each click, so every control starts from the same state.
        form->Check1.setValue(1);
        form->Check2.setValue(1);
        click();
        EXPECT_EQ(form->Check1.Value(), 0);
        EXPECT_EQ(form->Check2.Value(), 0);
        EXPECT_EQ(form->CurrentPicture, 1);
    }
    // A thumbnail keeps the music.
    form->Check1.setValue(1);
    form->Check2.setValue(1);
    // A thumbnail click turns off only autoplay.
    form->Im_Click(0);
    EXPECT_EQ(form->Check1.Value(), 0);
    EXPECT_EQ(form->Check2.Value(), 1);
}

TEST_F(NavigationTest, LinkLabelsAndPlayers) {
    start();
    const QString download = "http://www.kelvo.com/download.htm";
    struct Case { int index; QStringList opened; };
    // Index 0 opens two targets in order, the help text and then the download page. The other
    // indexes open one each.
    const Case cases[] = {
        {0, {path("软件使用说明.txt"), download}},
        {1, {path("JPG")}},
        {2, {path("avi")}},
        {3, {"http://www.kelvo.com/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        launcher.opened.clear();
        form->Label3_Click(c.index);
        EXPECT_EQ(launcher.opened, c.opened);
    }
    launcher.opened.clear();
    form->ver_Click();
    EXPECT_EQ(launcher.opened, QStringList{download});

    // Players: nothing when they are missing, argv without arguments when present.
    form->Label2_Click();
    form->Label8_Click();
    EXPECT_TRUE(launcher.started.empty());
    // A file at each player's path is enough for the click to start it, with argv holding only
    // that path.
    writeFile("KelvoVU4-3ZErir/KelvoVU4-3ZErir", "#!/bin/sh\n");
    writeFile("KMPlayer/KMPlayer", "#!/bin/sh\n");
    form->Label2_Click();
    form->Label8_Click();
    ASSERT_EQ(launcher.started.size(), 2u);
    EXPECT_EQ(launcher.started[0].argv, QStringList{path("KelvoVU4-3ZErir/KelvoVU4-3ZErir")});
    EXPECT_EQ(launcher.started[1].argv, QStringList{path("KMPlayer/KMPlayer")});
    // Only the second player's window style is checked, and it must be Normal.
    EXPECT_EQ(launcher.started[1].style, Style::Normal);
}

TEST_F(NavigationTest, AddressesAreSettingsAndOnlyWebAddressesAreTaken) {
    start();
    struct Case { const char* value; const char* used; };
    // A web address is taken verbatim, shell characters included. An option-like value, a file
    // path, a file URL or an empty value falls back to the built-in download page.
    const Case cases[] = {
        {"https://example.org/get?a=1;b=$(x)", "https://example.org/get?a=1;b=$(x)"},
        {"-oops", "http://www.kelvo.com/download.htm"},
        {"/etc/passwd", "http://www.kelvo.com/download.htm"},
        {"file:///etc/passwd", "http://www.kelvo.com/download.htm"},
        {"", "http://www.kelvo.com/download.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each value is written to the settings before address() is called, so the address is read
        // from the settings at call time.
        registry->write(settingsKey(), "DownloadPage", c.value);
        EXPECT_EQ(form->address("DownloadPage"), c.used);
    }
}

TEST_F(NavigationTest, TemplatesPage) {
    writePicture("风格模板/宝宝成长.jpg", 64, 48, qRgb(160, 0, 0));
    start();
    Form4& page = form->form4();
    page.Show();
    page.Show();
    EXPECT_EQ(page.WebBrowser1.Navigations(), 1) << "a second Show finds the page loaded";
    EXPECT_EQ(page.Caption(), "更多模板");
    EXPECT_EQ(page.Label1.Caption(), "    成功下载模板文件（.exe）后，把它复制到：" + root +
                                         "，直接运行即完成模板加载（重启程序可用）。每一模板包含背景效果、背景音乐和应有的升级包。"
                                         "点击本短文字可获得最新版本。");
    EXPECT_EQ(page.WebBrowser1.LocationURL(), "http://www.kelvo.com/moban.htm");
    EXPECT_TRUE(page.WebBrowser1.PageText().contains("http://www.kelvo.com/moban.htm"));
    // The page's background pixel matches the main window's.
    EXPECT_EQ(page.Picture().pixel(10, 10), form->Picture().pixel(10, 10));

    // The page's link and the label go to the desktop's browser.
    page.WebBrowser1.followLink();
    page.Label1_Click();
    EXPECT_EQ(launcher.opened, (QStringList{"http://www.kelvo.com/moban.htm", "http://www.kelvo.com/download.htm"}));

    // Closing the window switches autoplay on and unloads it; the next Show loads it anew.
    form->Check1.setValue(0);
    QCloseEvent close;
    QCoreApplication::sendEvent(page.window(), &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(form->Check1.Value(), 1);
    EXPECT_FALSE(page.Loaded());
    page.Show();
    EXPECT_EQ(page.WebBrowser1.Navigations(), 2);
}

TEST_F(NavigationTest, ConfirmClose) {
    start();
    int cancel = 0;
    // Answering No sets cancel to 1 and leaves the end callback uncalled.
    prompter.answers = {sys::Prompter::No};
    form->ConfirmClose(cancel, 0);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(endCalls, 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "是否要关闭？");
    EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::YesNo);
    cancel = 0;
    prompter.answers = {sys::Prompter::Yes};
    // Answering Yes leaves cancel at 0 and calls the end callback once.
    form->ConfirmClose(cancel, 0);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(endCalls, 1);
}

TEST_F(NavigationTest, ScreenCaptureIntoTheScratchBox) {
    start();
    form->抓屏3();
    const QImage saved(path("jpg-s/p.bmp"));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(804, 604));
    QFile bmp(path("jpg-s/p.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    // Byte 28 of a BMP file header holds the bits per pixel.
    EXPECT_EQ(bmp.read(30).at(28), 24) << "a 24-bit BMP";
    // Run after 抓屏3 has written p.bmp, 抓屏2 leaves a picture in p20.
    form->抓屏2();
    EXPECT_FALSE(form->p20.Picture().isNull());
}

} // namespace
