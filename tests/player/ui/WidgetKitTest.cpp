/*
 * Tests the widget kit: colour packing, the pointer array, widget positions, the button's state
 * machine and bitmap ownership, and the slider's mapping from pixels to position and its painting.
 * Painting is checked on a window-less canvas. The canvas is first cleared to a sentinel colour,
 * then a widget is attached, moved and given bitmaps, and pixels are read back from a snapshot. A
 * pixel that still holds the sentinel shows nothing was drawn there. The button and slider tests
 * rely on positions adding up along the parent chain, which the widget test checks first.
 */
#include "KitHelpers.h"

#include "player/ui/CButton.h"
#include "player/ui/CPtrArray.h"
#include "player/ui/CSlider.h"
#include "player/ui/CWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// No bitmap here uses this colour, so finding it in a pixel means that pixel was never drawn. The
// state colours are indexed by button state 0..3, and the table below uses 3 as disabled.
const CColor kSentinel(1, 2, 3);
const CColor kStateColour[4] = {CColor(200, 0, 0), CColor(0, 200, 0), CColor(0, 0, 200),
                                CColor(90, 90, 90)};

TEST(Color, RedIsTheLowByte)
{
    // The red byte 0x12 lands lowest and blue 0x56 highest, so the word reads 0x563412.
    EXPECT_EQ(CColor(0x12, 0x34, 0x56).value(), 0x563412u);
    EXPECT_EQ(CColor(255, 0, 0).value(), 0x0000FFu);
    EXPECT_EQ(CColor(0, 0, 255).value(), 0xFF0000u);
    CColor c;
    EXPECT_EQ(c.value(), 0u);
    c.set(200, 220, 240);
    EXPECT_EQ(c.value(), (240u * 256 + 220) * 256 + 200);
    // rgb32 uses Qt's order instead: alpha FF, then red C8 (200), green DC (220) and blue F0
    // (240).
    EXPECT_EQ(c.rgb32(), 0xFFC8DCF0u);
}

TEST(PtrArray, GrowsByAppendAndAnswersOnlyInRange)
{
    // Any index outside 0..count-1 yields nullptr, the same value as a stored null, so get alone
    // cannot tell the two apart.
    CPtrArray a;
    EXPECT_EQ(a.get(0), nullptr);
    int x = 0, y = 0;
    a.append(&x);
    a.append(nullptr);
    a.append(&y);
    EXPECT_EQ(a.getCount(), 3);
    EXPECT_EQ(a.get(0), &x);
    EXPECT_EQ(a.get(1), nullptr);
    EXPECT_EQ(a.get(2), &y);
    EXPECT_EQ(a.get(-1), nullptr);
    EXPECT_EQ(a.get(3), nullptr);
    // Growing keeps the existing entries and fills the new slots with null. Shrinking to zero
    // empties the array, and the next append starts again at index 0.
    a.resize(5);
    EXPECT_EQ(a.get(2), &y);
    EXPECT_EQ(a.get(4), nullptr);
    a.resize(0);
    EXPECT_EQ(a.getCount(), 0);
    EXPECT_EQ(a.get(0), nullptr);
    a.append(&x);
    EXPECT_EQ(a.get(0), &x);
}

