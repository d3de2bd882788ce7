// The controller on a canvas without a window: layout to the pixel, zoom, button states,
// mouse actions, the time text, and the guards against empty areas and unknown lengths.
#include "AppTestHelpers.h"

#include "player/app/CPlayerCtrl.h"
#include "player/app/PlayerShell.h"
#include "player/engine/CPlayerEngine.h"
#include "player/media/CSpinLock.h"
#include "player/ui/CBitmap.h"
#include "player/ui/CButton.h"
#include "player/ui/CCanvas.h"
#include "player/ui/CSlider.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Each test gets a new controller on a windowless 500 by 457 canvas with the player skin loaded,
// so no state is carried from one test to the next.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The canvas is handed to the controller and not kept here; tests reach it again through
        // mainCanvas().
        auto* canvas = new CCanvas(nullptr);
        canvas->setClientSize(500, 457);
        ctrl = std::make_unique<CPlayerCtrl>(canvas);
        ctrl->setSkin(loadPlayerSkin());
    }
    void TearDown() override { ctrl.reset(); }

    // The tests read positions only after layout(), so a size change is always followed by it.
    void resize(int w, int h)
    {
        ctrl->mainCanvas()->setClientSize(w, h);
        ctrl->layout();
    }
    QSize clientSize() const
    {
        int w = 0, h = 0;
        ctrl->mainCanvas()->getClientSize(w, h);
        return {w, h};
    }
    // Takes the point 14 pixels right of and below the button's top-left corner as its middle.
    void buttonCentre(int index, int& x, int& y) const
    {
        ctrl->button(index)->getAbsolutePosition(x, y);
        x += 14;
        y += 14;
    }
    // Mouse code 1 is the press and 2 the release, so this is a full click.
    void press(int index)
    {
        int x, y;
        buttonCentre(index, x, y);
        ctrl->onMouse(x, y, 1);
        ctrl->onMouse(x, y, 2);
    }
    // Reads the engine under the controller's lock, as every engine read in these tests does.
    int position()
    {
        std::lock_guard<CSpinLock> g(ctrl->lock());
        return ctrl->engine()->getVideoPosition();
    }
    std::unique_ptr<CPlayerCtrl> ctrl;
};

// Buttons keep fixed x positions, the slider and the video area grow with the window. At 500 by
// 457 the buttons sit at y 416, the slider is 289 wide at y 397, and the video area is 468 by 372
// at (15, 13).
TEST_F(ControllerTest, LayoutAtSeveralSizes)
{
    const QSize sizes[] = {{500, 457}, {350, 121}, {800, 600}, {1024, 200}};
    const int xs[] = {15, 44, 79, 108, 143, 173};
    const int order[] = {CPlayerCtrl::Play, CPlayerCtrl::Stop, CPlayerCtrl::ToStart,
                         CPlayerCtrl::ToEnd, CPlayerCtrl::StepBack, CPlayerCtrl::StepForward};
    // The bottom-right skin image is drawn with its left edge 122 pixels from the right, so its
    // pixel (60, 67) lands at (w - 62, h - 5).
    const QImage corner = playerSkinImage(133).convertToFormat(QImage::Format_RGB32);
    const QImage bottomRight = playerSkinImage(136).convertToFormat(QImage::Format_RGB32);
    for (const QSize& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width() << "x" << s.height());
        resize(s.width(), s.height());
        for (int k = 0; k < 6; ++k) {
            int x, y;
            ctrl->button(order[k])->getAbsolutePosition(x, y);
            EXPECT_EQ(x, xs[k]);
            EXPECT_EQ(y, s.height() - 41);
        }
        int sx, sy, sw, sh;
        ctrl->slider()->getAbsolutePosition(sx, sy);
        ctrl->slider()->getSize(sw, sh);
        EXPECT_EQ(sx, 19);
        EXPECT_EQ(sy, s.height() - 60);
        EXPECT_EQ(sw, s.width() - 211);
        EXPECT_EQ(sh, 15);
        int vx, vy, vw, vh;
        ctrl->videoArea(vx, vy, vw, vh);
        EXPECT_EQ(vx, 15);
        EXPECT_EQ(vy, 13);
        EXPECT_EQ(vw, s.width() - 32);
        EXPECT_EQ(vh, s.height() - 85);
        const QImage shot = ctrl->mainCanvas()->snapshot();
        EXPECT_EQ(shot.pixel(3, 3), corner.pixel(3, 3));
        EXPECT_EQ(shot.pixel(s.width() - 122 + 60, s.height() - 5), bottomRight.pixel(60, 67));
        EXPECT_EQ(qRed(shot.pixel(15 + vw / 2, 13 + vh / 2)), 0);   // the empty video area is black
        // The time text sits in its box at the bottom right.
        EXPECT_EQ(shot.pixel(s.width() - 100, s.height() - 35) & 0xffffff, 0x40'50'64u);
    }
}

