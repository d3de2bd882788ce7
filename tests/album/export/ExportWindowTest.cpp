/*
 * Tests the export window by calling its handlers directly: each test takes the window from the
 * fixture's main window, sets controls, fires a handler such as Image1_MouseDown, Cb0_Click,
 * AC_Click or Timer1_Timer, and compares captions, lists, sizes and places with fixed values.
 * Messages and file dialogs go to the fixture's prompter and chooser, which keep what was shown or
 * asked. The chooser answers from its queue, and an empty queue acts as a cancel.
 */
#include "ExportFixture.h"

namespace {

class ExportWindowTest : public ExportFixture {};

// Reads a combo box's entries from index 0 to ListCount() - 1, so a whole list, order included, is
// compared in one check.
QStringList comboItems(const forms::ComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.ListCount(); ++i)
        out << box.List(i);
    return out;
}

TEST_F(ExportWindowTest, EachStageShowsItsCaptionAndOnlyDrawingCaptures) {
    Form5& w = main().form5();
    // Each stage with the caption it puts on the start button and whether isDrawingFrames() is
    // true; only Drawing is.
    const struct { Form5::Stage stage; const char* caption; bool drawing; } cases[] = {
        {Form5::Stage::Ready, "开始制作视频", false},
        {Form5::Stage::Drawing, "正在绘制效果，请勿进行其他操作 ", true},
        {Form5::Stage::HandedOver, "绘制效果完成...", false},
        {Form5::Stage::Compressing, "正在压缩视频，请勿进行其他操作 ", false},
        {Form5::Stage::Done, "制作完成，打开输出目录", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        w.setStage(c.stage);
        EXPECT_EQ(w.C.Caption(), c.caption);
        EXPECT_EQ(w.isDrawingFrames(), c.drawing);
        // The countdown writes its number on the caption; the stage stays what it was.
        w.ProgressCount = 0;
        w.Timer1_Timer();
        EXPECT_EQ(w.C.Caption(), QString(c.caption).left(16) + "19");
        EXPECT_EQ(w.stage(), c.stage);
        EXPECT_EQ(w.isDrawingFrames(), c.drawing);
    }
}

TEST_F(ExportWindowTest, DesignValuesAtLoad) {
    Form5& w = main().form5();
    EXPECT_EQ(w.Caption(), "导出视频");
    EXPECT_EQ(w.Cb0.Text(), "选择专辑");
    EXPECT_EQ(w.Cb0.ListCount(), 11);
    EXPECT_EQ(w.Cb0.List(0), "选择全部专辑");
    EXPECT_EQ(w.Cb0.List(10), "专辑10");
    EXPECT_EQ(w.txtFPS.Text(), "1");
    EXPECT_EQ(w.HScroll1.Min(), 1);
    EXPECT_EQ(w.HScroll1.Max(), 5);
    EXPECT_EQ(w.HScroll1.Value(), 1);
    EXPECT_EQ(w.xg.Caption(), "");
    EXPECT_EQ(items(w.lstDIBList), QStringList({"列表:用于制作视频"}));
    EXPECT_FALSE(w.File1.Visible());
    EXPECT_EQ(w.File1.Pattern(), "*.bmp");
    EXPECT_EQ(w.片头制作.Caption(), "片头设计 >>");
    EXPECT_EQ(w.Text1.Text(), "");
    EXPECT_EQ(w.C1.Value(), 1);
    EXPECT_EQ(w.C1.Caption(), "MP4标准视频分辨率");
    EXPECT_EQ(w.Cb1.Text(), "720*540");
    // Cb1 shows 720*540 but has no entries until a picker area fills it.
    EXPECT_EQ(w.Cb1.ListCount(), 0);
    EXPECT_EQ(w.C2.Value(), 0);
    EXPECT_EQ(w.Cb2.Text(), "选择分辨率");
    EXPECT_EQ(comboItems(w.Cb2), QStringList({"选择分辨率", "352*288", "176*144"}));
    EXPECT_EQ(w.C3.Value(), 0);
    EXPECT_EQ(w.AC.Caption(), "选择背景音乐文件");
    EXPECT_EQ(w.m.Text(), "");
    EXPECT_EQ(w.C.Caption(), "开始制作视频");
    EXPECT_TRUE(w.C.Enabled());
    for (forms::PictureBox* box : {&w.P1, &w.P2}) {
        EXPECT_FALSE(box->Visible());
        EXPECT_EQ(box->ClientWidth(), 800);
        EXPECT_EQ(box->ClientHeight(), 600);
        EXPECT_EQ(box->ScaleMode(), forms::PictureBox::ScalePixels);
    }
    // A loaded picture gives a work box its size.
    w.P2.setPicture(QImage(1596, 896, QImage::Format_RGB32));
    EXPECT_EQ(w.P2.ClientWidth(), 1596);
    EXPECT_FALSE(w.Timer1.Running());
    EXPECT_EQ(w.ProgressCount, 0);
    // Design places and sizes in twips; the mode line test converts twips to pixels at 15 twips
    // per pixel, so Cb0's left of 2160 is pixel 144.
    struct Place { forms::Control* c; int l, t, wd, h; };
    const Place places[] = {
        {&w.Label2, 360, 120, 5295, 495}, {&w.Cb0, 2160, 960, 1455, 300}, {&w.txtFPS, 4200, 960, 225, 285},
        {&w.HScroll1, 4320, 960, 1215, 255}, {&w.xg, 6480, 960, 3855, 255}, {&w.lstDIBList, 360, 1320, 5175, 2550},
        {&w.Text1, 2400, 4440, 2655, 270}, {&w.C3, 360, 5520, 5655, 300}, {&w.m, 2400, 5880, 3255, 375},
        {&w.C, 6000, 5040, 4335, 1095}, {&w.gg, 6120, 2350, 255, 200},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.c->Left(), p.l);
        EXPECT_EQ(p.c->Top(), p.t);
        EXPECT_EQ(p.c->Width(), p.wd);
        EXPECT_EQ(p.c->Height(), p.h);
    }
}

