/*
 * Exercises several forms controls and helpers against real Qt widgets and files. It covers
 * FileListBox listing a temporary folder, HScrollBar clamping, mouse events on ImageBox and
 * PictureBox, z-order, TextBox colour, QtPrompter message boxes and the bitmap bytes SavePicture
 * writes. Positions are in twips, 15 to a pixel in these tests, so a press at pixel (10, 20)
 * reports (150, 300). Each test builds its own controls and shares no state with the others.
 */
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Picture.h"
#include "platform/forms/PictureBox.h"
#include "platform/system/Prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Makes the protected Form::add public so tests can place controls on a bare form.
class TestForm : public forms::Form {
public:
    using Form::add;
};

// Creates an empty file; opening it for writing is enough, and the ASSERT ends the test if that
// fails.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(FileListBoxTest, ListsMatchingRegularFilesSortedWithoutCase) {
    QTemporaryDir tmp;
    for (const char* name : {"b.bmp", "A.BMP", "c.Bmp", "d.jpg", "noext", "1-05.bmp", "10-05.bmp"})
        touch(tmp.path() + "/" + name);
    // "dir.bmp" matches "*.bmp" but is a folder, so it must stay out of every listing below.
    QDir(tmp.path()).mkdir("dir.bmp");   // folders are never listed
    forms::FileListBox list;
    EXPECT_EQ(list.Pattern(), "*.*");
    list.setPattern("*.bmp");
    list.setPath(tmp.path());
    QStringList names;
    for (int i = 0; i < list.ListCount(); ++i)
        names << list.List(i);
    // Sorting ignores case, so "A.BMP" falls between the digit names and "b.bmp"; "noext" and
    // "d.jpg" fail the pattern.
    EXPECT_EQ(names, QStringList({"1-05.bmp", "10-05.bmp", "A.BMP", "b.bmp", "c.Bmp"}));
    // A fresh listing has nothing chosen: index -1 and an empty FileName.
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(list.FileName(), "");

    // "*.*" lists all seven files, even "noext", which has no dot. Matching ignores case. A
    // semicolon joins patterns, so "*.bmp;*.jpg" gives the five bitmaps plus "d.jpg".
    const struct { const char* pattern; int count; } patterns[] = {
        {"*.*", 7}, {"*.JPG", 1}, {"*.bmp;*.jpg", 6}, {"1*", 2}, {"*.png", 0},
    };
    for (const auto& p : patterns) {
        list.setPattern(p.pattern);
        EXPECT_EQ(list.ListCount(), p.count) << p.pattern;
    }

    int clicks = 0;
    list.Click = [&] { ++clicks; };
    list.setPattern("*.bmp");
    // Index 2 of the sorted bitmaps is "A.BMP". Choosing it from code runs Click once, while
    // clearing the choice with -1 runs nothing.
    list.setListIndex(2);
    EXPECT_EQ(list.FileName(), "A.BMP");
    EXPECT_EQ(clicks, 1);
    list.setListIndex(-1);
    EXPECT_EQ(clicks, 1);
    // A folder that does not exist leaves the list empty rather than failing.
    list.setPath(tmp.path() + "/missing");
    EXPECT_EQ(list.ListCount(), 0);
}

TEST(HScrollBarTest, ValueStaysInRangeAndChangeRunsOnNewValues) {
    forms::HScrollBar bar;
    int changes = 0;
    bar.Change = [&] { ++changes; };
    // Raising Min to 1 pulls the starting value 0 up to 1, which counts as a change; setMax(5)
    // leaves the value where it is.
    bar.setMin(1);
    bar.setMax(5);
    EXPECT_EQ(bar.Value(), 1);
    EXPECT_EQ(changes, 1);   // 0 moved into the range
    bar.setValue(5);
    // Setting the value the bar already holds runs no Change.
    bar.setValue(5);
    EXPECT_EQ(changes, 2);
    // 9 is clamped to Max 5, which the bar already holds, so no Change runs. -3 is clamped to Min
    // 1, which is a change, making three.
    bar.setValue(9);
    EXPECT_EQ(bar.Value(), 5);
    bar.setValue(-3);
    EXPECT_EQ(bar.Value(), 1);
    EXPECT_EQ(changes, 3);
}

TEST(MouseEventsTest, DownUpAndMoveReportButtonShiftAndTwips) {
    TestForm form;
    forms::ImageBox image;
    forms::PictureBox box;
    image.Move(150, 150, 3000, 3000);
    box.Move(3300, 150, 3000, 3000);
    form.add(image);
    form.add(box);
    // Both control kinds must report the same events, so the same script runs against each.
    for (forms::Control* c : {static_cast<forms::Control*>(&image), static_cast<forms::Control*>(&box)}) {
        std::vector<std::array<int, 5>> seen;
        c->MouseDown = [&](int b, int s, int x, int y) { seen.push_back({0, b, s, x, y}); };
        c->MouseUp = [&](int b, int s, int x, int y) { seen.push_back({1, b, s, x, y}); };
        c->MouseMove = [&](int b, int s, int x, int y) { seen.push_back({2, b, s, x, y}); };
        QWidget* w = c->widget();
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), Qt::RightButton,
                         Qt::RightButton, Qt::ShiftModifier);
        QMouseEvent move(QEvent::MouseMove, QPointF(11, 21), QPointF(11, 21), Qt::NoButton, Qt::RightButton,
                         Qt::ShiftModifier | Qt::ControlModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(12, 22), QPointF(12, 22), Qt::RightButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QApplication::sendEvent(w, &move);
        QApplication::sendEvent(w, &up);
        // Each entry is kind (0 down, 1 up, 2 move), button, shift, x, y. The right button reports
        // 2 in all three, even on the move where it is only held. Shift gives 1 and Shift with
        // Control gives 3. Pixels (10, 20), (11, 21) and (12, 22) become twips at 15 to a pixel.
        const std::vector<std::array<int, 5>> expected = {
            {0, 2, 1, 150, 300}, {2, 2, 3, 165, 315}, {1, 2, 0, 180, 330}};
        EXPECT_EQ(seen, expected);
        // A disabled control reports no presses.
        seen.clear();
        // Once the control is disabled, the same press reaches no MouseDown handler.
        c->setEnabled(false);
        QApplication::sendEvent(w, &down);
        EXPECT_TRUE(seen.empty());
    }
}

