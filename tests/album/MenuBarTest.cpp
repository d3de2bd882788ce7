// The menu titles and their lists, the toolbar, the window buttons and the decorations.
#include "MenuFixture.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

class MenuBarTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        start();
        ASSERT_EQ(form->Check1.Value(), 1);
        ASSERT_EQ(form->Check2.Value(), 1);
    }
    int openLists() const {
        int n = 0;
        for (const auto& l : form->fff)
            n += l.Visible();
        return n;
    }
};

TEST_F(MenuBarTest, EveryTitleOpensItsListAndStopsSlideshowAndMusic) {
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        form->Check1.setValue(1);
        form->Check2.setValue(1);
        form->fff[4].Move(300, 300, form->fff[4].Width(), form->fff[4].Height());
        form->FF_MouseMove(i, 0, 0, 10, 10);
        EXPECT_EQ(form->Check1.Value(), 0);
        EXPECT_EQ(form->Check2.Value(), 0);
        EXPECT_FALSE(form->Timer2.Enabled());
        EXPECT_EQ(midi.log.last(), "stop");
        EXPECT_EQ(form->FF[i].BorderStyle(), 1);
        EXPECT_TRUE(form->fff[i].Visible());
        EXPECT_EQ(form->fff[4].Left(), 10200);
        EXPECT_EQ(form->fff[4].Top(), 480);
    }
    // Moving from title to title leaves every list open.
    EXPECT_EQ(openLists(), 7);
}

// A chosen entry that closes its list also clears its title's frame, even where the pointer
// then rests on a window opened over the menu; a list that stays open keeps it.
TEST_F(MenuBarTest, AChoiceThatClosesTheListClearsItsTitlesFrame) {
    struct Row {
        int list;
        const char* entry;
        bool closes;
    };
    const Row rows[] = {{0, "删除图片", true}, {6, "马赛克", true}, {0, "使用说明", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.entry);
        form->FF_MouseMove(r.list, 0, 0, 10, 10);
        choose(r.list, QString::fromUtf8(r.entry));
        EXPECT_EQ(form->fff[r.list].Visible(), !r.closes);
        EXPECT_EQ(form->FF[r.list].BorderStyle(), r.closes ? 0 : 1);
    }
}

TEST_F(MenuBarTest, EveryClosingHandlerClosesAllListsAndLeavesTheSwitches) {
    using Handler = void (Form1::*)(int, int, int, int);
    const std::pair<const char*, Handler> closers[] = {
        {"Form", &Form1::Form_MouseMove},   {"Label1", &Form1::Label1_MouseMove},
        {"Label2", &Form1::Label2_MouseMove}, {"Label8", &Form1::Label8_MouseMove},
        {"P1", &Form1::P1_MouseMove},       {"AniGIF1", &Form1::AniGIF1_MouseMove},
    };
    for (const auto& [name, handler] : closers) {
        SCOPED_TRACE(name);
        form->FF_MouseMove(1, 0, 0, 0, 0);
        form->FF_MouseMove(5, 0, 0, 0, 0);
        form->Check1.setValue(1);   // something switched autoplay on since
        ASSERT_EQ(openLists(), 2);
        (form.get()->*handler)(0, 0, 100, 100);
        EXPECT_EQ(openLists(), 0);
        for (const auto& title : form->FF)
            EXPECT_EQ(title.BorderStyle(), 0);
        EXPECT_EQ(form->Check1.Value(), 1);
        EXPECT_EQ(form->Check2.Value(), 0);
    }
}

TEST_F(MenuBarTest, RealMouseEventsReachTheHandlers) {
    // A move over a title opens its list; a move over the window's background closes it.
    QMouseEvent over(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->FF[1].widget(), &over);
    EXPECT_TRUE(form->fff[1].Visible());
    EXPECT_EQ(form->Check1.Value(), 0);
    QCoreApplication::sendEvent(form->window(), &over);
    EXPECT_FALSE(form->fff[1].Visible());

    // A click on the manual's hot area of the toolbar.
    QWidget* hot = form->Image2[5].widget();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hot, &press);
    QCoreApplication::sendEvent(hot, &release);
    EXPECT_EQ(launcher.opened, QStringList{path("软件使用说明.txt")});
}