// Zoom scales the video area and adds the 32 by 85 frame. Without media, 200 % of 468 by 372 gives
// 968 by 829, and the height is cut to the 700 of the screen.
TEST_F(ControllerTest, ZoomTable)
{
    ctrl->setScreenSize(1000, 700);
    ctrl->layout();
    // No media: the current area scales.
    ctrl->zoom(200);
    EXPECT_EQ(clientSize(), QSize(32 + 2 * 468, std::min(700, 85 + 2 * 372)));
    resize(500, 457);
    ctrl->zoom(-20);   // a negative zoom counts as 100
    EXPECT_EQ(clientSize(), QSize(500, 457));

    ASSERT_EQ(ctrl->openFile(apptest::media("mp4v_aac.mp4").c_str()), 1);   // 176 x 144
    struct Case { int percent; QSize client; };
    const Case cases[] = {
        {25, {350, 121}},  {50, {350, 157}},  {100, {350, 229}},  {200, {384, 373}},
        {400, {736, 661}}, {0, {350, 85}},    {-1, {350, 229}},   {1000, {1000, 700}},
    };
    // For the 176 by 144 clip, 200 % gives 32 + 352 by 85 + 288, which is 384 by 373. The width
    // never drops below 350, so 25 % gives 350 by 121. Both sides stop at the screen, so 1000 %
    // gives 1000 by 700.
    for (const Case& c : cases) {
        ctrl->zoom(c.percent);
        EXPECT_EQ(clientSize(), c.client) << c.percent;
    }
    // An open zooms to 100 %.
    ASSERT_EQ(ctrl->openFile(apptest::media("video_only.mp4").c_str()), 1);   // 352 x 288
    // At 100 %, 352 by 288 plus the frame gives 384 by 373.
    EXPECT_EQ(clientSize(), QSize(384, 373));
}

TEST_F(ControllerTest, ButtonStatesByKindOfMedia)
{
    ctrl->layout();
    using B = CButton;
    struct Case {
        const char* what;
        std::function<int()> open;
        int steps, toStart, slider;
    };
    // Each open replaces the media before it, and the states are worked out again. The last case
    // checks that the buttons come back after the network source.
    const Case cases[] = {
        {"video file", [&] { return ctrl->openFile(apptest::media("mp4v_aac.mp4").c_str()); }, B::Normal, B::Normal, 0},
        {"audio-only file", [&] { return ctrl->openFile(apptest::media("audio_only.mp4").c_str()); }, B::Disabled,
         B::Normal, 0},
        {"network source", [&] { return ctrl->openSource(new apptest::PlainSource(1, 0)); }, B::Disabled, B::Disabled, 1},
        {"local source again", [&] { return ctrl->openSource(new apptest::PlainSource(0, 1000)); }, B::Normal,
         B::Normal, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.open(), 1);
        EXPECT_TRUE(ctrl->isPlaying());
        EXPECT_EQ(ctrl->button(CPlayerCtrl::Play)->getState(), B::Pressed);
        for (int i : {CPlayerCtrl::StepForward, CPlayerCtrl::StepBack, CPlayerCtrl::ToEnd})
            EXPECT_EQ(ctrl->button(i)->getState(), c.steps) << i;
        EXPECT_EQ(ctrl->button(CPlayerCtrl::ToStart)->getState(), c.toStart);
        EXPECT_EQ(ctrl->slider()->isDisabled(), c.slider);
    }
}

