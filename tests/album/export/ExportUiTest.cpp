// The export on a real X server: a new user's application folder, the real main window and
// export window with Qt's message boxes, driven by xdotool like a user; ffmpeg takes the
// screenshots. Runs under xvfb-run (see CMakeLists.txt); screenshots and a framed frame are
// kept in the build tree (tests/album/export_ui/) for a look.
#include "album/Form1.h"
#include "album/export/Form5.h"
#include "platform/forms/Picture.h"
#include "ExportUiFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace xdriver;

std::function<Form5*()> w5;

class ExportUiTest : public ExportUiFixture {};

TEST_F(ExportUiTest, TextFrameExportCapturesFramedFramesThenAsks) {
    ASSERT_NO_FATAL_FAILURE(writePhotos(true));
    ASSERT_TRUE(user.writeFile(app + "/JPG/1/t.txt", "夏天"));
    writeTone(user.tmp.path() + "/a.mp3");   // the export decodes the music before it starts
    const QString out = NewUser::keptFolder("export_ui");

    Form1& f = user.start();
    f.fff[6].setText("惟梦渐变");
    ASSERT_TRUE(waitForStandardPictures());

    // Boxes run nested event loops below the code that opened them: a watcher on the timer
    // answers them. The question gets its screenshot and No; any other box is a failure.
    QStringList otherBoxes;
    bool asked = false;
    QString questionTitle, captionAtQuestion;
    int picturesCaptured = 0;
    BoxWatcher watcher([&](QMessageBox* box) {
        if (box->text() != kQuestion) {
            otherBoxes << box->text();
            box->reject();
            return;
        }
        asked = true;
        questionTitle = box->windowTitle();
        captionAtQuestion = w5()->C.Caption();
        // The frames live until the window is loaded again, which the tick does after No.
        for (int p = 0; p <= 3; ++p)
            if (QFileInfo::exists(app + QString("/jpg-s/av/1-%1-22.bmp").arg(p)))
                ++picturesCaptured;
        forms::LoadPicture(app + "/jpg-s/av/1-2-22.bmp").save(out + "/3-framed-frame.png");
        pause(800);
        screenshot(out + "/2-question.png");
        clickOn(box->button(QMessageBox::No));
    });

    // The export window: album 1, the text frame, a text, the music, start.
    Form5& w = f.form5();
    w5 = [&w] { return &w; };
    const QPointer<QWidget> oldWindow = w.window();
    ASSERT_NO_FATAL_FAILURE(showExportWindow(w));
    pause(500);
    QWidget* combo = w.Cb0.widget();
    clickAt(combo, QPoint(combo->width() - 8, combo->height() / 2));   // the drop-down arrow
    xdo({"key", "Down", "Return"});
    ASSERT_TRUE(waitFor([&] { return w.Cb0.Text() == "专辑1"; }, kWindowWaitMs)) << w.Cb0.Text().toStdString();
    ASSERT_EQ(w.lstDIBList.ListCount(), 3);
    EXPECT_EQ(w.Text1.Text(), "夏天");
    // Each step waits until the window has taken the click or the keys: on a loaded machine
    // they arrive well after xdotool has sent them.
    clickAt(w.Image1.widget(), QPoint(3500 / 15, 500 / 15));   // the text-frame thumbnail
    ASSERT_TRUE(waitFor([&] { return w.xg.Caption().contains("文字相框"); }, kWindowWaitMs)) << w.xg.Caption().toStdString();
    clickOn(w.Text1.widget());
    ASSERT_TRUE(waitFor([&] { return w.Text1.widget()->hasFocus(); }, kWindowWaitMs));
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "30", "Summer 2026 trip"});
    EXPECT_TRUE(waitFor([&] { return w.Text1.Text() == "Summer 2026 trip"; }, kWindowWaitMs)) << w.Text1.Text().toStdString();
    clickOn(w.m.widget());
    ASSERT_TRUE(waitFor([&] { return w.m.widget()->hasFocus(); }, kWindowWaitMs));
    xdo({"type", "--delay", "10", user.tmp.path() + "/a.mp3"});
    ASSERT_TRUE(waitFor([&] { return w.m.Text() == user.tmp.path() + "/a.mp3"; }, kWindowWaitMs)) << w.m.Text().toStdString();
    ASSERT_TRUE(screenshot(out + "/1-export-window.png"));
    clickOn(w.C.widget());
    ASSERT_TRUE(waitFor([&] { return !w.C.Enabled(); }, kWindowWaitMs)) << "the start button took no click";
    EXPECT_TRUE(w.C.Caption().startsWith("正在绘制效果"));
    EXPECT_EQ(f.WindowState(), forms::Form::Minimized);

    // The capture runs on the slideshow's timer; the question comes inside a tick, and No
    // ends it.
    ASSERT_TRUE(waitFor([&] { return asked && !QApplication::activeModalWidget(); }, 120000));
    EXPECT_TRUE(otherBoxes.isEmpty()) << otherBoxes.join(" | ").toStdString();
    EXPECT_EQ(questionTitle, "压缩视频");
    EXPECT_EQ(captionAtQuestion.left(9), "绘制效果完成...");

    // Framed frames of pictures 0 to 3, each with the white margin and the text.
    EXPECT_EQ(picturesCaptured, 4);
    const QImage frame = forms::LoadPicture(out + "/3-framed-frame.png");
    ASSERT_EQ(frame.size(), QSize(800, 600));
    // The tick that asked touched the window again, which loaded a fresh one and cleared them.
    EXPECT_FALSE(QFileInfo::exists(app + "/jpg-s/av/1-2-22.bmp"));
    // The margin is the white band under the text frame's decoration: its own pixel there.
    const QImage decoration = forms::LoadPicture(app + "/相框/文字相框.gif");
    ASSERT_FALSE(decoration.isNull());
    EXPECT_EQ(frame.pixel(20, 300), decoration.pixel(20 * decoration.width() / 804, 300 * decoration.height() / 604));
    EXPECT_NE(frame.pixel(400, 100), frame.pixel(20, 300));
    int textWhite = 0, leftWhite = 0;
    for (int y = 8; y < 40; ++y) {
        for (int x = 486; x < 700; ++x)
            textWhite += (frame.pixel(x, y) & 0xffffff) == 0xffffff;
    }
    const QImage plain = forms::LoadPicture(app + "/jpg-s/1-02.bmp");
    for (int y = 8; y < 40; ++y)
        for (int x = 486; x < 700; ++x)
            leftWhite += (plain.pixel(x, y) & 0xffffff) == 0xffffff;
    EXPECT_GT(textWhite, leftWhite) << "no text in the top band";

    // No closed the window, and the next tick replaced it; nothing was compressed.
    EXPECT_TRUE(oldWindow.isNull());
    EXPECT_EQ(f.Check1.Value(), 0);
    EXPECT_FALSE(QFileInfo::exists(app + "/temp/z.bat"));
}

} // namespace