// The mode line ("相框类：" and the mode text) runs into the picker's top edge (rows 72 to 80): its
// text is drawn there, not hidden under the picker.
TEST_F(ExportWindowTest, ModeLineShowsWholeOverThePickersEdge) {
    Form5& w = main().form5();
    // A flat green picker, so the dark and red pixels counted over it come from text drawn on top.
    QImage picker(294, 250, QImage::Format_RGB32);
    picker.fill(qRgb(120, 200, 120));
    w.Image1.setPicture(picker);
    // Pixels of a colour in the overlap rows, from one twips column to another.
    auto inOverlap = [&](int fromTwips, int toTwips, const std::function<bool(QRgb)>& colour) {
        // The window is grabbed on each call, so a count taken after a click sees the new caption.
        // Rows run from 1080 / 15 = 72 up to (960 + 255) / 15 = 81, exclusive.
        const QImage shot = w.window()->grab().toImage();
        int n = 0;
        for (int y = 1080 / 15; y < (960 + 255) / 15; ++y)
            for (int x = fromTwips / 15; x < toTwips / 15; ++x)
                n += colour(shot.pixel(x, y));
        return n;
    };
    auto red = [](QRgb p) { return qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80; };
    auto dark = [](QRgb p) { return qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80; };
    // Twips 5880 to 6480 are pixels 392 to 431, left of xg, where 相框类： sits.
    EXPECT_GT(inOverlap(5880, 6480, dark), 10) << "相框类： is cut";
    // Before any pick xg's caption is empty, so its columns, pixels 432 to 685, show no red.
    EXPECT_EQ(inOverlap(6480, 5880 + 4410, red), 0);
    // Left button at (700, 700) twips lies in the picker's top-left area, which picks no frame and
    // writes the red mode text.
    w.Image1_MouseDown(1, 0, 700, 700);
    ASSERT_EQ(w.xg.Caption(), "已择无相框，输出视频将不带任何边框");
    EXPECT_GT(inOverlap(6480, 5880 + 4410, red), 20) << "the mode text is cut";
}