// A failed open returns 0, leaves playback stopped and the window size untouched, and reports an
// empty media name.
TEST_F(ControllerTest, RefusedOpenLeavesEverythingAsItWas)
{
    ctrl->layout();
    ASSERT_EQ(ctrl->openFile(apptest::media("mp4v_aac.mp4").c_str()), 1);
    press(CPlayerCtrl::Stop);
    const QSize before = clientSize();
    EXPECT_EQ(ctrl->openFile("/nonexistent/x.mp4"), 0);
    EXPECT_FALSE(ctrl->isPlaying());
    EXPECT_EQ(clientSize(), before);
    EXPECT_EQ(ctrl->mediaName(), "");
}

// Steps move by one 40 ms picture. ToEnd lands past 1900 ms and ToStart lands at 0, and neither
// one starts playback.
TEST_F(ControllerTest, TransportByMouse)
{
    ctrl->layout();
    ASSERT_EQ(ctrl->openFile(apptest::media("mp4v_aac.mp4").c_str()), 1);
    EXPECT_EQ(ctrl->mediaName(), apptest::media("mp4v_aac.mp4"));
    press(CPlayerCtrl::Stop);
    EXPECT_FALSE(ctrl->isPlaying());
    EXPECT_EQ(ctrl->button(CPlayerCtrl::Play)->getState(), CButton::Normal);

    press(CPlayerCtrl::StepForward);
    press(CPlayerCtrl::StepForward);
    EXPECT_EQ(position(), 80);   // two pictures of 40 ms
    press(CPlayerCtrl::StepBack);
    EXPECT_EQ(position(), 40);
    press(CPlayerCtrl::ToEnd);
    EXPECT_GT(position(), 1900);
    press(CPlayerCtrl::ToStart);
    EXPECT_EQ(position(), 0);
    EXPECT_FALSE(ctrl->isPlaying());

    // The slider seeks to its position; half way is 1 s.
    int sx, sy, sw, sh;
    ctrl->slider()->getAbsolutePosition(sx, sy);
    ctrl->slider()->getSize(sw, sh);
    // The click is 4 pixels into the 15-pixel-high slider at its middle, so the clip seeks to
    // about half of its 2 s length.
    ctrl->onMouse(sx + sw / 2, sy + 4, 1);
    EXPECT_NEAR(position(), 1000, 120);
    EXPECT_NEAR(ctrl->slider()->getPos(), 0.5, 0.1);

    press(CPlayerCtrl::Play);
    EXPECT_TRUE(ctrl->isPlaying());
    EXPECT_EQ(ctrl->button(CPlayerCtrl::Play)->getState(), CButton::Pressed);
    press(CPlayerCtrl::Play);   // pressed again while playing: nothing more
    EXPECT_TRUE(ctrl->isPlaying());
}

