// The OpenGL renderer on a real X server (Xvfb, Mesa's software OpenGL): pictures read back
// from the widget equal the colour converter's, scaled to the output rectangle; a lost window
// fails present; renderers and windows go in any order while frames are in flight.
#include "GlHelpers.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

TEST_F(GlRenderer, ProbeAnswersOnceAndCreateInstanceMakesIt)
{
    EXPECT_TRUE(CDDrawRenderer::probeOpenGL());
    EXPECT_TRUE(CDDrawRenderer::openGLAvailable());
    GlWindow win(64, 48);
    CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 32, 24, VRT_DIRECTDRAW, 5);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(dynamic_cast<CDDrawRenderer*>(r), nullptr);
    deleteRenderer(r);
}

// --- pixels read back ---

struct ReadbackCase {
    const char* name;
    int format;
    int picW, picH;    // picture
    int winW, winH;    // window; the picture is fitted into all of it
};

void PrintTo(const ReadbackCase& c, std::ostream* os) { *os << c.name; }

const ReadbackCase kReadback[] = {
    {"iyuv_same_size", 1, 64, 48, 64, 48},
    {"yv12_same_size", 3, 64, 48, 64, 48},
    {"yuy2_same_size", 5, 64, 48, 64, 48},
    {"rgb24_dib_same_size", 10, 64, 48, 64, 48},
    {"rgb32_dib_same_size", 11, 64, 48, 64, 48},
    {"iyuv_cif_to_4cif", 1, 176, 144, 704, 576},
    {"yv12_cif_to_4cif", 3, 176, 144, 704, 576},
    {"yuy2_cif_to_4cif", 5, 176, 144, 704, 576},
    {"rgb32_cif_to_4cif", 11, 176, 144, 704, 576},
    // Not a whole multiple, and letterboxed: 4:3 into a square.
    {"yuy2_stretched_into_square", 5, 64, 48, 150, 150},
    {"rgb24_stretched_into_square", 10, 64, 48, 150, 150},
    {"iyuv_shrunk", 1, 176, 144, 100, 90},
};

class Readback : public GlRenderer, public ::testing::WithParamInterface<ReadbackCase> {};

TEST_P(Readback, EqualsTheColourConverterAtEveryPosition)
{
    const ReadbackCase& c = GetParam();
    const YuvPattern pattern(c.picW, c.picH);
    GlWindow win(c.winW, c.winH);
    CVideoRenderer* r =
        CVideoRenderer::createInstance(win.canvas.get(), 0, 0, c.picW, c.picH, VRT_DIRECTDRAW, c.format);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<CDDrawRenderer*>(r)->dibMode(), c.format == 10 || c.format == 11);
    ASSERT_TRUE(writePicture(*r, pattern));
    ASSERT_TRUE(r->setDestRect(CRect{0, 0, c.winW, c.winH}));
    ASSERT_TRUE(r->present());
    QCoreApplication::processEvents();

    const CRect out = r->getOutputRect();
    QWidget* overlay = win.overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), QRect(out.x, out.y, out.width, out.height));
    ASSERT_NE(win.video(), nullptr);

    const QImage shown = win.video()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(out.width, out.height));
    const std::vector<uint32_t> want = pattern.expected(c.format);
    int worst = 0, bad = 0;
    for (int dy = 0; dy < out.height; ++dy) {
        // Nearest neighbour: the picture pixel under the centre of the shown one.
        const int sy = (2 * dy + 1) * c.picH / (2 * out.height);
        for (int dx = 0; dx < out.width; ++dx) {
            const int sx = (2 * dx + 1) * c.picW / (2 * out.width);
            const uint32_t got = shown.pixel(dx, dy);
            const uint32_t exp = want[static_cast<size_t>(sy) * c.picW + sx];
            const int diff = std::max({std::abs(qRed(got) - qRed(exp)), std::abs(qGreen(got) - qGreen(exp)),
                                       std::abs(qBlue(got) - qBlue(exp))});
            worst = std::max(worst, diff);
            if (diff > 0 && ++bad <= 5)
                ADD_FAILURE() << "at " << dx << "," << dy << " (picture " << sx << "," << sy << ") got "
                              << std::hex << got << " want " << exp;
        }
    }
    // Byte for byte: raw YUV is shown by the converter's table whichever renderer draws it.
    EXPECT_EQ(worst, 0);
    deleteRenderer(r);
}

