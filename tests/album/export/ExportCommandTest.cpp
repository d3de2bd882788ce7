/*
 * Drives the export window Form5 through its C_Click press from the main window Form1, with a fake
 * prompter that records each box and hands back scripted answers, and a fake launcher that records
 * opened folders and started processes. The tests cover the order of the checks before an export,
 * the five picker modes of the first press, refusals made before anything is captured, the ways an
 * export ends, slideshow ticks (Timer2_Timer) arriving while a box is open, and a real capture of
 * album 1. Each case sets up its pictures with standardPictures and main() before pressing, and
 * prompter.whileShown lets a test act or look at state while a box is still open.
 */
#include "ExportFixture.h"
#include "platform/forms/Picture.h"

#include <QPointer>

namespace {

// Makes path and tmp public, so the case lambdas that take the fixture by reference can reach
// them.
class ExportCommandTest : public ExportFixture {
public:
    using ExportFixture::path;
    using ExportFixture::tmp;

protected:
    // Seeds temp with three work files of an export (z.avi, z.bat, z.txt), its outputs and one
    // unrelated file, so each test can check which of them a press deletes.
    void workAndOutputFiles() {
        for (const char* name : {"z.avi", "z.bat", "z.txt", "z.mp4", "z.3GP", "z.exe", "notes.txt"})
            writeFile(QString("temp/") + name, "x");
    }
};

// Each case changes one setting on a ready window and presses once. A failing case must show
// exactly one box with the first failed check's text, so the cases also fix the order of the
// checks: in "program before 3gp size" the program message wins over the missing 3GP size.
TEST_F(ExportCommandTest, ChecksInOrderWithTheirTextsAndIcons) {
    const QString few = QStringLiteral(
        "图片应当在3张以上，请重新选择专辑。图片不足请回到主页添加图片。若已经添加了图片，首次制作专辑视频要求在首页等待本专辑播放完毕，才能正确加载。");
    const QString many = QStringLiteral(
        "建议图片控制在100张以内，否则可能等待较长时间，建议减少开机启动的程序，删除各种影音、浏览器、输入法及来路不明的垃圾程序！");
    struct Case {
        const char* name;
        std::function<void(Form5&)> set;
        QString text;   // empty: every check passes
        // Added to OkOnly in the expected buttons; 0 means no icon flag.
        int icon;
    };
    // Builds a setter that fills lstDIBList with n made-up paths, to probe both bounds: 2 and 101
    // items fail, 3 and 100 pass.
    auto items = [](int n) {
        return [n](Form5& w) {
            w.lstDIBList.Clear();
            for (int i = 0; i < n; ++i)
                w.lstDIBList.AddItem(QString("/x/%1.bmp").arg(i));
        };
    };
    const Case cases[] = {
        {"no output", [](Form5& w) { w.C1.setValue(0); }, "MP4视频，3GP视频，必须勾选一项", sys::Prompter::Exclamation},
        {"greyed outputs", [](Form5& w) { w.C1.setValue(2); w.C2.setValue(2); }, "MP4视频，3GP视频，必须勾选一项",
         sys::Prompter::Exclamation},
        {"mp4 size", [](Form5& w) { w.Cb1.setText("选择分辨率"); }, "请选择MP4视频的分辨率", 0},
        {"music", [](Form5& w) { w.m.setText(""); }, "请选择背景音乐", 0},
        {"3gp size", [](Form5& w) { w.C2.setValue(1); }, "请选择3GP视频的分辨率", 0},
        // The program ticks the MP4; the user takes it away again.
        {"program alone", [](Form5& w) { w.C3.setValue(1); w.C1.setValue(0); }, "MP4视频，3GP视频，必须勾选一项",
         sys::Prompter::Exclamation},
        {"program without mp4", [](Form5& w) { w.C3.setValue(1); w.C1.setValue(0); w.C2.setValue(1); w.Cb2.setText("176*144"); },
         kProgramNeedsMp4, sys::Prompter::Exclamation},
        {"program, greyed mp4", [](Form5& w) { w.C3.setValue(1); w.C1.setValue(2); w.C2.setValue(1); w.Cb2.setText("176*144"); },
         kProgramNeedsMp4, sys::Prompter::Exclamation},
        {"program before 3gp size", [](Form5& w) { w.C3.setValue(1); w.C1.setValue(0); w.C2.setValue(1); },
         kProgramNeedsMp4, sys::Prompter::Exclamation},
        {"program with mp4 and 3gp", [](Form5& w) { w.C3.setValue(1); w.C2.setValue(1); w.Cb2.setText("176*144"); }, "", 0},
        {"3gp alone", [](Form5& w) { w.C1.setValue(0); w.m.setText(""); w.C2.setValue(1); w.Cb2.setText("176*144"); },
         "", 0},
        {"101 items", items(101), many, 0},
        {"100 items", items(100), "", 0},
        {"2 items", items(2), few, 0},
        {"3 items", items(3), "", 0},
        {"all albums", [](Form5& w) { w.Cb0.setText("选择全部专辑"); }, "请选择专辑", 0},
        {"typed 12", [](Form5& w) { w.Cb0.setText("12"); }, "请选择专辑", 0},
        {"typed x", [](Form5& w) { w.Cb0.setText("专辑x"); }, "请选择专辑", 0},
        {"typed 03", [](Form5& w) { w.Cb0.setText("03"); }, "请选择专辑", 0},
        {"album 10", [](Form5& w) { w.Cb0.setText("专辑10"); }, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass sets up its pictures and window again, so one case's settings do not carry
        // into the next.
        standardPictures(1, 3);
        Form1& f = main();
        Form5& w = ready(f);
        c.set(w);
        workAndOutputFiles();
        prompter.shown.clear();
        // A passing case ends at the question; answering No keeps the rest of the export from
        // running.
        prompter.answers = {sys::Prompter::No};
        w.C_Click();
        // Either a refusal or the question is always shown, so an empty list means the press did
        // nothing.
        ASSERT_FALSE(prompter.shown.empty());
        if (c.text.isEmpty()) {
            // Passed: the none mode goes straight to the question.
            EXPECT_EQ(prompter.shown[0].text, kQuestion);
            EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::YesNo);
            EXPECT_EQ(prompter.shown[0].title, "压缩视频");
        } else {
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].text, c.text);
            // Buttons and icon combine by adding their flag values, so the expected value is their
            // sum.
            EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::OkOnly + c.icon);
            EXPECT_EQ(prompter.shown[0].title, f.Caption());
            // A refusal leaves the window ready for another press: start caption, enabled, timer
            // stopped.
            EXPECT_EQ(w.C.Caption(), kStartCaption);
            EXPECT_TRUE(w.C.Enabled());
            EXPECT_FALSE(w.Timer1.Running());
        }
        // Only the work files of an export go; its outputs and other files stay.
        EXPECT_EQ(tempFiles(), QStringList({"notes.txt", "z.3GP", "z.exe", "z.mp4"}));
        // The frame folder under jpg-s exists after the press, whether a check failed or not.
        EXPECT_TRUE(QFileInfo(path("jpg-s/av")).isDir());
    }
}

