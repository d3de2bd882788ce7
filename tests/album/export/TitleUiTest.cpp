// The title designer and the two export modes that make their own pictures, on a real X
// server: a new user's application folder, the real windows with Qt's message boxes, driven by
// xdotool; ffmpeg takes the screenshots. Runs under xvfb-run (see CMakeLists.txt); screenshots
// and the pictures made are kept in the build tree (tests/album/title_ui/) for a look.
#include "album/Form1.h"
#include "album/export/Form5.h"
#include "album/export/片头设计.h"
#include "platform/forms/Picture.h"
#include "ExportFixture.h"
#include "tests/album/NewUser.h"
#include "tests/album/XDriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace xdriver;

const QString kQuestion = QStringLiteral("效果采集完成，是否开始压缩和制作视频？");
// Upper bounds only: each wait ends at its event. A machine starved by other work types and
// exports far slower than a quiet one.
constexpr int kUiWaitMs = 60000;
constexpr int kWorkWaitMs = 300000;

void photo(const QString& path, const QString& source) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source, "-frames:v",
                                           "1", "-y", path}),
              0);
}

// Picks an item of a drop-down list as a user does: the arrow, then the item in the open list.
void pick(forms::ComboBox& box, const QString& item) {
    auto* combo = static_cast<QComboBox*>(box.widget());
    clickAt(combo, QPoint(combo->width() - 8, combo->height() / 2));
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }, kUiWaitMs)) << "the list did not open";
    const int row = combo->findText(item);
    ASSERT_GE(row, 0) << item.toStdString();
    list->scrollTo(combo->model()->index(row, 0));
    pause(200);
    clickAt(list->viewport(), list->visualRect(combo->model()->index(row, 0)).center());
    ASSERT_TRUE(waitFor([&] { return !list->isVisible() && box.Text() == item; }, kUiWaitMs)) << box.Text().toStdString();
}

int countColour(const QImage& img, QRgb c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == (c & 0xffffff);
    return n;
}