TEST_F(ExportWindowTest, PickerAreasAndTheirSteps) {
    const QStringList standard = {"800*600", "720*540", "600*450", "400*300"};
    const QStringList wide = {"720*405", "1280*720", "1920*1080"};
    struct Case {
        int x, y;
        const char* mode;   // nullptr: a dividing line, only the common steps run
        int markTop, markOffset;
        bool textOn, wideSizes;
    };
    // Picker areas in twips: with y below 1400, x below 1400 picks no frame, 1401 to 2799 the
    // current frame, 2801 and up the text frame; with y above 1400, x below 2000 picks the
    // background template, above 2000 the 16:9 wide mode. Points on x = 1400, 2800 or 2000, or on
    // y = 1400, change no mode. markOffset is the marker's distance from the picker's left.
    const Case cases[] = {
        {100, 100, "已择无相框，输出视频将不带任何边框", 2350, 200, false, false},
        {1399, 1399, "已择无相框，输出视频将不带任何边框", 2350, 200, false, false},
        {1401, 100, "已选择当前相框：婚礼爱情", 2350, 1730, false, false},
        {2799, 100, "已选择当前相框：婚礼爱情", 2350, 1730, false, false},
        {2801, 100, "已选择文字相框，请在左“文字相框”栏输入相框文字", 2350, 2910, true, false},
        {100, 1401, "已择当前背景模板作为相框", 4250, 290, false, false},
        {1999, 3700, "已择当前背景模板作为相框", 4250, 290, false, false},
        {2001, 1401, "16：9宽频模式无相框", 4250, 2120, false, true},
        {1400, 100, nullptr, 0, 0, false, false},
        {2800, 100, nullptr, 0, 0, false, false},
        {2000, 2000, nullptr, 0, 0, false, false},
        {100, 1400, nullptr, 0, 0, false, false},
        {3000, 1400, nullptr, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Form1& f = main();
        f.fff[5].setText("婚礼爱情");
        f.Check1.setValue(1);
        Form5& w = f.form5();
        // A marker caption, so that a dividing line leaving xg alone shows.
        w.xg.setCaption("before");
        w.Text1.setEnabled(true);
        w.Image1_MouseDown(1, 0, c.x, c.y);
        // Even on a dividing line the size list is rebuilt: four standard sizes showing 800*600,
        // or three wide ones showing 720*405.
        EXPECT_EQ(w.Cb1.Text(), c.wideSizes ? "720*405" : "800*600");
        EXPECT_EQ(comboItems(w.Cb1), c.wideSizes ? wide : standard);
        EXPECT_EQ(w.Text1.Enabled(), c.textOn);
        EXPECT_EQ(w.Text1.BackColor(), c.textOn ? qRgb(255, 255, 255) : qRgb(211, 211, 211));
        EXPECT_EQ(w.C2.Enabled(), !c.wideSizes);
        EXPECT_EQ(w.Cb2.Enabled(), !c.wideSizes);
        EXPECT_EQ(f.fff[5].Text(), c.textOn ? "文字相框" : "婚礼爱情");
        EXPECT_EQ(f.Check1.Value(), c.textOn ? 0 : 1);
        // In the text mode Check1 drops to 0 and Timer2 stops; in every other case, dividing lines
        // included, Timer2 runs.
        EXPECT_EQ(f.Timer2.Running(), !c.textOn);
        if (!c.mode) {
            EXPECT_EQ(w.xg.Caption(), "before");
            EXPECT_EQ(w.gg.Top(), 2350);
            EXPECT_EQ(w.gg.Left(), 6120);
            continue;
        }
        EXPECT_EQ(w.xg.Caption(), QString::fromUtf8(c.mode));
        EXPECT_EQ(w.gg.Top(), c.markTop);
        EXPECT_EQ(w.gg.Left(), w.Image1.Left() + c.markOffset);
        // The marker lies above the picker.
        const QObjectList& stack = w.window()->children();
        // children() keeps siblings in stacking order, the last painted on top, so a higher index
        // for gg means it is drawn over Image1.
        EXPECT_GT(stack.indexOf(w.gg.widget()), stack.indexOf(w.Image1.widget()));
    }
}

TEST_F(ExportWindowTest, WideThenNoneKeeps3gpOffAndFrameNameDefaults) {
    Form1& f = main();
    Form5& w = f.form5();
    // C2 is ticked first, to show that wide mode disables it but keeps its value.
    w.C2.setValue(1);
    w.Image1_MouseDown(1, 0, kPickWide.x, kPickWide.y);
    w.Image1_MouseDown(1, 0, kPickNone.x, kPickNone.y);
    EXPECT_EQ(w.xg.Caption(), "已择无相框，输出视频将不带任何边框");
    EXPECT_EQ(w.Cb1.Text(), "800*600");
    EXPECT_EQ(w.Cb1.ListCount(), 4);
    EXPECT_FALSE(w.C2.Enabled());
    EXPECT_FALSE(w.Cb2.Enabled());
    EXPECT_EQ(w.C2.Value(), 1);
    // No frame chosen in the main window: the current-frame text names the default.
    w.Image1_MouseDown(1, 0, kPickCurrent.x, kPickCurrent.y);
    EXPECT_EQ(w.xg.Caption(), "已选择当前相框：默认");
    // A reload brings the design values back.
    w.Unload();
    Form5& again = f.form5();
    EXPECT_TRUE(again.C2.Enabled());
    EXPECT_EQ(again.xg.Caption(), "");
}

TEST_F(ExportWindowTest, ListRule) {
    writeFile("JPG/1/t.txt", "春游");
    standardPictures(1, 2);
    // Names left out of every list: 1-03.BMP for its upper-case extension, 1-04.jpg by the *.bmp
    // pattern, and 1x.bmp; 10-05.bmp and 2-01.bmp belong to albums 10 and 2 only.
    for (const char* name : {"10-05.bmp", "1-03.BMP", "2-01.bmp", "1-04.jpg", "piantou.bmp", "1x.bmp"})
        writePicture(QString("jpg-s/") + name, 8, 8, qRgb(1, 2, 3));
    Form1& f = main();
    Form5& w = f.form5();
    writePicture("jpg-s/piantou.bmp", 8, 8, qRgb(1, 2, 3));   // the load cleared the old one
    const QString s = path("jpg-s/");
    struct Case { const char* choice; QStringList list; const char* text; };
    // piantou.bmp comes first, then the album's own pictures; a choice that names no album lists
    // piantou.bmp alone and leaves Text1 as it was, while an album without t.txt clears it.
    const Case cases[] = {
        {"专辑1", {s + "piantou.bmp", s + "1-01.bmp", s + "1-02.bmp"}, "春游"},
        {"专辑10", {s + "piantou.bmp", s + "10-05.bmp"}, ""},
        {"专辑2", {s + "piantou.bmp", s + "2-01.bmp"}, ""},
        {"选择全部专辑", {s + "piantou.bmp"}, "keep"},
        {"专辑x", {s + "piantou.bmp"}, "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        w.Text1.setText("keep");
        w.Cb0.setText(QString::fromUtf8(c.choice));
        w.Cb0_Click();
        EXPECT_EQ(items(w.lstDIBList), c.list);
        EXPECT_EQ(w.Text1.Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(w.File1.Pattern(), "*.bmp");
    }
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(ExportWindowTest, FiftyPicturesAreListedWholeAndTheFiftyFirstIsCutWithOneMessage) {
    standardPictures(2, 50);
    standardPictures(3, 51);
    Form1& f = main();
    Form5& w = f.form5();
    w.Cb0.setText("专辑2");
    w.Cb0_Click();
    EXPECT_EQ(w.lstDIBList.ListCount(), 50);
    EXPECT_TRUE(prompter.shown.empty());
    w.Cb0.setText("专辑3");
    w.Cb0_Click();
    // The cut comes with one OK-only message titled like the main window; fifty entries stay, the
    // last being 3-50.bmp.
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, "多于50张的图片需要15分钟以上制作时间，将被截出。");
    EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::OkOnly);
    EXPECT_EQ(prompter.shown[0].title, f.Caption());
    EXPECT_EQ(w.lstDIBList.ListCount(), 50);
    EXPECT_EQ(w.lstDIBList.List(49), path("jpg-s/3-50.bmp"));
}

TEST_F(ExportWindowTest, MusicDialogTakesOneFileAndCancelGivesBackTheLastChoice) {
    Form5& w = main().form5();
    w.AC_Click();   // cancelled before any choice
    ASSERT_EQ(chooser.requests.size(), 1u);
    const auto& r = chooser.requests[0];
    // One request per click: an open dialog with the Mp3 and Wav filters in that order.
    EXPECT_EQ(r.mode, forms::FileChooser::Mode::Open);
    const std::vector<forms::FileChooser::Filter> filters = {{"Mp3文件", {"*.mp3"}}, {"Wav文件", {"*.wav"}}};
    EXPECT_EQ(r.filters, filters);
    EXPECT_EQ(w.m.Text(), "");
    // A queued answer of one file and filter 0; the upper-case .MP3 is taken as it is.
    chooser.answers.push_back(forms::FileChooser::Result{{"/home/u/Music/歌.MP3"}, 0});
    w.AC_Click();
    EXPECT_EQ(w.m.Text(), "/home/u/Music/歌.MP3");
    w.AC_Click();   // cancelled
    EXPECT_EQ(w.m.Text(), "/home/u/Music/歌.MP3");
    // The dialog is given the last choice as its file name.
    EXPECT_EQ(chooser.requests.back().fileName, "/home/u/Music/歌.MP3");
}

TEST_F(ExportWindowTest, SmallHandlers) {
    Form5& w = main().form5();
    // C3 ticks C1 whichever way it goes.
    w.C1.setValue(0);
    // C1 is set to 0 before each click, so that C3's tick of C1 shows both when C3 turns on and
    // when it turns off.
    w.C3.fireClick();
    EXPECT_EQ(w.C3.Value(), 1);
    EXPECT_EQ(w.C1.Value(), 1);
    w.C1.setValue(0);
    w.C3.fireClick();
    EXPECT_EQ(w.C3.Value(), 0);
    EXPECT_EQ(w.C1.Value(), 1);
    // The speed control writes its value; typing stays possible.
    w.HScroll1.setValue(5);
    EXPECT_EQ(w.txtFPS.Text(), "5");
    // The scroll bar's range of 1 to 5 does not bound typed text.
    w.txtFPS.setText("-8");
    EXPECT_EQ(w.txtFPS.Text(), "-8");
    // A list click only selects.
    w.lstDIBList.AddItem("a");
    w.lstDIBList.setListIndex(1);
    EXPECT_EQ(w.lstDIBList.ListIndex(), 1);
    EXPECT_EQ(w.lstDIBList.ListCount(), 2);
    // The title designer button does not touch the export.
    w.片头制作.fireClick();
    EXPECT_EQ(w.C.Caption(), kStartCaption);
}

} // namespace