INSTANTIATE_TEST_SUITE_P(Table, Readback, ::testing::ValuesIn(kReadback),
                         [](const auto& info) { return std::string(info.param.name); });

// The composed window: the picture inside the output rectangle, the window's own black
// around it (letterbox bars).
TEST_F(GlRenderer, WindowShowsThePictureBetweenBars)
{
    GlWindow win(200, 200);
    CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 64, 48, VRT_DIRECTDRAW, 5);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(writeFlat(*r, 200));   // Y 200, U 200, V 200: a light pink
    r->setDestRect(CRect{0, 0, 200, 200});
    EXPECT_EQ(r->getOutputRect().y, 25);
    EXPECT_EQ(r->getOutputRect().height, 150);
    ASSERT_TRUE(r->present());
    QCoreApplication::processEvents();
    CGlVideoWindow* video = win.video();
    ASSERT_NE(video, nullptr);
    // What the X server shows, once the video window's picture went to the screen.
    QEventLoop loop;
    QObject::connect(video, &CGlVideoWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);   // a deadline, not a measurement
    QTimer::singleShot(0, video, [video] { video->drawNewest(); });
    loop.exec();
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(win.view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    // The same area read through the screen's root window: the video window is the X server's,
    // not a part of Qt's drawing of the window.
    const QPoint at = win.view->mapToGlobal(QPoint(0, 0));
    const QImage composed = QGuiApplication::primaryScreen()
                                ->grabWindow(0, at.x(), at.y(), 200, 200)
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    // Y 200, U 200, V 200 in the converter's 24-bit terms.
    const CColorConverter::Coefficients* t = CColorConverter::coefficientTable();
    for (const QImage& shot : {screen, composed}) {
        ASSERT_EQ(shot.size(), QSize(200, 200));
        EXPECT_EQ(shot.pixel(100, 10), 0xFF000000u);    // bar above
        EXPECT_EQ(shot.pixel(100, 190), 0xFF000000u);   // bar below
        const QRgb inside = shot.pixel(100, 100);
        EXPECT_NEAR(qRed(inside), std::min(255, t[200].y + t[200].vr), 2);
        EXPECT_NEAR(qGreen(inside), std::clamp(t[200].y - (t[200].ug + t[200].vg), 0, 255), 2);
        EXPECT_NEAR(qBlue(inside), std::min(255, t[200].y + t[200].ub), 2);
    }
    deleteRenderer(r);
    QCoreApplication::processEvents();
    EXPECT_EQ(win.overlay(), nullptr);   // the renderer took its video window with it
}

// The video window follows the output rectangle; an empty one (a minimised window) hides it.
TEST_F(GlRenderer, WidgetFollowsTheOutputRectangle)
{
    GlWindow win(320, 240);
    CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 32, 24, VRT_DIRECTDRAW, 11);
    ASSERT_NE(r, nullptr);
    r->setDestRect(CRect{20, 20, 25, 25});   // the engine's probe rectangle
    ASSERT_TRUE(r->present());
    QCoreApplication::processEvents();
    ASSERT_NE(win.overlay(), nullptr);
    EXPECT_EQ(win.overlay()->geometry(), QRect(20, 23, 25, 18));
    r->setDestRect(CRect{0, 0, 320, 200});
    QCoreApplication::processEvents();
    EXPECT_EQ(win.overlay()->geometry(), QRect(26, 0, 266, 200));
    EXPECT_TRUE(win.overlay()->isVisible());
    r->setDestRect(CRect{0, 0, 320, -85});
    QCoreApplication::processEvents();
    EXPECT_FALSE(win.overlay()->isVisible());
    EXPECT_TRUE(r->present());
    deleteRenderer(r);
}