TEST(ZOrderTest, FrontAndBack) {
    TestForm form;
    forms::Label a, b;
    form.add(a);
    form.add(b);
    QWidget* parent = form.window();
    // Qt keeps a parent's children in stacking order, so the last child is the one drawn on top.
    auto topmost = [&] { return parent->children().last(); };
    EXPECT_EQ(topmost(), b.widget());
    // ZOrder(0) brings a to the front; ZOrder(1) sends it to the back, which makes it the first
    // child.
    a.ZOrder(0);
    EXPECT_EQ(topmost(), a.widget());
    a.ZOrder(1);
    EXPECT_EQ(topmost(), b.widget());
    EXPECT_EQ(parent->children().first(), a.widget());
}

TEST(TextBoxTest, BackColourIsKeptAndShown) {
    forms::TextBox text;
    // The default back colour is white. Setting it also updates the palette's Base role, the
    // colour a text field is painted with.
    EXPECT_EQ(text.BackColor(), qRgb(255, 255, 255));
    text.setBackColor(qRgb(211, 211, 211));
    EXPECT_EQ(text.BackColor(), qRgb(211, 211, 211));
    EXPECT_EQ(text.widget()->palette().color(QPalette::Base), QColor(211, 211, 211));
}

TEST(PrompterTest, IconTravelsInTheButtonsValue) {
    sys::QtPrompter prompter;
    // Each style adds a button set to an icon value, and the low three bits choose the buttons.
    // Exclamation is shown as Qt's Warning icon.
    const struct { int style; QMessageBox::Icon icon; int answer; } cases[] = {
        {sys::Prompter::OkOnly, QMessageBox::NoIcon, sys::Prompter::Ok},
        {sys::Prompter::OkOnly + sys::Prompter::Critical, QMessageBox::Critical, sys::Prompter::Ok},
        {sys::Prompter::YesNo + sys::Prompter::Question, QMessageBox::Question, sys::Prompter::Yes},
        {sys::Prompter::OkOnly + sys::Prompter::Exclamation, QMessageBox::Warning, sys::Prompter::Ok},
        {sys::Prompter::OkOnly + sys::Prompter::Information, QMessageBox::Information, sys::Prompter::Ok},
    };
    for (const auto& c : cases) {
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        QStringList buttons;
        // msgBox blocks in its modal loop, so this zero-delay timer runs inside that loop. It
        // records the icon and the button captions, then clicks Yes when there are two buttons and
        // Ok otherwise, which closes the box with that answer.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->icon();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            box->button(box->buttons().size() > 1 ? QMessageBox::Yes : QMessageBox::Ok)->click();
        });
        EXPECT_EQ(prompter.msgBox("text", c.style, "title"), c.answer) << c.style;
        EXPECT_EQ(shown, c.icon) << c.style;
        // Only the YesNo set gives two buttons.
        EXPECT_EQ(buttons.size(), (c.style & 7) == sys::Prompter::YesNo ? 2 : 1) << c.style;
    }
}

} // namespace

namespace {

TEST(SavePictureTest, BottomUpPaddedRowsAndNothingLeftOnFailure) {
    QTemporaryDir tmp;
    // A 7 by 3 picture: each 24-bit row takes 21 bytes, padded to the next multiple of four, which
    // is 24.
    QImage pic(7, 3, QImage::Format_ARGB32);
    pic.fill(qRgb(10, 20, 30));
    pic.setPixel(0, 0, qRgb(1, 2, 3));
    pic.setPixel(6, 2, qRgba(0, 0, 0, 0));   // transparent counts as white
    const QString file = tmp.path() + "/out.bmp";
    ASSERT_TRUE(forms::SavePicture(pic, file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 54 + 24 * 3);   // 21 bytes a row, padded to 24
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    // These are standard BMP header fields: file size 126 at offset 2, pixel data offset 54 at 10,
    // width 7 at 18, height 3 at 22 (positive, so rows run bottom up) and image size 72 at 34.
    EXPECT_EQ(u32(2), 126u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(18), 7u);
    EXPECT_EQ(u32(22), 3u);
    EXPECT_EQ(u32(34), 72u);
    // The top row is last; pixels are blue, green, red.
    EXPECT_EQ(bytes.mid(54 + 48, 3), QByteArray("\x03\x02\x01", 3));
    // Pixel (6, 2) lies in the bottom row, which is stored first, at 54 + 6 * 3 = 72. It was
    // transparent, so it was written as white.
    EXPECT_EQ(bytes.mid(54 + 18, 3), QByteArray("\xff\xff\xff", 3));
    // Reading the file back through Qt confirms that the row order and channel order round-trip.
    const QImage back(file);
    EXPECT_EQ(back.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(back.pixel(3, 1), qRgb(10, 20, 30));
    // Saving into a missing folder fails, and the listing shows that no other file appears beside
    // out.bmp.
    EXPECT_FALSE(forms::SavePicture(pic, tmp.path() + "/missing/out.bmp"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList({"out.bmp"}));
}

} // namespace
