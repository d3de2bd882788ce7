/*
 * Puts one Label inside a Frame and another with the same twips on the form, then checks that the
 * framed one is offset by the frame, moves with it and hides with it. At 15 twips a pixel, the
 * frame's 240 twips are 16 pixels and the labels' 360, 600 are 24, 40.
 */
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"

#include <gtest/gtest.h>

namespace {

class FramedForm : public forms::Form {
public:
    forms::Frame Frame1;
    forms::Label inside, outside;
    FramedForm() {
        Frame1.Move(240, 240, 6000, 3000);
        Frame1.setCaption(QStringLiteral("片头设计"));
        inside.Move(360, 600, 1500, 255);
        outside.Move(360, 600, 1500, 255);
        add(Frame1);
        Frame1.add(inside);
        add(outside);
    }
};

TEST(FrameTest, ChildrenArePlacedRelativeToTheFrameAndHideWithIt) {
    FramedForm f;
    f.Show();
    EXPECT_EQ(f.Frame1.Caption(), "片头设计");
    EXPECT_EQ(f.inside.widget()->mapTo(f.window(), QPoint(0, 0)), QPoint(16 + 24, 16 + 40));
    EXPECT_EQ(f.outside.widget()->mapTo(f.window(), QPoint(0, 0)), QPoint(24, 40));
    // Twips stay as set, relative to the frame.
    EXPECT_EQ(f.inside.Left(), 360);
    // 1260 twips moves the frame to 84 pixels, and the framed label follows to 84 + 24.
    f.Frame1.setLeft(1260);
    EXPECT_EQ(f.inside.widget()->mapTo(f.window(), QPoint(0, 0)).x(), 84 + 24);
    EXPECT_TRUE(f.inside.widget()->isVisible());
    f.Frame1.setVisible(false);
    EXPECT_FALSE(f.inside.widget()->isVisible());
    EXPECT_TRUE(f.outside.widget()->isVisible());
}

} // namespace
