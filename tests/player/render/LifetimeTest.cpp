#include "RenderHelpers.h"

#include "player/render/CGdiRenderer.h"
#include "player/ui/CCanvasView.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
