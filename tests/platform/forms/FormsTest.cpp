/*
 * Checks what forms controls do that a program relies on. It covers when CheckBox, ListBox and
 * FileListBox run Click, when a Timer runs, how twips map to pixels, how PictureBox keeps a
 * picture under its drawing, how pictures load and save, and when a Form's load and unload hooks
 * run. Controls are driven both from code and through synthetic Qt key and mouse events sent
 * straight to their widgets. The last two tests cover the helpers that parse filter lists and
 * build caseless file patterns.
 */
#include "platform/forms/Controls.h"
#include "platform/forms/FileChooser.h"
#include "platform/forms/Form.h"
#include "platform/forms/Picture.h"
#include "platform/forms/PictureBox.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FormsTest, CheckBoxRunsItsClickOnlyWhenTheValueChanges) {
    forms::CheckBox box;
    std::vector<int> seen;
    // Click records the value it sees, so the vector shows both how often it ran and in what
    // state.
    box.Click = [&] { seen.push_back(box.Value()); };
    // The box starts at 0, so setting 0 runs nothing; setting 1 runs Click, and the repeated 1
    // does not.
    box.setValue(0);
    box.setValue(1);
    box.setValue(1);
    // fireClick stands for the user's click: it flips 1 to 0 and runs Click.
    box.fireClick();   // the user's click toggles
    box.setEnabled(false);
    box.fireClick();   // a disabled box ignores the user
    // While the box is disabled, code still changes the value from 0 to 1 and Click runs, giving
    // {1, 0, 1}.
    box.setValue(1);   // code still sets it
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1}));
}

TEST(FormsTest, TimerWithIntervalZeroIsOff) {
    forms::Timer t;
    // A new timer is not running; an interval above zero starts it while it is enabled.
    EXPECT_FALSE(t.Running());
    t.setInterval(50);
    EXPECT_TRUE(t.Running());
    t.setEnabled(false);
    EXPECT_FALSE(t.Running());
    t.setEnabled(true);
    // Interval 0 stops the timer without clearing Enabled.
    t.setInterval(0);
    EXPECT_FALSE(t.Running());
    EXPECT_TRUE(t.Enabled());
}

TEST(FormsTest, ListBoxTextFromCodeRunsClick) {
    forms::ListBox list;
    int clicks = 0;
    list.Click = [&] { ++clicks; };
    for (const char* item : {"惟梦渐变", "横式百叶", "无"})
        list.AddItem(QString::fromUtf8(item));
    // No entry is chosen yet, so Text is empty.
    EXPECT_EQ(list.Text(), "");
    // setText chooses the entry with that text and runs Click, as a user's choice would.
    list.setText("无");
    EXPECT_EQ(list.ListIndex(), 2);
    EXPECT_EQ(clicks, 1);
    // Text that matches no entry leaves the choice as it was and runs no Click.
    list.setText("not there");
    EXPECT_EQ(list.Text(), "无");
    EXPECT_EQ(clicks, 1);
    // Removing an entry above the chosen one moves its index from 2 to 1, and it stays chosen.
    list.RemoveItem(0);
    EXPECT_EQ(list.Text(), "无");
    EXPECT_EQ(list.ListIndex(), 1);
}