// --- formats and sizes ---

struct FormatCase {
    const char* name;
    int format;
    int width, height;
    bool made;
    int pitch;
    int size;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const FormatCase kFormats[] = {
    {"iyuv", 1, 176, 144, true, 176, 176 * 144 * 3 / 2},
    {"yv12", 3, 176, 144, true, 176, 176 * 144 * 3 / 2},
    {"iyuv_odd_width", 1, 175, 144, false, 0, 0},
    {"yv12_odd_height", 3, 176, 143, false, 0, 0},
    {"yuy2", 5, 176, 144, true, 352, 352 * 144},
    {"yuy2_odd_width", 5, 175, 144, true, 352, 352 * 144},
    {"rgb24_dib_pitch_padded", 10, 174, 10, true, 524, 5240},
    {"rgb32_dib", 11, 174, 10, true, 696, 6960},
    {"screen_rgb32", 8, 10, 10, true, 40, 400},
    {"no_format_0", 0, 176, 144, false, 0, 0},
    {"no_format_12", 12, 176, 144, false, 0, 0},
    {"zero_width", 5, 0, 144, false, 0, 0},
    {"negative_height", 10, 176, -1, false, 0, 0},
    {"wider_than_a_texture", 11, 1 << 20, 2, false, 0, 0},
};

class Formats : public GlRenderer, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, SurfaceForTheFormat)
{
    const FormatCase& c = GetParam();
    GlWindow win(64, 48);
    CVideoRenderer* r =
        CVideoRenderer::createInstance(win.canvas.get(), 0, 0, c.width, c.height, VRT_DIRECTDRAW, c.format);
    ASSERT_EQ(r != nullptr, c.made);
    if (!r)
        return;
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    ASSERT_TRUE(r->lock(buffer, size, pitch));
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(pitch, c.pitch);
    EXPECT_EQ(size, c.size);
    EXPECT_TRUE(r->unlock());
    // clear: black for the format over the whole locked size.
    ASSERT_TRUE(r->clear());
    ASSERT_TRUE(r->lock(buffer, size, pitch));
    if (c.format == 5) {
        EXPECT_EQ(buffer[0], 0x00);
        EXPECT_EQ(buffer[size - 1], 0x80);
    } else if (c.format == 1 || c.format == 3) {
        EXPECT_EQ(buffer[c.width * c.height - 1], 0x00);
        EXPECT_EQ(buffer[c.width * c.height], 0x80);
        EXPECT_EQ(buffer[size - 1], 0x80);
    } else {
        EXPECT_EQ(buffer[size - 1], 0x00);
    }
    r->unlock();
    // Black in every format shows as black.
    r->setDestRect(CRect{0, 0, 64, 48});
    ASSERT_TRUE(r->present());
    QCoreApplication::processEvents();
    ASSERT_NE(win.video(), nullptr);
    const QImage shown = win.video()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shown.isNull());
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    EXPECT_LE(qRed(centre), 2);
    EXPECT_LE(qGreen(centre), 2);
    EXPECT_LE(qBlue(centre), 2);
    deleteRenderer(r);
}