TEST(Widget, PositionsFollowTheParentOnlyAfterMove)
{
    // A new widget is 50 by 50. Its absolute position is the sum of its own move and every
    // parent's move, read when asked.
    CWidget bar(nullptr), group(nullptr), leaf(nullptr);
    int x, y, w, h;
    bar.getSize(w, h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 50);
    group.move(10, 20);
    leaf.move(3, 4);
    bar.addChild(&group);
    group.addChild(&leaf);
    EXPECT_EQ(leaf.getParent(), &group);
    leaf.getAbsolutePosition(x, y);
    EXPECT_EQ(x, 3);   // adding does not move it
    EXPECT_EQ(y, 4);
    bar.move(100, 200);
    leaf.getAbsolutePosition(x, y);
    // 100 from bar, 10 from group and 3 from leaf give 113; 200, 20 and 4 give 224.
    EXPECT_EQ(x, 113);
    EXPECT_EQ(y, 224);
    leaf.getPosition(x, y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    // A widget without canvas draws nothing and does not fail.
    leaf.drawRect(CRect{0, 0, 10, 10});
    // bottom is passed in and out; with no canvas it keeps the caller's value.
    int bottom = 100;
    leaf.drawWrappedText(0, 0, 10, bottom, "text");
    EXPECT_EQ(bottom, 100);
}

// --- buttons -------------------------------------------------------------------------------

struct ButtonCase {
    // mode 0 is a push button and 1 a latching one. event is 0 move, 1 press, 2 release. result is
    // what onMouse returns, and repainted says whether the button's pixel should show the new
    // state's colour.
    int state, mode;
    bool inside;
    int event;
    int newState;
    bool result;
    bool repainted;
};

// Lets gtest print a failing case by its inputs instead of as raw bytes.
void PrintTo(const ButtonCase& c, std::ostream* os)
{
    *os << "state " << c.state << " mode " << c.mode << (c.inside ? " inside" : " outside")
        << " event " << c.event;
}

class ButtonStates : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonStates, FollowTheStateMachine)
{
    const ButtonCase& c = GetParam();
    CCanvas canvas(nullptr);
    clearCanvas(canvas, 60, 40, kSentinel);
    CWidget bar(&canvas);
    CButton button(&canvas);
    bar.addChild(&button);
    button.setBitmaps(solidBitmap(10, 8, kStateColour[0]), solidBitmap(10, 8, kStateColour[1]),
                      solidBitmap(10, 8, kStateColour[2]), solidBitmap(10, 8, kStateColour[3]));
    bar.move(5, 5);
    button.move(10, 10);   // covers x 15..24, y 15..22
    button.setMode(c.mode);
    button.setState(c.state);

    // Inside uses the last covered pixel (24, 22). Outside uses x 25, one past the right edge, so
    // both cases test the boundary.
    const int x = c.inside ? 24 : 25;
    const int y = c.inside ? 22 : 15;
    EXPECT_EQ(button.onMouse(x, y, c.event), c.result);
    EXPECT_EQ(button.getState(), c.newState);
    // (20, 18) lies inside the button. In cases without repainting the sentinel must still be
    // there, so none of the set-up calls before onMouse may have drawn over it.
    const uint32_t shown = pixelAt(canvas.snapshot(), 20, 18);
    EXPECT_EQ(shown, c.repainted ? kStateColour[c.newState].value() : kSentinel.value());
}

constexpr int M = 0, P = 1, R = 2;   // move, press, release
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonStates,
    ::testing::Values(
        // inside: a press always presses and reports it
        ButtonCase{0, 0, true, P, 1, true, true}, ButtonCase{1, 0, true, P, 1, true, true},
        ButtonCase{2, 0, true, P, 1, true, true}, ButtonCase{0, 1, true, P, 1, true, true},
        ButtonCase{1, 1, true, P, 1, true, true}, ButtonCase{2, 1, true, P, 1, true, true},
        // inside: a release hovers a push button and keeps a latching one pressed
        ButtonCase{0, 0, true, R, 2, false, true}, ButtonCase{1, 0, true, R, 2, false, true},
        ButtonCase{2, 0, true, R, 2, false, true}, ButtonCase{0, 1, true, R, 1, false, true},
        ButtonCase{1, 1, true, R, 1, false, true}, ButtonCase{2, 1, true, R, 1, false, true},
        // inside: moving only lights a normal button
        ButtonCase{0, 0, true, M, 2, false, true}, ButtonCase{1, 0, true, M, 1, false, false},
        ButtonCase{2, 0, true, M, 2, false, false}, ButtonCase{0, 1, true, M, 2, false, true},
        ButtonCase{1, 1, true, M, 1, false, false}, ButtonCase{2, 1, true, M, 2, false, false},
        // outside: hover and a pressed push button return to normal, a latch stays
        ButtonCase{0, 0, false, M, 0, false, false}, ButtonCase{1, 0, false, M, 0, false, true},
        ButtonCase{2, 0, false, M, 0, false, true}, ButtonCase{0, 1, false, M, 0, false, false},
        ButtonCase{1, 1, false, M, 1, false, false}, ButtonCase{2, 1, false, M, 0, false, true},
        ButtonCase{0, 0, false, P, 0, false, false}, ButtonCase{1, 0, false, P, 0, false, true},
        ButtonCase{2, 0, false, P, 0, false, true}, ButtonCase{0, 1, false, P, 0, false, false},
        ButtonCase{1, 1, false, P, 1, false, false}, ButtonCase{2, 1, false, P, 0, false, true},
        ButtonCase{0, 0, false, R, 0, false, false}, ButtonCase{1, 0, false, R, 0, false, true},
        ButtonCase{2, 0, false, R, 0, false, true}, ButtonCase{0, 1, false, R, 0, false, false},
        ButtonCase{1, 1, false, R, 1, false, false}, ButtonCase{2, 1, false, R, 0, false, true},
        // disabled ignores everything, a press inside too
        ButtonCase{3, 0, true, P, 3, false, false}, ButtonCase{3, 0, true, R, 3, false, false},
        ButtonCase{3, 0, true, M, 3, false, false}, ButtonCase{3, 1, true, P, 3, false, false},
        ButtonCase{3, 1, true, R, 3, false, false}, ButtonCase{3, 1, true, M, 3, false, false},
        ButtonCase{3, 0, false, P, 3, false, false}, ButtonCase{3, 0, false, R, 3, false, false},
        ButtonCase{3, 0, false, M, 3, false, false}, ButtonCase{3, 1, false, P, 3, false, false},
        ButtonCase{3, 1, false, R, 3, false, false}, ButtonCase{3, 1, false, M, 3, false, false}),
    [](const ::testing::TestParamInfo<ButtonCase>& i) {
        // Each of the 48 cases has a distinct state, mode, place and event, so the generated names
        // are unique, as gtest requires.
        const ButtonCase& c = i.param;
        return "State" + std::to_string(c.state) + "Mode" + std::to_string(c.mode) +
               (c.inside ? "Inside" : "Outside") +
               (c.event == 0 ? "Move" : c.event == 1 ? "Press" : "Release");
    });