TEST_F(MenuBarTest, ToolbarHoverHighlightsOneHotAreaAndHidesTheTemplateList) {
    form->fff[4].setVisible(true);
    form->Image2_MouseMove(0, 0, 0, 0, 0);
    EXPECT_TRUE(form->fff[4].Visible()) << "the strip itself changes nothing";
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        form->fff[4].setVisible(true);
        form->Image2_MouseMove(i, 0, 0, 0, 0);
        for (int j = 1; j <= 6; ++j)
            EXPECT_EQ(form->Image2[j].BorderStyle(), j == i ? 1 : 0) << j;
        EXPECT_FALSE(form->fff[4].Visible());
    }
    // The closing handlers leave the toolbar's highlight alone.
    form->Form_MouseMove(0, 0, 0, 0);
    EXPECT_EQ(form->Image2[6].BorderStyle(), 1);
}

TEST_F(MenuBarTest, ToolbarClicks) {
    struct Case { int index; QStringList opened; };
    const Case cases[] = {
        {4, {"http://www.kelvo.com/download.htm"}},
        {5, {QString()}},   // the manual, filled in below
        {6, {"http://www.kelvo.com/xingneng.htm"}},
        {1, {}},            // the add-pictures dialog is not part of this build
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.index);
        if (c.index == 5)
            c.opened = {path("软件使用说明.txt")};
        launcher.opened.clear();
        form->Image2_Click(c.index);
        EXPECT_EQ(launcher.opened, c.opened);
        EXPECT_TRUE(launcher.started.empty());
    }

    // 2: the export window, then slideshow and music off.
    form->Check1.setValue(1);
    form->Check2.setValue(1);
    form->Image2_Click(2);
    EXPECT_TRUE(form->form5().window()->isVisible());
    EXPECT_EQ(form->Check1.Value(), 0);
    EXPECT_EQ(form->Check2.Value(), 0);

    // 3: the template list beside the toolbar; hovering its title takes it back.
    form->Image2_Click(3);
    EXPECT_TRUE(form->fff[4].Visible());
    EXPECT_EQ(form->fff[4].Left(), form->Image2[3].Left() - 200);
    EXPECT_EQ(form->fff[4].Top(), form->Image2[3].Top() + 200);
    form->FF_MouseMove(4, 0, 0, 0, 0);
    EXPECT_EQ(form->fff[4].Left(), 10200);
    EXPECT_EQ(form->fff[4].Top(), 480);
}

TEST_F(MenuBarTest, WindowButtonsAndDecorations) {
    form->Image1_Click(1);
    EXPECT_EQ(endCalls, 0);
    EXPECT_EQ(form->WindowState(), forms::Form::Normal);
    form->Image1_Click(2);
    EXPECT_EQ(form->WindowState(), forms::Form::Minimized);
    form->Image1_Click(0);
    EXPECT_EQ(endCalls, 1);
    EXPECT_TRUE(prompter.shown.empty()) << "the close button asks nothing";

    form->AniGIF2_Click();
    form->AniGIF3_Click();
    EXPECT_FALSE(form->AniGIF2.Visible());
    EXPECT_FALSE(form->AniGIF3.Visible());
    form->AniGIF1_Click();
    EXPECT_TRUE(form->AniGIF2.Visible());
    EXPECT_TRUE(form->AniGIF3.Visible());
    form->AniGIF1_Click();
    EXPECT_TRUE(form->AniGIF2.Visible());
    EXPECT_TRUE(form->AniGIF3.Visible());
}

} // namespace