INSTANTIATE_TEST_SUITE_P(Table, Formats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// present shows the newest picture even when the GUI thread took none of the earlier ones,
// and shows it again (without a new write) when asked to present again.
TEST_F(GlRenderer, NewestPictureWinsAndRepresentKeepsIt)
{
    GlWindow win(16, 16);
    CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 16, 16, VRT_DIRECTDRAW, 11);
    ASSERT_NE(r, nullptr);
    r->setDestRect(CRect{0, 0, 16, 16});
    for (int v : {10, 20, 30, 40}) {
        ASSERT_TRUE(writeFlat(*r, static_cast<uint8_t>(v)));
        ASSERT_TRUE(r->present());
    }
    QCoreApplication::processEvents();
    ASSERT_NE(win.video(), nullptr);
    EXPECT_EQ(win.video()->grabFramebuffer().pixel(8, 8) & 0xFFFFFFu, 0x282828u);
    ASSERT_TRUE(writeFlat(*r, 50));
    ASSERT_TRUE(r->present());
    QCoreApplication::processEvents();
    EXPECT_EQ(win.video()->grabFramebuffer().pixel(8, 8) & 0xFFFFFFu, 0x323232u);
    // Again without writing: still the last picture, not a buffer from before.
    ASSERT_TRUE(r->present());
    QCoreApplication::processEvents();
    EXPECT_EQ(win.video()->grabFramebuffer().pixel(8, 8) & 0xFFFFFFu, 0x323232u);
    deleteRenderer(r);
}

// --- a window that goes ---

TEST_F(GlRenderer, PresentFailsAfterTheViewIsDeleted)
{
    GlWindow win(64, 48);
    CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 32, 24, VRT_DIRECTDRAW, 5);
    ASSERT_NE(r, nullptr);
    r->setDestRect(CRect{0, 0, 64, 48});
    ASSERT_TRUE(writeFlat(*r, 0x80));
    ASSERT_TRUE(r->present());
    QCoreApplication::processEvents();
    win.view.reset();   // takes the widget with it
    EXPECT_FALSE(r->present());
    EXPECT_FALSE(r->setDestRect(CRect{0, 0, 10, 10}));
    // The engine makes it again, and a canvas without a window gets none.
    EXPECT_EQ(CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 32, 24, VRT_DIRECTDRAW, 5), nullptr);
    deleteRenderer(r);
    QCoreApplication::processEvents();
}

TEST_F(GlRenderer, PresentFailsAfterTheCanvasIsDeleted)
{
    GlWindow win(64, 48);
    CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 32, 24, VRT_DIRECTDRAW, 10);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->present());
    win.canvas.reset();
    EXPECT_FALSE(r->present());
    QCoreApplication::processEvents();   // the posted widget finds no window: nothing made
    EXPECT_EQ(win.overlay(), nullptr);
    // A new canvas on the same window works with a new renderer.
    win.canvas = std::make_unique<CCanvas>(win.view.get());
    deleteRenderer(r);
    r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 32, 24, VRT_DIRECTDRAW, 10);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->present());
    QCoreApplication::processEvents();
    EXPECT_NE(win.overlay(), nullptr);
    deleteRenderer(r);
}

TEST_F(GlRenderer, WindowlessCanvasGetsNoRenderer)
{
    CCanvas canvas(nullptr);
    canvas.setClientSize(64, 48);
    EXPECT_EQ(CVideoRenderer::createInstance(&canvas, 0, 0, 32, 24, VRT_DIRECTDRAW, 5), nullptr);
    // The engine's fallback still works there.
    CVideoRenderer* r = CVideoRenderer::createInstance(&canvas, 0, 0, 32, 24, VRT_GDI, 10);
    EXPECT_NE(r, nullptr);
    deleteRenderer(r);
}

// Deleting the renderer while its frames and widget are still posted: nothing is drawn, the
// widget goes, nothing is freed twice (the sanitizer builds check the last part).
TEST_F(GlRenderer, RendererDeletedWithFramesInFlight)
{
    GlWindow win(64, 48);
    for (int round = 0; round < 20; ++round) {
        CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 32, 24, VRT_DIRECTDRAW,
                                                           round % 2 ? 5 : 11);
        ASSERT_NE(r, nullptr);
        r->setDestRect(CRect{0, 0, 64, 48});
        ASSERT_TRUE(writeFlat(*r, 0x40));
        ASSERT_TRUE(r->present());
        if (round % 3 == 0)
            QCoreApplication::processEvents();   // sometimes the widget exists already
        deleteRenderer(r);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(win.overlay(), nullptr);
}

} // namespace
