// A playback thread presents while the GUI thread deletes and re-makes windows, canvases and
// renderers, in the orders the player meets: the fullscreen canvas deleted before the engine
// hears of it, a DirectX change (renderer re-made on the same canvas), close. The sanitizer
// builds check that nothing is touched after free or freed twice and that shared state is
// read under its lock.
#include "GlHelpers.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

TEST(GlStress, PresentingThreadWhileWindowsAndRenderersComeAndGo)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(CDDrawRenderer::probeOpenGL());
    std::mutex controller;                // stands in for the controller's lock
    CVideoRenderer* renderer = nullptr;   // guarded by controller
    std::atomic<bool> stop{false};
    std::atomic<int> presented{0}, failed{0};

    std::thread playback([&] {
        int i = 0;
        while (!stop.load()) {
            {
                std::lock_guard<std::mutex> lock(controller);
                if (renderer) {
                    if (writeFlat(*renderer, static_cast<uint8_t>(i++)) && renderer->present())
                        presented.fetch_add(1);
                    else
                        failed.fetch_add(1);
                    if (i % 7 == 0)
                        renderer->setDestRect(CRect{0, 0, 64 + i % 5, 48});
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    auto makeRenderer = [&](CCanvas* canvas, int format) {
        std::lock_guard<std::mutex> lock(controller);
        deleteRenderer(renderer);
        renderer = CVideoRenderer::createInstance(canvas, 0, 0, 32, 24, VRT_DIRECTDRAW, format);
        if (renderer)
            renderer->setDestRect(CRect{0, 0, 64, 48});
        return renderer != nullptr;
    };
    auto dropRenderer = [&] {
        std::lock_guard<std::mutex> lock(controller);
        deleteRenderer(renderer);
    };

    constexpr int kRounds = 60;
    int made = 0;
    for (int round = 0; round < kRounds; ++round) {
        GlWindow win(64, 48);
        const int format = round % 2 ? 5 : 11;
        if (makeRenderer(win.canvas.get(), format))
            ++made;
        for (int k = 0; k < 3; ++k) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        switch (round % 3) {
        case 0:
            // The window goes first; the renderer presents into nothing until the engine
            // hears of it.
            win.view.reset();
            win.canvas.reset();
            QCoreApplication::processEvents();
            dropRenderer();
            break;
        case 1:
            // DirectX change: a new renderer on the same canvas, then close.
            if (makeRenderer(win.canvas.get(), format == 5 ? 11 : 5))
                ++made;
            QCoreApplication::processEvents();
            dropRenderer();
            break;
        default:
            // Close: renderer first, window after, frames still posted.
            dropRenderer();
            win.canvas.reset();
            win.view.reset();
            break;
        }
    }
    stop = true;
    playback.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(made, kRounds + kRounds / 3);
    EXPECT_GT(presented.load(), 0);
}

} // namespace
