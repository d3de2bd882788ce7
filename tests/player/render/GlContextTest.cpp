// A context that goes fails present. Its own program: Mesa's driver, loaded again for the new
// context, leaves two blocks at exit that the leak checker cannot name (the module is gone by
// then), so this one stays out of the sanitizer run.
#include "GlHelpers.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// The video window's surface going (its native window destroyed, which takes the context's
// drawable) fails present: the engine makes the renderer again.
TEST_F(GlRenderer, LostContextFailsPresent)
{
    GlWindow win(64, 48);
    CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 32, 24, VRT_DIRECTDRAW, 11);
    ASSERT_NE(r, nullptr);
    r->setDestRect(CRect{0, 0, 64, 48});
    ASSERT_TRUE(r->present());
    QCoreApplication::processEvents();
    CGlVideoWindow* video = win.video();
    ASSERT_NE(video, nullptr);
    ASSERT_FALSE(video->grabFramebuffer().isNull());   // made its context
    EXPECT_TRUE(r->present());
    video->destroy();
    QCoreApplication::processEvents();
    EXPECT_FALSE(r->present());
    deleteRenderer(r);
    QCoreApplication::processEvents();
}

} // namespace
