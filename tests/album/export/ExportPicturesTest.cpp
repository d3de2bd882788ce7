/*
 * Tests the export window's picture steps: 16:9 wide pictures, background-template pictures, the
 * messages of empty albums, a missing template and an album with no readable picture, and the
 * title designer button. Each test starts from a main window with album 1 named "宝宝", a style
 * template picture and the slideshow off, and holds the export window in f5. The tests either call
 * a step directly and check the pictures it writes and lists, or use pressStart to drive the start
 * button up to its question and check the shown messages and the window state left behind.
 */
#include "ExportFixture.h"
#include "tests/album/PictureProbes.h"

#include "album/export/Form5.h"
#include "album/export/片头设计.h"

#include <cmath>

namespace {

using namespace probes;
// A template colour that differs from the test pictures and from white, so probes can tell
// template pixels from picture and frame pixels.
const QRgb kTemplate = qRgb(200, 120, 160);
// The exact text that the wide step shows before it loads the original photos; the wide tests
// expect it first.
const QString kWait = QStringLiteral("为保证质量，16:9宽屏需要加载原图，可能需要等待几秒到数十秒。\n请耐心等待...");
const Form5::FrameMode kModeWide = Form5::FrameMode::Wide;
const Form5::FrameMode kModeTemplate = Form5::FrameMode::Template;

class ExportPicturesTest : public AlbumFixture {
protected:
    // Set in SetUp from form->form5() and used by every test.
    Form5* f5 = nullptr;

    // The name file and the template are written before start(), so they already exist when the
    // main window and the export window load them.
    void SetUp() override {
        AlbumFixture::SetUp();
        writeFile("JPG/1/t.txt", "1 宝宝\n");
        writePicture("风格模板/宝宝成长.jpg", 800, 600, kTemplate);
        start();
        form->Check1.setValue(0);
        f5 = &form->form5();
    }

    // Creates the parent folders first, because QImage::save does not create them.
    void saveFixture(const QString& rel, const QImage& img, const char* format) {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        ASSERT_TRUE(img.save(path(rel), format));
    }

    // The album's standard pictures, so that the export list passes the checks.
    void standardPictures(int album, int count) {
        // The red part grows by 9 per picture, so picture 1 is qRgb(9, 40, 90), the colour the
        // template test checks in its second output.
        for (int n = 1; n <= count; ++n)
            writePicture(QString("jpg-s/%1-%2.bmp").arg(album).arg(n, 2, 10, QChar('0')), 800, 600, qRgb(9 * n, 40, 90));
    }

    QStringList shownTexts() const {
        QStringList out;
        for (const auto& s : prompter.shown)
            out << s.text;
        return out;
    }

    // Resolved through sys::AppFolder like the paths in the export list, so list entries and
    // expected paths compare as equal strings.
    QString av(const QString& name) const { return sys::AppFolder::resolve(path("jpg-s/av")) + "/" + name; }
    // File names only, so the order and naming of the list can be compared without folder
    // prefixes.
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < f5->lstDIBList.ListCount(); ++i)
            out << QFileInfo(f5->lstDIBList.List(i)).fileName();
        return out;
    }
    // A full export press up to the question, which the test answers No.
    void pressStart(Form5::FrameMode mode) {
        // Sets the frame mode, installs the export tools and writes a WAV music file, then clears
        // the prompter's scripted answers before pressing start.
        f5->setFrameMode(mode);
        installExportTools(root);
        f5->m.setText(writeTone(tmp.path() + "/music.wav"));
        prompter.answers = {};
        f5->C_Click();
    }
};

