// The export's output check boxes on a real X server: a new user's application folder, the real
// main window and export window with Qt's message boxes, driven by xdotool like a user. Runs
// under xvfb-run (see CMakeLists.txt); a screenshot of each refusal is kept in the build tree
// (tests/album/export_outputs_ui/) for a look.
#include "album/Form1.h"
#include "album/export/Form5.h"
#include "ExportUiFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {

using namespace xdriver;

// Every file and folder under the given folders of the application, by relative path.
QStringList filesUnder(const QString& app, const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders) {
        QDirIterator it(app + "/" + folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().mid(app.size() + 1);
    }
    out.sort();
    return out;
}

// A check box is clicked on its box, as a user aims.
void clickBox(const forms::CheckBox& box) {
    const QWidget* w = box.widget();
    clickAt(w, QPoint(8, w->height() / 2));
}

// Opens a drop-down list by its arrow and picks entry `index` with the keys.
void pick(const forms::ComboBox& combo, int index) {
    const QWidget* w = combo.widget();
    clickAt(w, QPoint(w->width() - 8, w->height() / 2));
    const QAbstractItemView* list = static_cast<const QComboBox*>(w)->view();
    EXPECT_TRUE(waitFor([&] { return list->isVisible(); }, kWindowWaitMs)) << "the list did not open";
    QStringList keys{"key", "Home"};
    for (int i = 0; i < index; ++i)
        keys << "Down";
    keys << "Return";
    xdo(keys);
}

// The self-running program is ticked (which ticks the MP4), the MP4 unticked again and the 3GP
// chosen with a size: the start is refused at once with a warning that the program needs the MP4,
// before the question and before any capture or prepared picture, in every frame mode.
class ExportOutputsUiTest : public ExportUiFixture {};

TEST_F(ExportOutputsUiTest, ProgramWithoutItsMp4IsRefusedBeforeAnythingIsMade) {
    ASSERT_NO_FATAL_FAILURE(writePhotos(false));
    const QString out = NewUser::keptFolder("export_outputs_ui");

    Form1& f = user.start();
    ASSERT_TRUE(waitForStandardPictures());

    Form5* w = nullptr;
    QStringList boxes;
    struct AtBox {
        QString title, caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool enabled = false;
        QStringList files;
    } atBox;
    const QStringList watched{"temp", "avi", "jpg-s"};
    int shots = 0;
    BoxWatcher watcher([&](QMessageBox* box) {
        boxes << box->text();
        if (box->text() != kProgramNeedsMp4) {
            box->reject();   // the question gets No; the export then ends
            return;
        }
        atBox = {box->windowTitle(), w->C.Caption(), box->icon(), w->C.Enabled(), filesUnder(app, watched)};
        pause(300);
        screenshot(out + QStringLiteral("/%1-refused.png").arg(++shots));
        clickOn(box->button(QMessageBox::Ok));
    });

    struct Mode {
        const char* name;
        PickerPress press;
        const char* shown;   // part of the frame-mode text
    };
    const Mode modes[] = {
        {"none", kPickNone, "无相框"},
        {"current frame", kPickCurrent, "当前相框"},
        {"text frame", kPickText, "文字相框"},
        {"background template", kPickTemplate, "背景模板"},
        {"16:9", kPickWide, "宽频"},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        const bool wide = mode.press.x == kPickWide.x && mode.press.y == kPickWide.y;
        // A fresh export window, as the menu opens it after the last one was closed.
        if (w)
            w->Unload();
        w = &f.form5();
        ASSERT_NO_FATAL_FAILURE(showExportWindow(*w));
        pause(400);

        pick(w->Cb0, 1);   // "选择全部专辑", "专辑1", ...
        ASSERT_TRUE(waitFor([&] { return w->Cb0.Text() == "专辑1"; }, kWindowWaitMs)) << w->Cb0.Text().toStdString();
        ASSERT_EQ(w->lstDIBList.ListCount(), 3);
        auto choose3gp = [&] {
            clickBox(w->C2);
            pick(w->Cb2, 1);   // "选择分辨率", "352*288", "176*144"
            ASSERT_TRUE(waitFor([&] { return w->Cb2.Text() == "352*288"; }, kWindowWaitMs)) << w->Cb2.Text().toStdString();
        };
        // The 16:9 mode disables the 3GP choice: it is made first there.
        if (wide)
            choose3gp();
        ASSERT_FALSE(HasFatalFailure());
        clickAt(w->Image1.widget(), QPoint(mode.press.x / 15, mode.press.y / 15));
        ASSERT_TRUE(waitFor([&] { return w->xg.Caption().contains(QString::fromUtf8(mode.shown)); }, kWindowWaitMs))
            << w->xg.Caption().toStdString();
        clickBox(w->C3);
        ASSERT_TRUE(waitFor([&] { return w->C3.Value() == 1 && w->C1.Value() == 1; }, kWindowWaitMs))
            << "the program did not tick the MP4";
        clickBox(w->C1);
        ASSERT_TRUE(waitFor([&] { return w->C1.Value() == 0; }, kWindowWaitMs));
        if (!wide)
            choose3gp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(w->C2.Value(), 1);
        ASSERT_EQ(w->C3.Value(), 1);

        const QStringList before = filesUnder(app, watched);
        const int autoplay = f.Check1.Value();
        boxes.clear();
        atBox = {};
        clickOn(w->C.widget());
        ASSERT_TRUE(waitFor([&] { return !boxes.isEmpty() && !QApplication::activeModalWidget(); }, kWindowWaitMs))
            << "no box after the start";
        pause(500);   // a later box or step would show now

        EXPECT_EQ(boxes, QStringList{kProgramNeedsMp4});
        EXPECT_EQ(atBox.title, f.Caption());
        EXPECT_EQ(atBox.icon, QMessageBox::Warning);
        EXPECT_EQ(atBox.caption, kStartCaption);
        EXPECT_TRUE(atBox.enabled);
        EXPECT_EQ(atBox.files, before) << "written before the refusal";
        // Nothing started: no capture, no pictures, no AVI file, no batch.
        EXPECT_EQ(filesUnder(app, watched), before);
        EXPECT_EQ(w->C.Caption(), kStartCaption);
        EXPECT_TRUE(w->C.Enabled());
        EXPECT_FALSE(w->Timer1.Running());
        EXPECT_FALSE(w->HandOverPending());
        EXPECT_EQ(f.Check1.Value(), autoplay);
        EXPECT_NE(f.WindowState(), forms::Form::Minimized);
        EXPECT_TRUE(user.launcher.started.empty());
    }
    EXPECT_EQ(shots, 5);
}

} // namespace
