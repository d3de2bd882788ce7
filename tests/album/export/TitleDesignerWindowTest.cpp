// The title designer and the export pictures as a user meets them: real mouse presses and
// list choices on the windows, the delivered backgrounds and templates, photographs made by
// the ffmpeg CLI. With ZU_TITLE_SHOTS set to a folder, the windows and pictures are saved there
// to be looked at.
#include "tests/album/AlbumFixture.h"

#include "album/export/Form5.h"
#include "album/export/片头设计.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>

namespace {

// Copies the tree level by level, making each folder first; QFile::copy does not overwrite a file
// that is already there.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            copyTree(fi.filePath(), to + "/" + fi.fileName());
        else
            QFile::copy(fi.filePath(), to + "/" + fi.fileName());
    }
}

// Sends a left press and release at the same point, in the widget's pixels. sendEvent delivers
// them at once, so the handlers have run when this returns; callers pass twips / 15.
void press(forms::Control& c, int xPx, int yPx) {
    QWidget* w = c.widget();
    const QPointF at(xPx, yPx);
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

// setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice, so it is
// emitted by hand to run the form's click handler. A failed ASSERT here leaves only this helper,
// and the test goes on.
void choose(forms::ComboBox& box, const QString& item) {
    auto* combo = static_cast<QComboBox*>(box.widget());
    const int i = combo->findText(item);
    ASSERT_GE(i, 0) << item.toStdString();
    combo->setCurrentIndex(i);
    emit combo->activated(i);
}

// click() emits clicked at once, so the handler has run when this returns.
void clickButton(forms::CommandButton& b) { static_cast<QPushButton*>(b.widget())->click(); }

class TitleDesignerWindowTest : public AlbumFixture {
protected:
    // When the variable is unset this is empty, and shot() saves nothing.
    QString shots = qEnvironmentVariable("ZU_TITLE_SHOTS");

    void SetUp() override {
        AlbumFixture::SetUp();
        // Copies the delivered backgrounds, picker pictures and style templates from the
        // application folder into the test root.
        for (const char* dir : {"res", "mid", "风格模板"})
            copyTree(QString(ZU_APP_DIR) + "/" + QString::fromUtf8(dir), root + "/" + QString::fromUtf8(dir));
        ASSERT_TRUE(QFileInfo::exists(path("res/title_image2.png")));
        ASSERT_TRUE(QFileInfo::exists(path("风格模板/宝宝成长.jpg")));
        // t.txt gives album 1 the frame text "1 宝宝", which the export window shows in Text1.
        writeFile("JPG/1/t.txt", "1 宝宝\n");
        // Three photographs of different shapes: 4:3 landscape, wide, and portrait.
        photo("JPG/1/p1.jpg", "mandelbrot=size=1600x1200:end_pts=1");
        photo("JPG/1/p2.jpg", "gradients=size=2100x900:c0=0x2050a0:c1=0xf0a040:c2=0x30c080:n=3:seed=4");
        photo("JPG/1/p3.jpg", "mandelbrot=size=900x1200:start_scale=1.5:end_pts=1");
        QDir().mkpath(path("jpg-s"));
        // Gives album 1 three standard pictures, copied from the shipped backgrounds opion11 to
        // opion13.
        for (int n = 1; n <= 3; ++n)
            QFile::copy(path(QString("mid/opion%1.jpg").arg(n + 10)), path(QString("jpg-s/1-0%1.bmp").arg(n)));
    }

    // Makes a one-frame picture from an ffmpeg lavfi source and waits up to 60 s; on failure the
    // assertion shows ffmpeg's error output.
    void photo(const QString& rel, const QString& source) {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", source, "-frames:v", "1", "-y",
                                path(rel)});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    }

    void shot(const QImage& img, const char* name) {
        if (!shots.isEmpty())
            img.save(shots + "/" + name);
    }
};

TEST_F(TitleDesignerWindowTest, DesignATitleThenMakeTheWideAndTemplatePictures) {
    start();
    form->Check1.setValue(0);
    Form5& f5 = form->form5();
    f5.Show();
    choose(f5.Cb0, "专辑1");
    EXPECT_EQ(f5.Text1.Text(), "1 宝宝");

    clickButton(f5.片头制作);
    // 片头制作 makes the designer and shows it; TitleDesigner returns that designer.
    片头设计* d = f5.TitleDesigner();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->window()->isVisible());
    EXPECT_EQ(d->FT.Text(), "宝宝");
    d->FT.setText("宝宝的第一年");
    // Cell 5 "喜庆" of the picker, pressed where the user sees it.
    press(d->Image2, 3000 / 15, 2000 / 15);
    EXPECT_EQ(d->gg.Top(), 4033);
    EXPECT_EQ(d->gg.Left(), 3100);
    EXPECT_EQ(d->Img.BorderStyle(), 1);
    choose(d->FS, "黄色");
    choose(d->CA, "72");
    EXPECT_EQ(d->FF.ForeColor(), qRgb(255, 255, 11));
    d->window()->repaint();
    shot(d->window()->grab().toImage(), "designer.png");

    clickButton(d->FC[1]);
    EXPECT_FALSE(d->window()->isVisible());
    const QImage title(path("jpg-s/piantou.bmp"));
    ASSERT_EQ(title.size(), QSize(800, 600));
    shot(title, "title.png");
    // The title leads the list, followed by the album's three pictures.
    ASSERT_EQ(f5.lstDIBList.ListCount(), 4);
    EXPECT_TRUE(f5.lstDIBList.List(0).endsWith("/jpg-s/piantou.bmp"));
    shot(f5.window()->grab().toImage(), "export-window.png");

    // The 16:9 area of the export window's picker, then its pictures.
    press(f5.Image1, 3000 / 15, 2000 / 15);
    EXPECT_TRUE(f5.xg.Caption().contains("宽频"));
    ASSERT_EQ(f5.MakeWidePictures().outcome, Form5::StepResult::Done);
    ASSERT_EQ(f5.lstDIBList.ListCount(), 4);
    EXPECT_TRUE(f5.lstDIBList.List(0).endsWith("/jpg-s/piantou_kuanpin.bmp"));
    shot(QImage(f5.lstDIBList.List(0)), "wide-title.png");
    shot(QImage(f5.lstDIBList.List(1)), "wide-1.png");
    shot(QImage(f5.lstDIBList.List(2)), "wide-2.png");
    shot(QImage(f5.lstDIBList.List(3)), "wide-3.png");

    // Choosing the album again reloads the export list before the background template area is
    // pressed.
    choose(f5.Cb0, "专辑1");
    press(f5.Image1, 1000 / 15, 2000 / 15);
    EXPECT_TRUE(f5.xg.Caption().contains("背景模板"));
    ASSERT_EQ(f5.MakeTemplatePictures().outcome, Form5::StepResult::Done);
    ASSERT_EQ(f5.lstDIBList.ListCount(), 4);
    EXPECT_EQ(QImage(f5.lstDIBList.List(0)).size(), QSize(800, 600));
    shot(QImage(f5.lstDIBList.List(0)), "template-title.png");
    shot(QImage(f5.lstDIBList.List(1)), "template-1.png");
}

} // namespace