TEST_F(ExportPicturesTest, WidePicturesNamesOrderAndPlacement) {
    f5->Cb0.setText("专辑1");
    saveFixture("JPG/1/a.png", quadrants(400, 300), "PNG");   // 4:3
    saveFixture("JPG/1/b.JPG", quadrants(370, 200), "JPG");   // 1.85: in the band, a little short
    saveFixture("JPG/1/c.jpeg", quadrants(400, 300), "JPG");  // not a listed extension
    saveFixture("JPG/1/d.bmp", quadrants(300, 400), "BMP");   // portrait
    writeFile("JPG/1/e.png", "not a picture");                // unreadable: left out
    saveFixture("JPG/1/u.gif", quadrants(840, 360), "PNG");   // 21:9 (read by content)
    saveFixture("jpg-s/piantou.bmp", quadrants(800, 600), "BMP");
    QDir().mkpath(path("jpg-s/av"));

    // The step is called directly, without the start button, so only the wide pictures and their
    // list are checked here.
    ASSERT_EQ(f5->MakeWidePictures().outcome, Form5::StepResult::Done);
    EXPECT_EQ(shownTexts(), QStringList{kWait});
    EXPECT_EQ(prompter.shown[0].title, form->Caption());
    // i counts every listed file: c.jpeg is 3, e.png 5, t.txt 6.
    EXPECT_EQ(listed(), (QStringList{"piantou_kuanpin.bmp", "1-1-a.png.bmp", "1-2-b.JPG.bmp", "1-4-d.bmp.bmp",
                                     "1-7-u.gif.bmp"}));
    // The title picture is written beside piantou.bmp in jpg-s, not into av, unlike every album
    // picture.
    EXPECT_EQ(f5->lstDIBList.List(0), sys::AppFolder::resolve(path("jpg-s/piantou_kuanpin.bmp")));
    EXPECT_EQ(f5->lstDIBList.List(1), av("1-1-a.png.bmp"));
    // e.png cannot be read, so no picture is written for it, yet it still uses up its number 5.
    EXPECT_FALSE(QFileInfo::exists(av("1-5-e.png.bmp")));
    EXPECT_EQ(f5->File1.Pattern(), "*.bmp");
    EXPECT_EQ(f5->File1.ListIndex(), -1);

    struct Probe { const char* file; int x, y; QRgb colour; };
    const Probe probes[] = {
        // The title: 1920 x 1203 from the corner, split at (480, 401), bottom cut.
        {"piantou_kuanpin.bmp", 476, 397, TopLeft}, {"piantou_kuanpin.bmp", 484, 405, BottomRight},
        {"piantou_kuanpin.bmp", 1919, 1079, BottomRight},
        // 4:3 at (0, -180) 1920 x 1440: split at (480, -180 + 480).
        {"1-1-a.png.bmp", 476, 296, TopLeft}, {"1-1-a.png.bmp", 484, 296, TopRight},
        {"1-1-a.png.bmp", 476, 304, BottomLeft}, {"1-1-a.png.bmp", 1919, 1079, BottomRight},
        // 1.85 from the corner, 1920 x 1038 (a JPEG: probes away from its colour edges, split at
        // (477, 343)); the strip below is black, not the 4:3 picture before it.
        {"1-2-b.JPG.bmp", 200, 150, TopLeft}, {"1-2-b.JPG.bmp", 1000, 700, BottomRight},
        {"1-2-b.JPG.bmp", 1000, 150, TopRight}, {"1-2-b.JPG.bmp", 200, 700, BottomLeft},
        {"1-2-b.JPG.bmp", 1000, 1034, BottomRight}, {"1-2-b.JPG.bmp", 1000, 1042, Black},
        {"1-2-b.JPG.bmp", 10, 1079, Black},
        // 3:4 at (0, -740) 1920 x 2560: split at (480, -740 + 853).
        {"1-4-d.bmp.bmp", 476, 109, TopLeft}, {"1-4-d.bmp.bmp", 484, 117, BottomRight},
        // 21:9 centred at (-300, 0) 2520 x 1080, both sides cut: split at (330, 360).
        {"1-7-u.gif.bmp", 326, 356, TopLeft}, {"1-7-u.gif.bmp", 334, 364, BottomRight},
        {"1-7-u.gif.bmp", 0, 0, TopLeft},
    };
    for (const Probe& p : probes) {
        const QImage img(av(p.file).replace(QLatin1String("/av/piantou_kuanpin"), QLatin1String("/piantou_kuanpin")));
        // Every output is 1920 x 1080, whatever the shape of its source.
        ASSERT_EQ(img.size(), QSize(1920, 1080)) << p.file;
        EXPECT_TRUE(near(img.pixel(p.x, p.y), p.colour)) << p.file << " at " << p.x << "," << p.y;
    }
}