// In Stage::Done the press only opens the temp folder: nothing is started, no box is shown, and
// all seven seeded files stay.
TEST_F(ExportCommandTest, OpenFolderPressOnlyOpensTheWorkFolder) {
    standardPictures(1, 3);
    Form1& f = main();
    Form5& w = ready(f);
    workAndOutputFiles();
    w.setStage(Form5::Stage::Done);
    w.C_Click();
    EXPECT_EQ(launcher.opened, QStringList({path("temp/")}));
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(tempFiles().size(), 7);
    EXPECT_EQ(w.C.Caption(), "制作完成，打开输出目录");
}

// Checks the two progress captions are exactly 16 characters long, then walks each picker mode
// through its first press: the boxes shown in order, whether a hand-over to the slideshow is
// pending, and the state left behind.
TEST_F(ExportCommandTest, CaptionsAndStatesOfEachMode) {
    EXPECT_EQ(kDrawingCaption.size(), 16);
    EXPECT_EQ(kCompressingCaption.size(), 16);
    struct Case {
        const char* name;
        PickerPress mode;
        QStringList boxes;   // in order
        bool handOver;
    };
    const Case cases[] = {
        {"none", kPickNone, {kQuestion}, false},
        // Album 2 has no folder: the 16:9 mode ends the export with its own message.
        {"16:9", kPickWide,
         {"为保证质量，16:9宽屏需要加载原图，可能需要等待几秒到数十秒。\n请耐心等待...",
          "该专辑(" + path("JPG/2/") + ")还没有照片，请返回主界面，点[击Kelvo文件-图片导入]添加照片。"},
         false},
        // No template is installed here.
        {"template", kPickTemplate,
         {"需要加载模板，可能需要等待几秒到数十秒。\n请耐心等待，不要进行其他操作...", "当前模板宝宝成长",
          "视频制作失败：背景模板图片\n原有的 z.mp4 保持不变。"},
         false},
        {"current frame", kPickCurrent, {}, true},
        {"text frame", kPickText, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standardPictures(2, 3);
        Form1& f = main();
        // CurrentAlbum starts at 5 while the export is for album 2, so the hand-over cases can
        // show that it was switched to 2.
        f.CurrentAlbum = 5;
        Form5& w = ready(f, 2, c.mode);
        writeFile("temp/z.mp4", "old");
        QString captionInQuestion;
        bool enabledInQuestion = true;
        int timerInQuestion = 0;
        // The state while the question is open is gone once the press returns, so this hook
        // records it from inside the box.
        prompter.whileShown = [&] {
            if (prompter.shown.back().text == kQuestion) {
                captionInQuestion = w.C.Caption();
                enabledInQuestion = w.C.Enabled();
                // The interval is recorded only while the timer runs, so 0 means the timer was
                // stopped.
                timerInQuestion = w.Timer1.Running() ? w.Timer1.Interval() : 0;
            }
        };
        w.C_Click();
        EXPECT_EQ(shownTexts(), c.boxes);
        // Every mode minimizes the main window, whatever happens after.
        EXPECT_EQ(f.WindowState(), forms::Form::Minimized);
        EXPECT_EQ(w.HandOverPending(), c.handOver);
        EXPECT_FALSE(w.CommandRunning());
        if (c.handOver) {
            // The first press returns at once with the slideshow capturing the album.
            EXPECT_EQ(w.C.Caption(), kDrawingCaption);
            EXPECT_FALSE(w.C.Enabled());
            EXPECT_TRUE(w.Timer1.Running());
            EXPECT_EQ(w.Timer1.Interval(), 200);
            EXPECT_EQ(f.CurrentAlbum, 2);
            EXPECT_EQ(f.CurrentPicture, 0);
            EXPECT_EQ(f.Check1.Value(), 1);
            EXPECT_TRUE(f.Timer2.Running());
            // The first press of a hand-over deletes nothing: the earlier z.mp4 is still there.
            EXPECT_TRUE(QFileInfo::exists(path("temp/z.mp4")));
        } else if (c.boxes == QStringList{kQuestion}) {
            // Making the video wrote the AVI file and started the batch; the watch follows it.
            EXPECT_EQ(w.C.Caption(), kCompressingCaption);
            EXPECT_FALSE(w.C.Enabled());
            EXPECT_TRUE(w.Timer1.Running());
            EXPECT_TRUE(QFileInfo::exists(path("temp/z.avi")));
            ASSERT_FALSE(launcher.started.empty());
            EXPECT_EQ(launcher.started.back().argv, QStringList({"/bin/sh", path("temp/z.bat")}));
        } else {
            // A failed step ends the export.
            EXPECT_EQ(w.C.Caption(), kStartCaption);
            EXPECT_TRUE(w.C.Enabled());
            EXPECT_FALSE(w.Timer1.Running());
            if (prompter.shown.back().text.startsWith("视频制作失败")) {
                EXPECT_EQ(prompter.shown.back().buttons, sys::Prompter::OkOnly + sys::Prompter::Exclamation);
            }
        }
        // Whenever the question appeared, the window was still showing the drawing caption,
        // disabled, with the 200 ms timer; Check1 ended at 0.
        if (c.boxes.contains(kQuestion)) {
            EXPECT_EQ(captionInQuestion, kDrawingCaption);
            EXPECT_FALSE(enabledInQuestion);
            EXPECT_EQ(timerInQuestion, 200);
            EXPECT_EQ(f.Check1.Value(), 0);
            // Making the video began: the old outputs stay until the batch has made and checked new ones.
            EXPECT_EQ(read(path("temp/z.mp4")), "old");
            // ProgressCount is 0 when making the video has just begun.
            EXPECT_EQ(w.ProgressCount, 0);
        }
    }
}

// Answering No unloads Form5 and stops its timer; f.form5() then hands back a window with its
// design texts, not the ones set before.
TEST_F(ExportCommandTest, NoToTheQuestionUnloadsTheWindow) {
    standardPictures(1, 3);
    Form1& f = main();
    Form5& w = ready(f);
    prompter.answers = {sys::Prompter::No};
    w.C_Click();
    EXPECT_EQ(shownTexts(), QStringList({kQuestion}));
    EXPECT_FALSE(w.Loaded());
    EXPECT_FALSE(w.Timer1.Running());
    // The next touch loads a fresh window with its design values.
    EXPECT_EQ(f.form5().Cb0.Text(), "选择专辑");
    EXPECT_EQ(f.form5().C.Caption(), kStartCaption);
}

// What making the video would fail on is refused before anything is captured: a box that says what,
// and nothing starts. The same on the slideshow's call ends the export before the AVI file.
TEST_F(ExportCommandTest, RefusedBeforeTheCaptureWhenPhaseTwoCouldNotRun) {
    // Each arrange breaks one thing making the video needs and returns the exact box text the
    // press must show.
    struct Case {
        const char* name;
        std::function<QString(ExportCommandTest&, Form5&)> arrange;   // gives the expected box
    };
    const Case cases[] = {
        {"music removed after choosing it",
         [](ExportCommandTest&, Form5& w) {
             QFile::remove(w.m.Text());
             return "找不到背景音乐文件：" + w.m.Text() + "\n请重新选择背景音乐。";
         }},
        {"music that holds no sound",
         [](ExportCommandTest&, Form5& w) {
             QImage img(16, 16, QImage::Format_RGB32);
             img.fill(Qt::red);
             img.save(w.m.Text(), "PNG");
             return "背景音乐文件无法解码，不是可用的声音文件：" + w.m.Text() + "\n请重新选择背景音乐。";
         }},
        {"music that is a folder",
         [](ExportCommandTest& t, Form5& w) {
             w.m.setText(t.tmp.path());
             return "背景音乐不是文件：" + t.tmp.path() + "\n请重新选择背景音乐。";
         }},
        {"typed MP4 size past the encoder",
         [](ExportCommandTest&, Form5& w) {
             // 9000 is past the 8190 upper bound named in the expected message.
             w.Cb1.setText("9000*600");
             return QString("MP4视频的分辨率“9000*600”无法使用：宽和高应在16到8190之间，写成 宽*高，如 800*600。");
         }},
        {"typed 3GP size H.263 cannot code",
         [](ExportCommandTest&, Form5& w) {
             w.C2.setValue(1);
             // 320*240 is not among the five sizes the expected message lists.
             w.Cb2.setText("320*240");
             return QString("3GP视频的分辨率“320*240”无法使用：3GP视频只能是 128*96、176*144、352*288、704*576、1408*1152。");
         }},
        {"no converter",
         [](ExportCommandTest& t, Form5&) {
             QFile::remove(t.path("vencode"));
             return "缺少视频转换程序：" + t.path("vencode") + "\n请重新安装本软件。";
         }},
        {"program without the MP4 it carries",
         [](ExportCommandTest&, Form5& w) {
             w.C3.setValue(1);
             w.C1.setValue(0);
             w.C2.setValue(1);
             w.Cb2.setText("352*288");
             return kProgramNeedsMp4;
         }},
        {"no module for the program",
         [](ExportCommandTest& t, Form5& w) {
             QFile::remove(t.path("KelvoVU4-3ZErir/VU4-3ZErir.sfx"));
             w.C3.setValue(1);
             return "缺少自运行模块：" + t.path("KelvoVU4-3ZErir/VU4-3ZErir.sfx") + "\n请重新安装本软件。";
         }},
    };
    for (const Case& c : cases) {
        // Runs every case in the none mode and the current-frame mode, so the refusal is proven
        // both on the direct path and on the first press of a hand-over.
        for (const PickerPress mode : {kPickNone, kPickCurrent}) {
            SCOPED_TRACE(std::string(c.name) + (mode.x == kPickNone.x ? " none" : " current frame"));
            // The cases delete or overwrite files under root, so each pass clears it before
            // setting up again.
            QDir(root).removeRecursively();
            standardPictures(1, 3);
            Form1& f = main();
            f.CurrentAlbum = 5;
            Form5& w = ready(f, 1, mode);
            const QString box = c.arrange(*this, w);
            prompter.shown.clear();
            w.C_Click();
            ASSERT_EQ(shownTexts(), QStringList{box});
            EXPECT_EQ(prompter.shown[0].buttons, sys::Prompter::OkOnly + sys::Prompter::Exclamation);
            EXPECT_EQ(w.C.Caption(), kStartCaption);
            EXPECT_TRUE(w.C.Enabled());
            EXPECT_FALSE(w.Timer1.Running());
            EXPECT_FALSE(w.HandOverPending());
            // Nothing of a capture began: Check1 stays 0, CurrentAlbum stays 5 and the main window
            // is not minimized.
            EXPECT_EQ(f.Check1.Value(), 0);
            EXPECT_EQ(f.CurrentAlbum, 5);
            EXPECT_NE(f.WindowState(), forms::Form::Minimized);
            EXPECT_FALSE(QFileInfo::exists(path("temp/z.avi")));
            EXPECT_TRUE(launcher.started.empty());
        }
    }
    // On the slideshow's call: the music went during the capture.
    QDir(root).removeRecursively();
    standardPictures(1, 3);
    Form1& f = main();
    Form5& w = ready(f, 1, kPickCurrent);
    writeFile("temp/z.mp4", "old");
    w.C_Click();
    // The first press passed its checks and left a hand-over pending; removing the music now can
    // only be caught on the second call.
    ASSERT_TRUE(w.HandOverPending());
    QFile::remove(w.m.Text());
    prompter.shown.clear();
    // Puts the window in the stage the slideshow's call finds it in, so the next press runs that
    // second call.
    w.setStage(Form5::Stage::HandedOver);
    w.C_Click();
    // The same refusal text comes wrapped in the failure prefix, with a line saying the old z.mp4
    // is kept.
    EXPECT_EQ(shownTexts(), QStringList{"视频制作失败：找不到背景音乐文件：" + w.m.Text() +
                                        "\n请重新选择背景音乐。\n原有的 z.mp4 保持不变。"});
    EXPECT_EQ(w.C.Caption(), kStartCaption);
    EXPECT_FALSE(QFileInfo::exists(path("temp/z.avi")));
    EXPECT_EQ(read(path("temp/z.mp4")), "old");
}

// Three endings: a check failing on the slideshow's call, a frame picture that cannot be written,
// and a cancelled step.
TEST_F(ExportCommandTest, FailuresEndTheExport) {
    // A failed check on the slideshow's call.
    {
        standardPictures(1, 3);
        Form1& f = main();
        Form5& w = ready(f, 1, kPickText);
        w.C_Click();
        ASSERT_TRUE(w.HandOverPending());
        // Clearing the music text after the first press makes the second call's own checks fail.
        w.m.setText("");
        w.setStage(Form5::Stage::HandedOver);
        w.C_Click();
        EXPECT_EQ(shownTexts(), QStringList({"视频制作失败：请选择背景音乐"}));
        EXPECT_EQ(w.C.Caption(), kStartCaption);
        EXPECT_TRUE(w.C.Enabled());
        EXPECT_FALSE(w.Timer1.Running());
        EXPECT_FALSE(w.HandOverPending());
        // No capture goes on: the next tick writes no frame.
        f.fff[6].setText("惟梦渐变");
        f.Timer2_Timer();
        EXPECT_TRUE(frameFiles().isEmpty());
    }
    // A frame picture that cannot be written: one message, the capture ends.
    {
        prompter.shown.clear();
        standardPictures(1, 3);
        Form1& f = main();
        Form5& w = ready(f, 1, kPickCurrent);
        w.C_Click();
        ASSERT_TRUE(w.HandOverPending());
        QDir(path("jpg-s/av")).removeRecursively();
        // A plain file where the frame folder should be makes writing the next frame picture fail.
        writeFile("jpg-s/av", "a file where the folder should be");
        f.Check1.setValue(0);
        f.fff[6].setText("惟梦渐变");
        f.Timer2_Timer();
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_TRUE(prompter.shown[0].text.startsWith("视频制作失败：保存效果图片 ")) << prompter.shown[0].text.toStdString();
        EXPECT_EQ(w.C.Caption(), kStartCaption);
        EXPECT_FALSE(w.Timer1.Running());
        EXPECT_FALSE(w.HandOverPending());
    }
    // A cancelled step ends it without a message.
    {
        prompter.shown.clear();
        Form1& f = main();
        Form5& w = f.form5();
        // Builds the Drawing state by hand, then ends it with a cancelled result: no box, and the
        // window goes back to idle.
        w.setStage(Form5::Stage::Drawing);
        w.C.setEnabled(false);
        w.Timer1.setInterval(200);
        w.Timer1.setEnabled(true);
        w.EndExport(Form5::StepResult::cancelled());
        EXPECT_TRUE(prompter.shown.empty());
        EXPECT_EQ(w.C.Caption(), kStartCaption);
        EXPECT_TRUE(w.C.Enabled());
        EXPECT_FALSE(w.Timer1.Running());
    }
}

// A slideshow tick inside each box of the export command, autoplay on and another album on show:
// it neither enters the command again nor captures frames.
TEST_F(ExportCommandTest, TicksInsideTheBoxesChangeNothing) {
    struct Case { const char* name; PickerPress mode; bool fromSlideshow; };
    // Two cases start from the slideshow's call, so the first press happens before the ticks.
    const Case cases[] = {
        {"none", kPickNone, false}, {"16:9", kPickWide, false}, {"template", kPickTemplate, false},
        {"current frame, slideshow's call", kPickCurrent, true}, {"text frame, slideshow's call", kPickText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePicture("JPG/1/a.png", 40, 30, qRgb(200, 0, 0));
        writePicture("JPG/2/a.png", 40, 30, qRgb(0, 200, 0));
        standardPictures(1, 3);
        Form1& f = main();
        Form5& w = ready(f, 1, c.mode);
        f.fff[6].setText("惟梦渐变");
        if (c.fromSlideshow) {
            w.C_Click();   // the first press
            ASSERT_TRUE(w.HandOverPending());
        }
        // Autoplay on and album 2 on show, so any tick that ran the capture would write frames.
        f.Check1.setValue(1);
        f.CurrentAlbum = 2;
        f.CurrentPicture = 1;
        // Empties the frame folder so any frame written inside a box would show up.
        QDir(path("jpg-s/av")).removeRecursively();
        QDir().mkpath(path("jpg-s/av"));
        prompter.shown.clear();
        int nested = 0;
        // Each box that opens runs a tick and a second press inside it; neither may show a box of
        // its own, which is why the shown count must equal the number of nested calls.
        prompter.whileShown = [&] {
            ++nested;
            f.Timer2_Timer();
            w.C_Click();   // a press while the command runs returns untouched
        };
        if (c.fromSlideshow)
            f.Timer2_Timer();   // album 2 is on show: the hand-over
        else
            w.C_Click();
        prompter.whileShown = nullptr;
        EXPECT_GT(nested, 0);
        // The question is asked at most once, however many nested calls reach the command.
        EXPECT_LE(countShown(kQuestion), 1);
        EXPECT_EQ(prompter.shown.size(), static_cast<size_t>(nested));
        EXPECT_TRUE(frameFiles().isEmpty()) << frameFiles().join(",").toStdString();
        EXPECT_FALSE(w.CommandRunning());
        EXPECT_FALSE(w.HandOverPending());
    }
}

// The real windows: album 1 captured in the text-frame mode, then the question.
class CaptureTest : public ExportCommandTest {
protected:
    // Set by startCapture; null until it runs.
    Form5* w = nullptr;
    // Writes album 1 with a text file and three 400 x 300 pictures, readies the text-frame mode,
    // scripts the answer to the question and gives the first press; returns the main window.
    Form1& startCapture(int answer) {
        writeFile("JPG/1/t.txt", "我们的夏天");
        writePicture("JPG/1/a.png", 400, 300, qRgb(200, 40, 40));
        writePicture("JPG/1/b.png", 400, 300, qRgb(40, 200, 40));
        writePicture("JPG/1/c.png", 400, 300, qRgb(40, 40, 200));
        standardPictures(1, 3);
        Form1& f = main();
        f.fff[6].setText("惟梦渐变");
        w = &ready(f, 1, kPickText);
        // The text file's contents show in Text1 once the window is ready.
        EXPECT_EQ(w->Text1.Text(), "我们的夏天");
        prompter.answers = {answer};
        w->C_Click();
        return f;
    }
};

TEST_F(CaptureTest, TicksCaptureTheAlbumAndTheSecondCallAsks) {
    writeFile("temp/z.mp4", "an earlier export's movie");
    Form1& f = startCapture(sys::Prompter::Yes);
    EXPECT_EQ(f.WindowState(), forms::Form::Minimized);
    EXPECT_TRUE(QFileInfo::exists(path("temp/z.mp4")));   // the first press keeps outputs
    EXPECT_EQ(f.fff[5].Text(), "文字相框");
    QStringList listAtQuestion;
    QString captionAtQuestion;
    prompter.whileShown = [&] {
        if (prompter.shown.back().text == kQuestion) {
            listAtQuestion = items(w->lstDIBList);
            captionAtQuestion = w->C.Caption();
        }
    };
    int ticks = 0;
    // Ticks until the question appears, capped at 10 so a capture that never hands over fails the
    // count instead of looping.
    while (countShown(kQuestion) == 0 && ticks < 10) {
        f.Timer2_Timer();
        ++ticks;
    }
    // Pictures 0 to 3 captured, then the advance wrapped into album 1 again: the fifth tick
    // hands over inside itself.
    EXPECT_EQ(ticks, 5);
    // Expected names are 1-p-k.bmp for pictures 0 to 3 with 22 frames each: 4 times 22 = 88 files,
    // sorted before the comparison.
    QStringList expected;
    for (int p = 0; p <= 3; ++p)
        for (int k = 1; k <= 22; ++k)
            expected << QString("1-%1-%2.bmp").arg(p).arg(k);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(frameFiles(), expected);
    EXPECT_EQ(countShown(kQuestion), 1);
    EXPECT_EQ(captionAtQuestion, "绘制效果完成...");
    // At the question, lstDIBList holds the album's three pictures under jpg-s, in order.
    EXPECT_EQ(listAtQuestion, QStringList({path("jpg-s/1-01.bmp"), path("jpg-s/1-02.bmp"), path("jpg-s/1-03.bmp")}));
    EXPECT_EQ(f.Check1.Value(), 0);
    EXPECT_FALSE(f.Timer2.Running());
    // Yes went on to make the video, which keeps the outputs of an earlier export until the batch has
    // made and checked new ones.
    EXPECT_EQ(read(path("temp/z.mp4")), "an earlier export's movie");
    // Captured frames carry the text frame's margin.
    // The white margin under the text frame's decoration shows the decoration's own pixel
    // (white AND it); a transparent one leaves white.
    const QImage frame(path("jpg-s/av/1-2-22.bmp"));
    const QImage decoration = forms::LoadPicture(path("相框/文字相框.gif"));
    ASSERT_FALSE(decoration.isNull());
    // Samples the decoration pixel that matches frame point (20, 300), scaling by the decoration's
    // own width and height.
    const QRgb d = decoration.pixel(20 * decoration.width() / 804, 300 * decoration.height() / 604);
    // Masking with 0xffffff compares only the RGB part and ignores alpha.
    EXPECT_EQ(frame.pixel(20, 300) & 0xffffff, qAlpha(d) == 0 ? 0xffffffu : (d & 0xffffff));
    // No further tick asks again.
    f.Timer2_Timer();
    EXPECT_EQ(countShown(kQuestion), 1);
}

TEST_F(CaptureTest, NoUnloadsAfterTheCapture) {
    Form1& f = startCapture(sys::Prompter::No);
    // A QPointer turns null once its widget is deleted, which shows when the old window is freed.
    const QPointer<QWidget> oldWindow = w->window();
    for (int i = 0; i < 5 && countShown(kQuestion) == 0; ++i)
        f.Timer2_Timer();
    // Read before the next tick, since that tick is what frees the window.
    const bool loadedAfterNo = !oldWindow.isNull() && w->Loaded();
    EXPECT_EQ(countShown(kQuestion), 1);
    // Unloaded by No, and freed by the next touch, once its command had returned.
    EXPECT_FALSE(loadedAfterNo);
    f.Timer2_Timer();
    EXPECT_TRUE(oldWindow.isNull());
    // The tick that called the command touched the window again: a fresh one, hidden.
    EXPECT_EQ(f.form5().C.Caption(), kStartCaption);
    EXPECT_FALSE(f.form5().window()->isVisible());
}

} // namespace
