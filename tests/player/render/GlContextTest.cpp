// A context that goes fails present. Its own program: Mesa's driver, loaded again for the new
// context, leaves two blocks at exit that the leak checker cannot name (the module is gone by
// then), so this one stays out of the sanitizer run.
#include "GlHelpers.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// The context going (the widget moved to another top-level window re-makes it) fails
// present: the engine makes the renderer again.
TEST_F(GlRenderer, LostContextFailsPresent)
{
    GlWindow win(64, 48);
    CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 32, 24, VRT_DIRECTDRAW, 11);
    ASSERT_NE(r, nullptr);
    r->setDestRect(CRect{0, 0, 64, 48});
    ASSERT_TRUE(r->present());
    QCoreApplication::processEvents();
    QOpenGLWidget* overlay = win.overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_FALSE(overlay->grabFramebuffer().isNull());   // made its context
    QWidget other;
    other.resize(64, 48);
    other.show();
    overlay->setParent(&other);
    overlay->show();
    QCoreApplication::processEvents();
    (void)overlay->grabFramebuffer();
    EXPECT_FALSE(r->present());
    deleteRenderer(r);
    QCoreApplication::processEvents();
}

} // namespace