TEST(Controller, PlayAfterStopConnectsStreamsAgain)
{
    using R = CPlayerCtrl::Reopen;
    const std::pair<const char*, R> cases[] = {
        {"rtsp://127.0.0.1:8554/live", R::Url}, {"/tmp/session.sdp", R::File}, {"/tmp/SESSION.SDP", R::None},
        {"/tmp/a.sdp.mp4", R::None},             {"RTSP://host/a", R::None},    {"rtsp:/host/a", R::None},
        {"/tmp/clip.mp4", R::None},              {"", R::None},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(CPlayerCtrl::reopenKind(name), kind) << name;
}

// In fullscreen a release (2) toggles playback, while a press (1) or a move (0) leaves it alone.
TEST_F(ControllerTest, FullscreenReleaseToggles)
{
    ctrl->layout();
    ASSERT_EQ(ctrl->openFile(apptest::media("mp4v_aac.mp4").c_str()), 1);
    auto* full = new CCanvas(nullptr);
    full->setClientSize(800, 600);
    EXPECT_EQ(ctrl->setFullscreen(full), 1);
    ctrl->layout();
    // The fullscreen canvas shows black around the picture.
    EXPECT_EQ(ctrl->fullscreenCanvas()->snapshot().pixel(5, 5) & 0xffffff, 0u);
    ctrl->onMouse(10, 10, 1);   // a press does nothing here
    EXPECT_TRUE(ctrl->isPlaying());
    ctrl->onMouse(10, 10, 2);
    EXPECT_FALSE(ctrl->isPlaying());
    ctrl->onMouse(10, 10, 0);
    EXPECT_FALSE(ctrl->isPlaying());
    ctrl->onMouse(10, 10, 2);
    EXPECT_TRUE(ctrl->isPlaying());
    // Another fullscreen canvas replaces the first, and back to the window.
    auto* other = new CCanvas(nullptr);
    other->setClientSize(640, 480);
    ctrl->setFullscreen(other);
    ctrl->setFullscreen(nullptr);
    EXPECT_FALSE(ctrl->isFullscreen());
}

// A source with no known length must leave the slider at 0 and ignore seeks.
TEST_F(ControllerTest, UnknownLengthAndEmptyAreasGiveNoNaN)
{
    ctrl->layout();
    ASSERT_EQ(ctrl->openSource(new apptest::PlainSource(0, 0)), 1);
    {
        std::lock_guard<CSpinLock> g(ctrl->lock());
        ctrl->updateTime();
    }
    EXPECT_EQ(ctrl->slider()->getPos(), 0.0);
    int sx, sy, sw, sh;
    ctrl->slider()->getAbsolutePosition(sx, sy);
    ctrl->slider()->getSize(sw, sh);
    ctrl->onMouse(sx + sw - 3, sy + 4, 1);   // no seek without a length
    EXPECT_EQ(position(), 0);

    // A window with no video area at all: the middle button has nothing to point at.
    resize(32, 85);
    CMediaSource* source = nullptr;
    {
        std::lock_guard<CSpinLock> g(ctrl->lock());
        source = ctrl->engine()->getSource();
    }
    // At 32 by 85 the video area is 0 by 0, so the click keeps the object at the middle, 0.5,
    // rather than dividing by zero.
    ctrl->onMiddleClick(20, 20);
    EXPECT_EQ(source->objectX, 0.5f);
    EXPECT_EQ(source->objectY, 0.5f);
    resize(500, 457);
    // At 500 by 457 the area is 468 by 372, so 117 / 468 and 93 / 372 both come to 0.25.
    ctrl->onMiddleClick(15 + 117, 13 + 93);
    EXPECT_FLOAT_EQ(source->objectX, 0.25f);
    EXPECT_FLOAT_EQ(source->objectY, 0.25f);
}

TEST_F(ControllerTest, PlaybackEndReleasesPlay)
{
    ctrl->layout();
    ASSERT_EQ(ctrl->openFile(apptest::media("video_only.mp4").c_str()), 1);
    ctrl->start();
    // The loop stops ticking when the engine reports the end.
    for (int i = 0; i < 600 && ctrl->isPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(ctrl->isPlaying());
    EXPECT_EQ(ctrl->button(CPlayerCtrl::Play)->getState(), CButton::Normal);
    // Once stopped after the end, the playback thread reports Finished.
    ctrl->stop();
    EXPECT_EQ(ctrl->threadState(), CPlayerCtrl::Finished);
}

} // namespace