TEST(Button, LatchIsReleasedOnlyByItsOwner)
{
    CButton button(nullptr);
    // Only the normal bitmap is given; the button takes its 28 by 28 size. The mode starts as
    // latching.
    button.setBitmaps(solidBitmap(28, 28, kStateColour[0]), nullptr, nullptr, nullptr);
    EXPECT_EQ(button.getMode(), 1);
    EXPECT_TRUE(button.onMouse(5, 5, 1));
    button.onMouse(5, 5, 2);
    button.onMouse(100, 100, 0);
    EXPECT_EQ(button.getState(), 1);
    // Switching a latched button to push mode drops it back to normal.
    button.setMode(0);
    EXPECT_EQ(button.getState(), 0);
    int w, h;
    button.getSize(w, h);
    EXPECT_EQ(w, 28);
    EXPECT_EQ(h, 28);
}

TEST(Button, PaintFallsBackToTheNormalBitmap)
{
    CCanvas canvas(nullptr);
    clearCanvas(canvas, 20, 20, kSentinel);
    CButton button(&canvas);
    button.setBitmaps(solidBitmap(8, 8, kStateColour[0]), solidBitmap(8, 8, kStateColour[1]),
                      nullptr, nullptr);
    // State 2 has no bitmap of its own here, so paint uses the normal one. (8, 8) is just outside
    // the 8 by 8 bitmap and must stay untouched.
    button.setState(2);
    button.paint();
    EXPECT_EQ(pixelAt(canvas.snapshot(), 4, 4), kStateColour[0].value());
    button.setState(1);
    button.paint();
    EXPECT_EQ(pixelAt(canvas.snapshot(), 4, 4), kStateColour[1].value());
    EXPECT_EQ(pixelAt(canvas.snapshot(), 8, 8), kSentinel.value());
}

