#include "RenderHelpers.h"

#include "player/render/CGdiRenderer.h"
#include "player/ui/CCanvasView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QRegion>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>
#include <thread>

namespace {

constexpr uint32_t kBackground = 0xFF000000u;

// Writes one grey level into the whole picture the engine's way: lock, write, unlock.
bool writeGrey(CVideoRenderer& r, unsigned char level)
{
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    if (!r.lock(buffer, size, pitch))
        return false;
    std::fill(buffer, buffer + size, level);
    return r.unlock();
}

uint32_t grey(unsigned char level)
{
    return 0xFF000000u | uint32_t(level) << 16 | uint32_t(level) << 8 | level;
}

TEST(Lifetime, DeletedAfterPresentingThePictureStays)
{
    CCanvas canvas(nullptr);
    fillCanvas(canvas, 64, 48, kBackground);
    CVideoRenderer* r = CVideoRenderer::createInstance(&canvas, 0, 0, 16, 12, VRT_GDI, 10);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(writeGrey(*r, 0x40));
    r->setDestRect(CRect{0, 0, 64, 48});
    ASSERT_TRUE(r->present());
    deleteRenderer(r);
    EXPECT_EQ(r, nullptr);
    const QImage shown = canvas.snapshot();
    EXPECT_EQ(shown.pixel(0, 0), grey(0x40));
    EXPECT_EQ(shown.pixel(63, 47), grey(0x40));
}

TEST(Lifetime, CanvasDeletedFirstPresentDrawsNothingVisible)
{
    auto canvas = std::make_unique<CCanvas>(nullptr);
    fillCanvas(*canvas, 32, 32, kBackground);
    CVideoRenderer* r = CVideoRenderer::createInstance(canvas.get(), 0, 0, 8, 8, VRT_GDI, 11);
    ASSERT_NE(r, nullptr);
    r->setDestRect(CRect{0, 0, 32, 32});
    canvas.reset();
    ASSERT_TRUE(writeGrey(*r, 0x7F));
    // The surface outlives the canvas: the picture goes into a buffer nobody shows.
    EXPECT_TRUE(r->present());
    deleteRenderer(r);
}

// A window on screen: presenting from the GUI thread repaints it, and its buffer holds the
// picture; the window may go before the renderer.
TEST(Lifetime, PresentsIntoAWindowThatThenCloses)
{
    auto view = std::make_unique<CCanvasView>();
    view->resize(40, 30);
    auto canvas = std::make_unique<CCanvas>(view.get());
    view->show();
    QCoreApplication::processEvents();
    CVideoRenderer* r = CVideoRenderer::createInstance(canvas.get(), 0, 0, 4, 3, VRT_GDI, 10);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(writeGrey(*r, 0x20));
    r->setDestRect(CRect{0, 0, 40, 30});
    EXPECT_TRUE(r->present());
    QCoreApplication::processEvents();
    const QImage shown = canvas->snapshot();
    ASSERT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(shown.pixel(20, 15), grey(0x20));
    view.reset();
    canvas.reset();
    EXPECT_TRUE(r->present());
    deleteRenderer(r);
}

// The playback thread presents while the GUI thread reads the canvas and then deletes it;
// the renderer goes last. The sanitizer builds check that nothing is touched after free and
// that every shared pixel is read under the canvas's lock.
TEST(Lifetime, PresentingThreadWhileTheCanvasGoes)
{
    auto canvas = std::make_unique<CCanvas>(nullptr);
    fillCanvas(*canvas, 64, 48, kBackground);
    CVideoRenderer* r = CVideoRenderer::createInstance(canvas.get(), 0, 0, 32, 24, VRT_GDI, 11);
    ASSERT_NE(r, nullptr);
    r->setDestRect(CRect{0, 0, 64, 48});
    std::atomic<int> presented{0};
    std::atomic<bool> failed{false};
    std::thread playback([&] {
        for (int i = 0; i < 400; ++i) {
            if (!writeGrey(*r, static_cast<unsigned char>(i)) || !r->present())
                failed = true;
            presented.fetch_add(1);
        }
    });
    // Read the canvas while pictures arrive; each snapshot is one whole picture.
    int torn = 0;
    for (int i = 0; i < 100; ++i) {
        const QImage shown = canvas->snapshot();
        if (shown.pixel(0, 0) != shown.pixel(63, 47))
            ++torn;
    }
    canvas.reset();
    playback.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(presented.load(), 400);
    EXPECT_EQ(torn, 0);
    deleteRenderer(r);
}

// Collects the areas a window repaints.
class PaintAreas : public QObject {
public:
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

// The playback thread presents into a window on screen: the picture is handed over, not
// copied (two buffers take turns, none is made per picture), and only the video area is
// repainted.
TEST(Lifetime, PresentHandsTheBufferOverAndRepaintsOnlyTheVideo)
{
    CCanvasView view;
    view.resize(200, 150);
    CCanvas canvas(&view);
    fillCanvas(canvas, 200, 150, kBackground);
    view.show();
    QCoreApplication::processEvents();
    CVideoRenderer* r = CVideoRenderer::createInstance(&canvas, 0, 0, 40, 30, VRT_GDI, 10);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->setDestRect(CRect{50, 40, 40, 30}));
    PaintAreas areas;
    view.installEventFilter(&areas);
    std::vector<unsigned char*> buffers;
    std::thread playback([&] {
        for (int i = 1; i <= 4; ++i) {
            unsigned char* buffer = nullptr;
            int size = 0, pitch = 0;
            if (!r->lock(buffer, size, pitch))
                return;
            buffers.push_back(buffer);
            std::fill(buffer, buffer + size, static_cast<unsigned char>(0x10 * i));
            r->unlock();
            r->present();
        }
    });
    playback.join();
    ASSERT_EQ(buffers.size(), 4u);
    EXPECT_NE(buffers[0], buffers[1]);
    EXPECT_EQ(buffers[0], buffers[2]);
    EXPECT_EQ(buffers[1], buffers[3]);
    QElapsedTimer waited;
    waited.start();
    while (areas.paints == 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_GT(areas.paints, 0) << "the window was not repainted";
    EXPECT_EQ(areas.painted.boundingRect(), QRect(50, 40, 40, 30));
    EXPECT_EQ(canvas.snapshot().pixel(60, 50), grey(0x40));
    EXPECT_EQ(canvas.snapshot().pixel(10, 10), kBackground);
    view.removeEventFilter(&areas);
    deleteRenderer(r);
    // Gone, the renderer leaves its last picture drawn in the window.
    EXPECT_EQ(canvas.snapshot().pixel(89, 69), grey(0x40));
}

} // namespace