TEST_F(ExportPicturesTest, EmptyAlbumsEndTheExportWithTheirMessages) {
    // The folder paths as they appear inside the messages, each with a trailing slash.
    const QString shown2 = root + "/JPG/2/", shown3 = root + "/JPG/3/";
    const QString advice = QStringLiteral("，请返回主界面，点[击Kelvo文件-图片导入]添加照片。");
    writeFile("JPG/3/t.txt", "3 旅行\n");
    struct Case { int album; QString message; };
    const Case cases[] = {
        {2, "该专辑(" + shown2 + ")还没有照片" + advice},   // no folder at all
        {3, "专辑(" + shown3 + ")无照片" + advice},         // only its name file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.album);
        // Standard pictures are written so that the list holds 3 entries and the start gets past
        // the list checks to the wide step, where the empty album is found.
        standardPictures(c.album, 3);
        f5->Cb0.setText(QString("专辑%1").arg(c.album));
        f5->Cb0_Click();
        ASSERT_EQ(f5->lstDIBList.ListCount(), 3);
        prompter.shown.clear();
        pressStart(kModeWide);
        EXPECT_EQ(shownTexts(), (QStringList{kWait, c.message}));
        EXPECT_FALSE(f5->Timer1.Running());
        EXPECT_TRUE(f5->C.Enabled());
        EXPECT_EQ(f5->C.Caption(), "开始制作视频");
        // After the failure the list holds only the loading line, which the wide step wrote before
        // it found the album empty.
        EXPECT_EQ(listed(), QStringList{"原图载入......"}) << "the list stays as it is";
        EXPECT_EQ(f5->File1.Pattern(), "*.bmp");
    }
}

TEST_F(ExportPicturesTest, TemplatePicturesFrameEveryItemInPlace) {
    saveFixture("jpg-s/piantou.bmp", quadrants(800, 600), "BMP");
    standardPictures(1, 2);
    f5->Cb0.setText("专辑1");
    f5->Cb0_Click();
    // A listed picture that no longer exists: the template step skips it, so it gets no output
    // file 1-4-.bmp.
    f5->lstDIBList.AddItem(path("jpg-s/1-09.bmp"));   // gone since: left out
    ASSERT_EQ(f5->lstDIBList.ListCount(), 4);
    // A 16:9 attempt first leaves the work box wide.
    saveFixture("JPG/1/a.png", quadrants(400, 300), "PNG");
    saveFixture("JPG/1/b.png", quadrants(400, 300), "PNG");
    QDir().mkpath(path("jpg-s/av"));
    // The wide step runs first so that the template step starts with a 1920 x 1080 work box; the
    // 800 x 600 check below shows that the step sizes it back to the template.
    Form5::StepResult wide = f5->MakeWidePictures();
    ASSERT_EQ(wide.outcome, Form5::StepResult::Done);
    // The wide step replaced the list, so it is built again and the missing entry added again.
    f5->Cb0_Click();
    f5->lstDIBList.AddItem(path("jpg-s/1-09.bmp"));
    prompter.shown.clear();

    ASSERT_EQ(f5->MakeTemplatePictures().outcome, Form5::StepResult::Done);
    EXPECT_EQ(shownTexts(), (QStringList{"需要加载模板，可能需要等待几秒到数十秒。\n请耐心等待，不要进行其他操作...",
                                         "当前模板宝宝成长"}));
    EXPECT_EQ(listed(), (QStringList{"1-1-.bmp", "1-2-.bmp", "1-3-.bmp"}));
    EXPECT_EQ(f5->lstDIBList.List(0), av("1-1-.bmp"));
    EXPECT_FALSE(QFileInfo::exists(av("1-4-.bmp")));

    const QImage title(av("1-1-.bmp"));
    ASSERT_EQ(title.size(), QSize(800, 600));
    // The title is item 1: its quadrants in the 640 x 480 region, split at (80 + 160, 60 + 160).
    EXPECT_TRUE(near(title.pixel(236, 216), TopLeft));
    EXPECT_TRUE(near(title.pixel(244, 224), BottomRight));
    EXPECT_TRUE(near(title.pixel(5, 5), kTemplate)) << "template outside the frame";
    EXPECT_TRUE(near(title.pixel(760, 580), kTemplate));
    // Points on the white frame drawn around the 640 x 480 region, including its corner.
    for (const QPoint& white : {QPoint(79, 300), QPoint(82, 300), QPoint(721, 541), QPoint(400, 59), QPoint(74, 54),
                                QPoint(86, 66), QPoint(74, 66), QPoint(78, 58)})
        EXPECT_EQ(title.pixel(white), White) << white.x() << "," << white.y();
    // Just outside the frame's corner the template shows again.
    EXPECT_TRUE(near(title.pixel(73, 53), kTemplate));
    const QImage second(av("1-2-.bmp"));
    EXPECT_TRUE(near(second.pixel(400, 300), qRgb(9, 40, 90)));
}