TEST(Button, BitmapSetsAreSafeToRepeatShareOrLeaveOut)
{
    CCanvas canvas(nullptr);
    clearCanvas(canvas, 40, 40, kSentinel);
    auto* button = new CButton(&canvas);
    CBitmap* a = solidBitmap(12, 10, kStateColour[0]);
    CBitmap* b = solidBitmap(12, 10, kStateColour[1]);
    button->setBitmaps(a, b, a, nullptr);   // one bitmap in two slots
    button->setBitmaps(a, b, a, nullptr);   // the same set again keeps them alive
    button->setState(2);
    button->paint();
    EXPECT_EQ(pixelAt(canvas.snapshot(), 5, 5), kStateColour[0].value());

    // setBitmaps takes ownership of the bitmaps it is given. Replacing the set frees the earlier
    // ones, except those the new set shares.
    CBitmap* c = solidBitmap(30, 30, kStateColour[2]);
    button->setBitmaps(nullptr, c, nullptr, nullptr);   // no normal bitmap
    int w, h;
    button->getSize(w, h);
    // The size follows the normal bitmap only when there is one; a null normal leaves the 12 by 10
    // size from before.
    EXPECT_EQ(w, 12);   // the size stays
    EXPECT_EQ(h, 10);
    button->setState(0);
    clearCanvas(canvas, 40, 40, kSentinel);
    button->paint();    // nothing to draw for the normal state
    EXPECT_EQ(pixelAt(canvas.snapshot(), 5, 5), kSentinel.value());
    delete button;      // destroys c once; a and b went with the previous set
}

// --- slider --------------------------------------------------------------------------------

struct Skin {
    // Each Skin makes fresh bitmaps. The slider that receives them owns them, so a Skin is used
    // for one slider only.
    CBitmap* left = solidBitmap(4, 8, CColor(255, 0, 0));
    CBitmap* right = solidBitmap(4, 8, CColor(0, 255, 0));
    CBitmap* middle = solidBitmap(1, 8, CColor(0, 0, 255));
    CBitmap* knob = solidBitmap(16, 8, CColor(255, 255, 255));
};

TEST(Slider, PressPlacesTheKnobCentreAndClamps)
{
    CWidget bar(nullptr);
    CSlider slider(nullptr);
    bar.addChild(&slider);
    Skin s;
    slider.setBitmaps(s.left, s.right, s.middle, s.knob);
    bar.move(5, 0);
    // 5 from bar plus 5 from slider gives x 10; width 200 reaches 209, and y 3 with height 15
    // reaches 17.
    slider.move(5, 3);          // x 10 .. 209, y 3 .. 17
    slider.setSize(200, 15);
    // position = (x - 8 - 10) / 184
    struct Row { int x; bool acts; double pos; };
    // The 8 is half the 16-wide knob and 184 is 200 minus 16. For example x 110 gives (110 - 18) /
    // 184 = 0.5, and x 202 gives 1. Presses left of 18 clamp to 0. Presses at 9 or 210 miss the
    // slider and keep the previous position.
    for (const Row& r : {Row{10, true, 0.0}, Row{18, true, 0.0}, Row{19, true, 1.0 / 184},
                         Row{110, true, 0.5}, Row{202, true, 1.0}, Row{209, true, 1.0},
                         Row{210, false, 1.0}, Row{9, false, 1.0}}) {
        EXPECT_EQ(slider.onMouse(r.x, 10, 1), r.acts) << r.x;
        EXPECT_DOUBLE_EQ(slider.getPos(), r.pos) << r.x;
    }
    // y 2 is one above the slider's top row at 3.
    EXPECT_FALSE(slider.onMouse(110, 2, 1));    // above
    EXPECT_FALSE(slider.onMouse(110, 10, 0));   // moves and releases do nothing
    EXPECT_FALSE(slider.onMouse(110, 10, 2));
    EXPECT_DOUBLE_EQ(slider.getPos(), 1.0);

    slider.setDisabled(1);
    EXPECT_FALSE(slider.onMouse(110, 10, 1));
    EXPECT_DOUBLE_EQ(slider.getPos(), 1.0);
    slider.setDisabled(0);
    EXPECT_TRUE(slider.onMouse(110, 10, 1));
    EXPECT_DOUBLE_EQ(slider.getPos(), 0.5);
}

TEST(Slider, SetPosClampsAndNeverYieldsNaN)
{
    CSlider slider(nullptr);
    struct Row { double in, out; };
    // NaN maps to 0 rather than passing through the clamp, so getPos never returns NaN.
    for (const Row& r : {Row{-0.5, 0.0}, Row{0.25, 0.25}, Row{1.5, 1.0},
                         Row{std::numeric_limits<double>::infinity(), 1.0},
                         Row{-std::numeric_limits<double>::infinity(), 0.0},
                         Row{std::nan(""), 0.0}}) {
        slider.setPos(r.in);
        EXPECT_EQ(slider.getPos(), r.out) << r.in;
    }
    // A slider no wider than its knob: the knob stays at the start.
    Skin s;
    slider.setBitmaps(s.left, s.right, s.middle, s.knob);
    // The width equals the knob's, so the knob's range is zero and any press puts it at 0.
    slider.setSize(16, 8);
    slider.setPos(0.7);
    EXPECT_TRUE(slider.onMouse(8, 4, 1));
    EXPECT_EQ(slider.getPos(), 0.0);
    // A zero-wide slider covers no pixel, so even x 0 misses.
    slider.setSize(0, 8);
    EXPECT_FALSE(slider.onMouse(0, 4, 1));
}