// What a user does to a list, and how many times its Click runs: once per change of the
// selection, from the keyboard as from the mouse, and once per click on the chosen entry.
TEST(FormsTest, ListsRunClickOncePerSelectionChangeFromKeyboardAndMouse) {
    enum Kind { Key, Press, Release, DoubleClick };
    struct Step { Kind kind; int keyOrRow; };
    struct Row {
        const char* what;
        std::vector<Step> steps;
        int clicks;
        int index;   // ListIndex afterwards
    };
    // key, click and join build step lists; a click is a press then a release on the same row.
    const auto key = [](int k) { return Step{Key, k}; };
    const auto click = [](int row) { return std::vector<Step>{{Press, row}, {Release, row}}; };
    const auto join = [](std::vector<Step> a, const std::vector<Step>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each row gives the steps, the expected number of Click runs and the final ListIndex. A click
    // on the chosen entry runs Click again, while arrows and Home or End run it only when they
    // move the choice. A double click (press, release, double-click, release) runs it once in
    // total.
    const Row rows[] = {
        {"mouse click on an entry", click(2), 1, 2},
        {"mouse click on the chosen entry again", join(click(2), click(2)), 2, 2},
        {"mouse click, then another entry", join(click(0), click(3)), 2, 3},
        {"down arrow from a chosen entry", join(click(0), {key(Qt::Key_Down)}), 2, 1},
        {"down arrow three times", join(click(0), {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Down)}), 4, 3},
        {"up arrow at the first entry changes nothing", join(click(0), {key(Qt::Key_Up)}), 1, 0},
        {"down arrow at the last entry changes nothing", join(click(4), {key(Qt::Key_Down)}), 1, 4},
        {"end key", join(click(1), {key(Qt::Key_End)}), 2, 4},
        {"home key then the entry below", join(click(3), {key(Qt::Key_Home), key(Qt::Key_Down)}), 3, 1},
        {"arrow then a click on the entry it reached", join(join(click(0), {key(Qt::Key_Down)}), click(1)), 3, 1},
        {"double click", {{Press, 2}, {Release, 2}, {DoubleClick, 2}, {Release, 2}}, 1, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The same script runs against a ListBox filled from code and a FileListBox over five
        // empty files; both show five entries.
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(kind == 0 ? "ListBox" : "FileListBox");
            QTemporaryDir dir;
            std::unique_ptr<forms::Control> control;
            forms::ListBox* list = nullptr;
            forms::FileListBox* files = nullptr;
            if (kind == 0) {
                control = std::make_unique<forms::ListBox>();
                list = static_cast<forms::ListBox*>(control.get());
                for (const char* item : {"添加图片", "删除图片", "重新生成", "输出标准MP4", "使用说明"})
                    list->AddItem(QString::fromUtf8(item));
            } else {
                for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) {
                    QFile f(dir.path() + "/" + name);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                }
                control = std::make_unique<forms::FileListBox>();
                files = static_cast<forms::FileListBox*>(control.get());
                files->setPath(dir.path());
            }
            // 1500 by 3000 twips is 100 by 200 pixels. Showing the widget gives each entry a place
            // on screen for the mouse events to aim at.
            control->Move(0, 0, 1500, 3000);
            control->widget()->show();
            // Both control kinds are backed by a QListWidget, which receives the events.
            auto* widget = static_cast<QListWidget*>(control->widget());
            int clicks = 0;
            control->Click = [&] { ++clicks; };
            for (const Step& s : r.steps) {
                if (s.kind == Key) {
                    // Keys go to the list widget itself, as a press followed by a release.
                    QKeyEvent press(QEvent::KeyPress, s.keyOrRow, Qt::NoModifier);
                    QApplication::sendEvent(widget, &press);
                    QKeyEvent release(QEvent::KeyRelease, s.keyOrRow, Qt::NoModifier);
                    QApplication::sendEvent(widget, &release);
                    continue;
                }
                // Mouse events target the centre of the entry's rectangle and go to the viewport,
                // where a list widget takes its mouse input. A release reports no buttons held.
                const QPointF at = widget->visualItemRect(widget->item(s.keyOrRow)).center();
                const QEvent::Type type = s.kind == Press         ? QEvent::MouseButtonPress
                                          : s.kind == Release     ? QEvent::MouseButtonRelease
                                                                  : QEvent::MouseButtonDblClick;
                QMouseEvent e(type, at, widget->viewport()->mapToGlobal(at), Qt::LeftButton,
                              s.kind == Release ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(widget->viewport(), &e);
            }
            EXPECT_EQ(clicks, r.clicks);
            // Only one of list and files is set for each kind, and its ListIndex must match the
            // row.
            EXPECT_EQ(list ? list->ListIndex() : files->ListIndex(), r.index);
        }
    }
}

TEST(FormsTest, ControlsKeepTwipsExactly) {
    forms::Label l;
    // 11520, 240, 700 and 255 twips become 768, 16, 47 and 17 pixels at 15 to a pixel, with 700 /
    // 15 = 46.7 rounding to 47. Left and Width still return the exact twips.
    l.Move(11520, 240, 700, 255);
    EXPECT_EQ(l.Left(), 11520);
    EXPECT_EQ(l.Width(), 700);
    EXPECT_EQ(l.widget()->geometry(), QRect(768, 16, 47, 17));
}

TEST(FormsTest, PictureBoxPictureImageAndCls) {
    forms::PictureBox box;
    // In pixel scale, coordinates are pixels, and the client area is 20 by 10 with a white
    // background.
    box.setScaleMode(forms::PictureBox::ScalePixels);
    box.setClientSize(20, 10);
    box.setBackColor(qRgb(255, 255, 255));
    QImage pic(5, 5, QImage::Format_RGB32);
    pic.fill(qRgb(1, 2, 3));
    // The 5 by 5 picture sits at the top left; pixel (5, 5) lies outside it and shows the back
    // colour.
    box.setPicture(pic);
    EXPECT_EQ(box.Image().pixel(4, 4), qRgb(1, 2, 3));
    EXPECT_EQ(box.Image().pixel(5, 5), qRgb(255, 255, 255));
    // The line leaves out its end point, so (18, 9) is drawn and (19, 9) is not.
    box.Line(0, 9, 19, 9, qRgb(9, 9, 9));
    EXPECT_EQ(box.Image().pixel(18, 9), qRgb(9, 9, 9));
    EXPECT_EQ(box.Image().pixel(19, 9), qRgb(255, 255, 255));
    box.Cls();   // what was drawn goes, the picture stays
    EXPECT_EQ(box.Image().pixel(18, 9), qRgb(255, 255, 255));
    EXPECT_EQ(box.Image().pixel(0, 0), qRgb(1, 2, 3));

    // In twips, the 20-pixel client is 300 wide, and an x of 150 twips places the picture 10
    // pixels in.
    box.setScaleMode(forms::PictureBox::ScaleTwips);
    EXPECT_EQ(box.ScaleWidth(), 300);
    box.PaintPicture(pic, 150, 0);   // 10 pixels in
    EXPECT_EQ(box.Image().pixel(10, 0), qRgb(1, 2, 3));

    forms::PictureBox sized;
    // AutoSize makes the client area take the picture's size.
    sized.setAutoSize(true);
    sized.setPicture(pic);
    EXPECT_EQ(sized.ClientWidth(), 5);
}

