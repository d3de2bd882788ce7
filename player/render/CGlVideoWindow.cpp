/*
 * Shows the pictures that come through a shared Link in a native OpenGL window, wrapped in a
 * hidden, input-transparent container widget. create builds the pair and tags the container so
 * that in can find the window again, and applyGeometry places the container at the Link's output
 * rectangle. drawNewest and grabFramebuffer both start by taking the newest ready frame under the
 * Link's mutex. They then make the context and painter on first use, upload the textures only when
 * uploaded_ is clear, and draw. Failing to get or use a context, or losing the native surface,
 * sets the Link's lost flag so that the renderer can be made again.
 */
#include "player/render/CGlVideoWindow.h"

#include "platform/log/Log.h"
#include "player/render/CDDrawLink.h"
#include "player/render/CDDrawRenderer.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPlatformSurfaceEvent>
#include <QWidget>

using ddraw_detail::Frame;
using ddraw_detail::Link;

namespace {

// The dynamic property on the container that holds the window pointer; in reads it back.
const char* const kWindowProperty = "glVideoWindow";

} // namespace

CGlVideoWindow* CGlVideoWindow::create(std::shared_ptr<Link> link, QWidget* parent)
{
    auto* window = new CGlVideoWindow(std::move(link));
    // The container owns the window from here on.
    QWidget* container = QWidget::createWindowContainer(window, parent);
    container->setObjectName(QStringLiteral("videoOverlay"));
    // Clicks and moves belong to the window underneath.
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    container->setFocusPolicy(Qt::NoFocus);
    // It is stored as a QObject* so that in can recover the window with qobject_cast.
    container->setProperty(kWindowProperty, QVariant::fromValue<QObject*>(window));
    // The container stays hidden until applyGeometry sees a non-empty output rectangle.
    container->hide();
    // container_ is a QPointer, so it reads null once the container is deleted, and applyGeometry
    // and drawNewest then skip it.
    window->container_ = container;
    return window;
}

CGlVideoWindow* CGlVideoWindow::in(const QWidget* area)
{
    if (!area)
        return nullptr;
    // findChild searches recursively, so the first descendant named videoOverlay is used. A
    // property that holds no CGlVideoWindow gives null through qobject_cast.
    const QWidget* container = area->findChild<QWidget*>(QStringLiteral("videoOverlay"));
    return container ? qobject_cast<CGlVideoWindow*>(container->property(kWindowProperty).value<QObject*>())
                     : nullptr;
}

QEvent::Type CGlVideoWindow::pictureShownEvent()
{
    // The event type is registered once, on the first call, so every caller compares against the
    // same id.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CGlVideoWindow::CGlVideoWindow(std::shared_ptr<Link> link) : link_(std::move(link))
{
    setObjectName(QStringLiteral("videoWindow"));
    setSurfaceType(QSurface::OpenGLSurface);
    // The native window is made transparent for input as well, matching the container's mouse
    // transparency.
    setFlag(Qt::WindowTransparentForInput);
    QSurfaceFormat format = requestedFormat();
    // A swap never waits for the screen: the engine paces the pictures, and the GUI thread
    // must not stall behind a vertical blank.
    format.setSwapInterval(0);
    // No depth or stencil buffer is requested; both draw paths clear only the colour buffer.
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    setFormat(format);
}

CGlVideoWindow::~CGlVideoWindow()
{
    // GL objects are released first, then the Link is flagged lost so that nothing is fed to a
    // window that is gone.
    releaseGl();
    markLost("the video window went");
}

void CGlVideoWindow::releaseGl()
{
    if (!context_)
        return;
    // The painter's objects are released only when they exist, the native window still exists and
    // the context can be made current; otherwise only the context object is destroyed.
    if (painter_.initialized() && handle() && context_->makeCurrent(this)) {
        painter_.release();
        context_->doneCurrent();
    }
    context_.reset();
    // A new context has empty textures, so the next draw must upload the picture again.
    uploaded_ = false;
}

void CGlVideoWindow::markLost(const char* why)
{
    std::lock_guard<std::mutex> lock(link_->mutex);
    // The loss is logged only the first time and not after a release; the flag itself is set on
    // every call.
    if (!link_->lost && !link_->released)
        qCDebug(lcRender) << "GL renderer: view lost:" << why;
    link_->lost = true;
}

void CGlVideoWindow::applyGeometry()
{
    if (!container_)
        return;
    CRect out;
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        // The rectangle is copied under the Link's mutex because the Link is shared with the
        // renderer.
        out = link_->output;
    }
    // An empty output hides the overlay rather than giving the container a zero size.
    if (out.width <= 0 || out.height <= 0) {
        container_->hide();
        return;
    }
    container_->setGeometry(out.x, out.y, out.width, out.height);
    container_->show();
    // raise keeps the overlay above the other children of the canvas's window.
    container_->raise();
}

bool CGlVideoWindow::makeCurrent()
{
    // failed_ is sticky: once a context could not be made or used, this window never tries again.
    if (failed_ || !handle())
        return false;
    // The context is made on the first draw after the native window exists, because makeCurrent
    // needs handle().
    if (!context_) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(requestedFormat());
        // Each of the three steps must succeed. A failure sets failed_, calls
        // CDDrawRenderer::giveUpOpenGL and flags the Link lost.
        if (!context->create() || !CGlPicturePainter::contextUsable(context.get()) || !context->makeCurrent(this)) {
            failed_ = true;
            CDDrawRenderer::giveUpOpenGL();   // the probe's context could, this one cannot
            markLost("no OpenGL context for the video window");
            return false;
        }
        // The context is kept even if the painter then fails; failed_ stops any further use of it.
        context_ = std::move(context);
        if (!painter_.initialize()) {
            failed_ = true;
            CDDrawRenderer::giveUpOpenGL();
            markLost("the video window's context cannot draw pictures");
            return false;
        }
        return true;
    }
    // A context that cannot be made current again flags the Link lost but leaves failed_ clear, so
    // the next draw tries again.
    if (!context_->makeCurrent(this)) {
        markLost("the video window's context cannot be made current");
        return false;
    }
    return true;
}