TEST(Slider, PaintsEndsStretchedMiddleAndKnob)
{
    CCanvas canvas(nullptr);
    clearCanvas(canvas, 120, 20, kSentinel);
    CSlider slider(&canvas);
    slider.setSize(100, 15);
    // Without bitmaps setPos draws nothing, and the corner keeps the sentinel.
    slider.setPos(0.5);   // no bitmaps yet: nothing drawn
    EXPECT_EQ(pixelAt(canvas.snapshot(), 0, 0), kSentinel.value());

    Skin s;
    slider.setBitmaps(s.left, s.right, s.middle, s.knob);
    slider.setPos(0.5);   // knob at trunc(84 * 0.5) = 42
    const QImage img = canvas.snapshot();
    // The ends are 4 wide and the knob covers 42..57 above them. Bitmaps are 8 high, so row 8
    // stays sentinel though the slider is 15 high. Nothing is drawn at x 100, past the width.
    for (int x = 0; x < 100; ++x) {
        uint32_t want;
        if (x >= 42 && x < 58)
            want = CColor(255, 255, 255).value();
        else if (x < 4)
            want = CColor(255, 0, 0).value();
        else if (x >= 96)
            want = CColor(0, 255, 0).value();
        else
            want = CColor(0, 0, 255).value();
        EXPECT_EQ(pixelAt(img, x, 0), want) << x;
        EXPECT_EQ(pixelAt(img, x, 7), want) << x;
        EXPECT_EQ(pixelAt(img, x, 8), kSentinel.value()) << x;
    }
    EXPECT_EQ(pixelAt(img, 100, 0), kSentinel.value());
}


// The playback thread sets the position about every millisecond: the slider is drawn again only
// when the knob moves to another pixel. A mark over the knob shows whether it was.
TEST(Slider, RepaintsOnlyWhenTheKnobMovesAPixel)
{
    CCanvas canvas(nullptr);
    clearCanvas(canvas, 120, 20, kSentinel);
    CSlider slider(&canvas);
    slider.setSize(100, 15);
    Skin s;
    slider.setBitmaps(s.left, s.right, s.middle, s.knob);
    slider.setPos(0.5);   // knob at 42
    const uint32_t knob = CColor(255, 255, 255).value();
    ASSERT_EQ(pixelAt(canvas.snapshot(), 45, 2), knob);
    struct Step {
        double pos;
        bool repainted;
    };
    // trunc(84 x p): 0.505 is still 42, 0.51 is 42.84 -> 42, 0.512 is 43.008 -> 43.
    for (const Step& st : {Step{0.505, false}, Step{0.51, false}, Step{0.512, true}, Step{0.5, true}}) {
        // drawRect fills with the canvas colours, so both are set to the sentinel to paint a mark
        // at (45, 0), inside the knob's 42..57.
        canvas.setBackColor(kSentinel);
        canvas.setForeColor(kSentinel);
        canvas.drawRect(CRect{45, 0, 2, 2});
        slider.setPos(st.pos);
        EXPECT_EQ(pixelAt(canvas.snapshot(), 45, 0) == knob, st.repainted) << st.pos;
        // getPos returns the exact value set even when no repaint happened.
        EXPECT_EQ(slider.getPos(), st.pos);
    }
    // Drawn anew whole, the slider may be moved again to where it was.
    slider.paint();
    // After the full paint the knob covers the mark again. 0.25 moves it to trunc(84 × 0.25) = 21,
    // so the redraw leaves middle blue at 45.
    canvas.drawRect(CRect{45, 0, 2, 2});
    slider.setPos(0.25);
    EXPECT_EQ(pixelAt(canvas.snapshot(), 45, 0), CColor(0, 0, 255).value());
}

} // namespace
