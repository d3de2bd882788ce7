// The offscreen platform has no OpenGL context: the probe finds none, the DirectDraw type
// gives no renderer, and the engine's fallback to GDI works on the same window.
#include "player/render/CDDrawRenderer.h"
#include "player/render/CGdiRenderer.h"
#include "player/ui/CCanvas.h"
#include "player/ui/CCanvasView.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <thread>

namespace {

class OffscreenGl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // With a display at hand the offscreen platform would borrow GLX from it.
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "player_render_gl_offscreen_test";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
    }
};

TEST_F(OffscreenGl, InitFailsAndTheEngineEndsOnGdi)
{
    CCanvasView view;
    view.resize(64, 48);
    CCanvas canvas(&view);
    view.show();
    // Not probed yet: nothing to draw with.
    EXPECT_FALSE(CDDrawRenderer::openGLAvailable());
    EXPECT_EQ(CVideoRenderer::createInstance(&canvas, 0, 0, 32, 24, VRT_DIRECTDRAW, 5), nullptr);
    EXPECT_FALSE(CDDrawRenderer::probeOpenGL());
    EXPECT_FALSE(CDDrawRenderer::probeOpenGL());   // the answer is kept
    CDDrawRenderer direct;
    EXPECT_FALSE(direct.init(&canvas, CRect{0, 0, 32, 24}, 5));
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    EXPECT_FALSE(direct.lock(buffer, size, pitch));
    EXPECT_FALSE(direct.present());
    // The engine's order: DirectDraw in format 5, then 10 on either type.
    for (int format : {5, 11, 10})
        EXPECT_EQ(CVideoRenderer::createInstance(&canvas, 0, 0, 32, 24, VRT_DIRECTDRAW, format), nullptr)
            << format;
    EXPECT_EQ(CVideoRenderer::createInstance(&canvas, 0, 0, 32, 24, VRT_GDI, 5), nullptr);
    CVideoRenderer* r = CVideoRenderer::createInstance(&canvas, 0, 0, 32, 24, VRT_GDI, 10);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(dynamic_cast<CGdiRenderer*>(r), nullptr);
    EXPECT_EQ(r->getFormat(), 10);
    deleteRenderer(r);
}

// A probe from a thread other than the GUI thread finds nothing and keeps no answer.
TEST_F(OffscreenGl, ProbeOffTheGuiThreadKeepsNoAnswer)
{
    bool answer = true;
    std::thread other([&] { answer = CDDrawRenderer::probeOpenGL(); });
    other.join();
    EXPECT_FALSE(answer);
    EXPECT_FALSE(CDDrawRenderer::openGLAvailable());
}

} // namespace