TEST(FormsTest, PicturesLoadByContentAndSaveAs24BitBmp) {
    QTemporaryDir tmp;
    QImage pic(7, 3, QImage::Format_RGB32);
    pic.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(pic.save(tmp.path() + "/a.png", "PNG"));
    // The file holds PNG content under a .GIF name, and the load below asks for "a.gif" in lower
    // case.
    QFile::rename(tmp.path() + "/a.png", tmp.path() + "/A.GIF");   // wrong extension, right content
    const QImage loaded = forms::LoadPicture(tmp.path() + "/a.gif");
    ASSERT_EQ(loaded.size(), QSize(7, 3));
    ASSERT_TRUE(forms::SavePicture(loaded, tmp.path() + "/out.bmp"));
    QFile f(tmp.path() + "/out.bmp");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Byte 28 of a BMP header holds its bits per pixel, here 24.
    EXPECT_EQ(static_cast<unsigned char>(f.read(30).at(28)), 24);
    // A missing file gives a null image, and saving a null image fails.
    EXPECT_TRUE(forms::LoadPicture(tmp.path() + "/missing.bmp").isNull());
    EXPECT_FALSE(forms::SavePicture(QImage(), tmp.path() + "/x.bmp"));
}

// Counts how often the overridden load and unload hooks run.
class LoadCounter : public forms::Form {
public:
    int loads = 0, unloads = 0;
protected:
    void Form_Load() override { ++loads; }
    void Form_Unload() override { ++unloads; }
};

TEST(FormsTest, FormLoadsOnceUntilUnloaded) {
    LoadCounter f;
    f.Load();
    // A second Load, and a Show of a form already loaded, do not run Form_Load again.
    f.Load();
    f.Show();
    EXPECT_EQ(f.loads, 1);
    // Unload hides the window and runs Form_Unload, so the next Load runs Form_Load a second time.
    f.Unload();
    EXPECT_FALSE(f.window()->isVisible());
    f.Load();
    EXPECT_EQ(f.loads, 2);
    EXPECT_EQ(f.unloads, 1);
}

} // namespace

TEST(FileChooserTest, FilterListsSplitIntoDescriptionsAndPatterns) {
    using F = forms::FileChooser::Filter;
    struct Case { QString text; bool colon; std::vector<F> want; };
    // A filter list alternates descriptions and patterns, separated by '|', or by ':' when colon
    // is true. ';' splits several patterns within one entry. A trailing description with no
    // patterns is dropped, and empty text gives no filters.
    const Case cases[] = {
        {"Pictures|*.jpg|All|*.*", false, {{"Pictures", {"*.jpg"}}, {"All", {"*.*"}}}},
        {"Mp3文件|*.mp3|Wav文件|*.wav", false, {{"Mp3文件", {"*.mp3"}}, {"Wav文件", {"*.wav"}}}},
        {"Pictures|*.jpg;*.bmp", false, {{"Pictures", {"*.jpg", "*.bmp"}}}},
        {"Pictures:*.jpg:All:*.*", true, {{"Pictures", {"*.jpg"}}, {"All", {"*.*"}}}},
        {"Pictures|*.jpg|Orphan", false, {{"Pictures", {"*.jpg"}}}},
        {"", false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forms::parseFilterList(c.text, c.colon), c.want) << c.text.toStdString();
}

TEST(FileChooserTest, PatternsMatchWithoutCaseAndStarDotStarMatchesEveryFile) {
    QTemporaryDir dir;
    for (const char* n : {"a.jpg", "b.JPG", "c.Jpg", "d.png", "noext", "e.jpeg"}) {
        QFile f(dir.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir d(dir.path());
    // The test expects caseless(p) to make QDir match p without regard to case, with "*.*"
    // matching every file, "noext" included.
    auto list = [&](const QString& p) { return d.entryList({forms::caseless(p)}, QDir::Files, QDir::Name); };
    EXPECT_EQ(list("*.jpg"), QStringList({"a.jpg", "b.JPG", "c.Jpg"}));
    EXPECT_EQ(list("*.*").size(), 6);
    EXPECT_EQ(list("*.PNG"), QStringList({"d.png"}));
}