TEST_F(ExportPicturesTest, MissingTemplateEndsTheExportThroughItsFailurePath) {
    standardPictures(1, 3);
    form->StyleTemplateName = "没有这个模板";
    f5->Cb0.setText("专辑1");
    f5->Cb0_Click();
    prompter.shown.clear();
    pressStart(kModeTemplate);
    const QStringList texts = shownTexts();
    // The three messages are expected in order: the wait text, the name of the chosen template,
    // then the failure.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], "当前模板没有这个模板");
    EXPECT_EQ(texts[2], "视频制作失败：背景模板图片");
    EXPECT_FALSE(f5->Timer1.Running());
    EXPECT_TRUE(f5->C.Enabled());
    EXPECT_EQ(f5->C.Caption(), "开始制作视频");
    // The failure leaves the three listed standard pictures in place.
    EXPECT_EQ(f5->lstDIBList.ListCount(), 3);
}

TEST_F(ExportPicturesTest, WideModeWithNoReadablePictureFailsEvenWithATitle) {
    standardPictures(1, 3);
    // A readable title picture does not rescue the step when the album's only photo, a.jpg, cannot
    // be read.
    writePicture("jpg-s/piantou.bmp", 800, 600, qRgb(90, 20, 20));
    writeFile("JPG/1/a.jpg", "broken");
    f5->Cb0.setText("专辑1");
    f5->Cb0_Click();
    prompter.shown.clear();
    pressStart(kModeWide);
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().text, "视频制作失败：16:9宽频图片");
    EXPECT_EQ(f5->C.Caption(), "开始制作视频");
}

TEST_F(ExportPicturesTest, TitleButtonShowsTheDesignerWithoutBlocking) {
    f5->Text1.setText("1 宝宝");
    f5->片头制作_Click();
    // The designer is opened without blocking, so the test goes on while its window is open and
    // can read its fields.
    片头设计* d = f5->TitleDesigner();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Loaded());
    EXPECT_TRUE(d->window()->isVisible());
    EXPECT_FALSE(d->window()->isModal());
    // The title field gets the album name from Text1 without the leading number.
    EXPECT_EQ(d->FT.Text(), "宝宝");
    d->FT.setText("改过");
    f5->片头制作_Click();
    EXPECT_EQ(f5->TitleDesigner(), d) << "an open designer is shown again as it is";
    EXPECT_EQ(d->FT.Text(), "改过");
    // FC_Click(2) closes the designer, so the next press loads a new one and the earlier edit is
    // gone.
    d->FC_Click(2);
    f5->片头制作_Click();
    EXPECT_EQ(f5->TitleDesigner()->FT.Text(), "宝宝") << "after closing, a fresh load";
}

} // namespace