CGlPicturePainter::Picture CGlVideoWindow::pictureOf(const Frame& frame) const
{
    CGlPicturePainter::Picture picture;
    // Layout, size, pitch and row count come from the Link and are shared by all frames; only the
    // bytes and the colour rule belong to the frame.
    picture.layout = link_->layout;
    picture.width = link_->width;
    picture.height = link_->height;
    picture.pitch = link_->pitch;
    picture.rows = link_->rows;
    // This points into showing_'s buffer, which stays alive for as long as showing_ holds the
    // frame.
    picture.bytes = frame.bytes.data();
    picture.colour = frame.colour;
    return picture;
}

void CGlVideoWindow::takeNewest()
{
    std::shared_ptr<Frame> done;   // freed after the lock when the Link has a spare already
    std::lock_guard<std::mutex> lock(link_->mutex);
    // Only a frame the renderer marked ready replaces the shown one; without one, the current
    // frame is drawn again from the textures.
    if (link_->ready) {
        done = std::move(showing_);
        showing_ = std::move(link_->ready);
        // The previous frame goes back to the Link for reuse when the spare slot is empty.
        if (!link_->spare)
            link_->spare = std::move(done);
        // The new frame's bytes are not on the GPU yet.
        uploaded_ = false;
    }
    // After the renderer's release nothing is shown any more, so the frame is dropped and the
    // window draws black.
    if (link_->released)
        showing_.reset();
}

void CGlVideoWindow::drawNewest()
{
    takeNewest();
    // Frames are taken even while the window is hidden, so the Link's ready slot is emptied
    // without waiting for an expose.
    if (!isExposed() || !makeCurrent())
        return;
    const qreal ratio = devicePixelRatio();
    // Sizes are in device pixels: a 640x360 window at ratio 1.5 draws into 960x540.
    const int w = qRound(width() * ratio), h = qRound(height() * ratio);
    QOpenGLExtraFunctions* gl = context_->extraFunctions();
    // Drawing goes to the context's default framebuffer object, which is not necessarily 0.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    bool drawn = false;
    if (showing_) {
        // The textures are uploaded only when uploaded_ is false. A failed paint leaves it false,
        // so the next draw uploads again.
        drawn = painter_.paint(pictureOf(*showing_), !uploaded_, w, h);
        if (!drawn)
            markLost("the picture could not be drawn");
        uploaded_ = drawn;
    }
    // No frame, or a failed paint, gives a black window instead of stale contents.
    if (!drawn) {
        gl->glViewport(0, 0, w, h);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    context_->swapBuffers(this);
    // The delay is counted after every swap, black ones included.
    link_->delay.shown();
    emit frameSwapped();
    // The event is sent synchronously, and only while a frame is held, so watchers learn of the
    // picture before drawNewest returns.
    if (container_ && showing_) {
        QEvent shown(pictureShownEvent());
        QCoreApplication::sendEvent(container_, &shown);
    }
}

QImage CGlVideoWindow::grabFramebuffer()
{
    takeNewest();
    const qreal ratio = devicePixelRatio();
    const int w = qRound(width() * ratio), h = qRound(height() * ratio);
    // An empty window or an unusable context gives a null QImage.
    if (w <= 0 || h <= 0 || !makeCurrent())
        return {};
    QOpenGLExtraFunctions* gl = context_->extraFunctions();
    // The grab draws into an offscreen texture-backed framebuffer of the window's pixel size, so
    // the visible window is left untouched.
    GLuint fbo = 0, texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glGenFramebuffers(1, &fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    QImage image;
    bool drawn = false;
    if (showing_) {
        drawn = painter_.paint(pictureOf(*showing_), !uploaded_, w, h);
        // uploaded_ is shared with drawNewest: a grab that uploads the frame spares the next draw
        // that upload.
        uploaded_ = drawn;
    } else {
        // Nothing written yet: black, as the window shows it.
        gl->glViewport(0, 0, w, h);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        drawn = true;
    }
    // A failed paint returns a null image.
    if (drawn) {
        image = QImage(w, h, QImage::Format_RGBA8888);
        // RGBA rows of 4-byte pixels are always 4-aligned, which matches QImage's scan lines.
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
        // OpenGL's rows run bottom-up.
        image = image.mirrored();
    }
    // The window's framebuffer is bound again before the offscreen one and its texture are
    // deleted.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    gl->glDeleteFramebuffers(1, &fbo);
    gl->glDeleteTextures(1, &texture);
    return image;
}

void CGlVideoWindow::exposeEvent(QExposeEvent*)
{
    // Drawing happens only when exposed, because an expose event also reports the window becoming
    // obscured.
    if (isExposed())
        drawNewest();
}

bool CGlVideoWindow::event(QEvent* event)
{
    // This is handled before QWindow::event so that GL resources are freed while the native
    // surface still exists.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        // The native window goes: the context's objects go with it, and the renderer is made
        // again on a fresh window.
        releaseGl();
        markLost("the video window's surface went");
    }
    return QWindow::event(event);
}