TEST(TitleUiTest, DesignATitleThenExportIn169AndTemplateModes) {
    ASSERT_EQ(setUpProblem(), "");

    NewUser user;
    const QString app = user.app;
    ASSERT_TRUE(user.copyApplication());
    photo(app + "/JPG/1/p1.jpg", "mandelbrot=size=1600x1200:end_pts=1");
    photo(app + "/JPG/1/p2.jpg", "gradients=size=2100x900:c0=0x2050a0:c1=0xf0a040:c2=0x30c080:n=3:seed=4");
    photo(app + "/JPG/1/p3.jpg", "mandelbrot=size=900x1200:start_scale=1.5:end_pts=1");
    ASSERT_TRUE(user.writeFile(app + "/JPG/1/t.txt", "1 宝宝"));
    const QString music = user.tmp.path() + "/a.mp3";
    writeTone(music);   // the export decodes the music before it starts
    const QString out = NewUser::keptFolder("title_ui");

    Form1& f = user.start();
    f.fff[6].setText("无");
    ASSERT_TRUE(waitFor([&] { return user.standardPicturesMade(1, 3); }, kWorkWaitMs));
    f.Check1.setValue(0);

    // Boxes run nested loops below the code that opened them: a watcher answers them, OK to
    // the notices and No to the question, keeping what the export list held at that moment.
    QStringList boxes;
    QStringList listAtQuestion;
    Form5* w = nullptr;
    BoxWatcher watcher([&](QMessageBox* box) {
        boxes << box->text();
        if (box->text() == kQuestion) {
            listAtQuestion.clear();
            for (int i = 0; i < w->lstDIBList.ListCount(); ++i)
                listAtQuestion << w->lstDIBList.List(i);
            clickOn(box->button(QMessageBox::No));
        } else {
            clickOn(box->button(QMessageBox::Ok));
        }
    });

    auto openExport = [&] {
        w = &f.form5();
        w->Show();
        w->window()->move(40, 40);
        w->window()->raise();
        w->window()->activateWindow();
        ASSERT_TRUE(waitFor([&] { return w->window()->isVisible(); }, kUiWaitMs));
        pause(400);
        pick(w->Cb0, "专辑1");
        clickOn(w->m.widget());
        xdo({"type", "--delay", "10", music});
        ASSERT_TRUE(waitFor([&] { return w->m.Text() == music; }, kUiWaitMs)) << w->m.Text().toStdString();
    };

    // The designer from the export window.
    openExport();
    clickOn(w->片头制作.widget());
    ASSERT_TRUE(waitFor([&] { return w->TitleDesigner() && w->TitleDesigner()->window()->isVisible(); }, kUiWaitMs));
    片头设计& d = *w->TitleDesigner();
    d.window()->move(300, 200);
    d.window()->raise();
    d.window()->activateWindow();
    pause(500);
    EXPECT_EQ(d.FT.Text(), "宝宝");
    clickAt(d.Image2.widget(), QPoint(3000 / 15, 2000 / 15));   // cell 5, "喜庆"
    ASSERT_TRUE(waitFor([&] { return d.gg.Top() == 4033 && d.gg.Left() == 3100; }, kUiWaitMs));
    pick(d.FS, "黄色");
    EXPECT_EQ(d.FF.ForeColor(), qRgb(255, 255, 11));
    pick(d.CA, "72");
    EXPECT_EQ(d.FF.Font().pixelSize(), 57);   // 43 pt
    ASSERT_TRUE(screenshot(out + "/1-designer.png"));
    clickOn(d.FC[1].widget());
    ASSERT_TRUE(waitFor([&] { return !d.window()->isVisible(); }, kUiWaitMs));
    const QImage title = forms::LoadPicture(app + "/jpg-s/piantou.bmp");
    ASSERT_EQ(title.size(), QSize(800, 600));
    title.save(out + "/2-title.png");
    EXPECT_GT(countColour(title.copy(298, 257, 400, 80), qRgb(255, 255, 11)), 500);
    ASSERT_EQ(w->lstDIBList.ListCount(), 4);
    EXPECT_EQ(w->lstDIBList.List(0), app + "/jpg-s/piantou.bmp");

    // 16:9: the title and the three photographs on the wide canvas; No keeps them for a look.
    clickAt(w->Image1.widget(), QPoint(3000 / 15, 2000 / 15));
    ASSERT_TRUE(waitFor([&] { return w->xg.Caption().contains("宽频"); }, kUiWaitMs));
    ASSERT_TRUE(screenshot(out + "/3-export-window.png"));
    clickOn(w->C.widget());
    ASSERT_TRUE(waitFor([&] { return boxes.contains(kQuestion) && !QApplication::activeModalWidget(); }, kWorkWaitMs));
    ASSERT_EQ(listAtQuestion.size(), 4) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(listAtQuestion[0].endsWith("/jpg-s/piantou_kuanpin.bmp"));
    EXPECT_TRUE(listAtQuestion[1].endsWith("/jpg-s/av/1-1-p1.jpg.bmp"));
    for (int i = 0; i < 4; ++i) {
        const QImage wide = forms::LoadPicture(listAtQuestion[i]);
        EXPECT_EQ(wide.size(), QSize(1920, 1080));
        wide.save(out + QString("/4-wide-%1.png").arg(i));
    }

    // The background template: every item framed on the style template.
    boxes.clear();
    ASSERT_TRUE(waitFor([&] { return !w->Loaded(); }, kUiWaitMs));   // No closed the window
    openExport();
    clickAt(w->Image1.widget(), QPoint(1000 / 15, 2000 / 15));
    ASSERT_TRUE(waitFor([&] { return w->xg.Caption().contains("背景模板"); }, kUiWaitMs));
    ASSERT_EQ(w->lstDIBList.ListCount(), 3) << "the title went with the window's reload";
    clickOn(w->C.widget());
    ASSERT_TRUE(waitFor([&] { return boxes.contains(kQuestion) && !QApplication::activeModalWidget(); }, kWorkWaitMs));
    EXPECT_TRUE(boxes.contains("当前模板宝宝成长")) << boxes.join(" | ").toStdString();
    ASSERT_EQ(listAtQuestion.size(), 3);
    const QImage framed = forms::LoadPicture(listAtQuestion[0]);
    ASSERT_EQ(framed.size(), QSize(800, 600));
    EXPECT_EQ(framed.pixel(79, 300), qRgb(255, 255, 255));
    framed.save(out + "/5-template.png");
    watcher.stop();
}

} // namespace
