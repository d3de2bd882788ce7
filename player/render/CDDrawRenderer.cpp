#include "player/render/CDDrawRenderer.h"

#include "platform/log/Log.h"
#include "player/render/CGdiRenderer.h"
#include "player/render/CGlPicturePainter.h"
#include "player/ui/CCanvasView.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

namespace ddraw_detail {

class VideoWidget;

// One picture's memory.
struct Frame {
    explicit Frame(size_t size) : bytes(size, 0) {}
    std::vector<uint8_t> bytes;
};

// What the renderer, its widget and the calls posted between them share.
struct Link {
    // Set before the Link is shared, constant afterwards.
    CGlPicturePainter::Layout layout = CGlPicturePainter::L_BGRX32;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int rows = 0;

    std::mutex mutex;
    // Guarded by mutex.
    std::shared_ptr<Frame> ready;   // newest finished picture the widget has not taken yet
    std::shared_ptr<Frame> spare;   // a picture the widget is done with, for the renderer
    CRect output;                   // where the widget goes in the window
    bool lost = false;              // the window, the widget or its context went
    bool released = false;          // the renderer let go: nothing more is drawn

    std::atomic<bool> updatePending{false};   // one queued repaint at a time
    QPointer<VideoWidget> widget;             // GUI thread only
};

// The widget over the video area. GUI thread only; a child of the canvas's window.
class VideoWidget : public QOpenGLWidget {
public:
    VideoWidget(std::shared_ptr<Link> link, QWidget* parent);
    ~VideoWidget() override;
    void applyGeometry();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void markLost(const char* why);
    void contextGoing();

    std::shared_ptr<Link> link_;
    std::shared_ptr<Frame> showing_;   // taken from the Link; only this thread reads it
    bool uploaded_ = false;            // showing_ is in the texture
    bool destroying_ = false;
    QMetaObject::Connection contextWatch_;
    CGlPicturePainter painter_;
};

} // namespace ddraw_detail

using ddraw_detail::Frame;
using ddraw_detail::Link;
using ddraw_detail::VideoWidget;

namespace {

// 0: not probed, 1: OpenGL usable, -1: none (or a widget failed to set it up).
std::atomic<int> g_glState{0};
std::atomic<int> g_maxTexture{0};

// Runs call on the GUI thread later; never waits for it.
void postToGui(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCDebug(lcRender) << "GL renderer: no application to post to";
        return;
    }
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

bool probeContext()
{
    QOpenGLContext context;
    if (!context.create()) {
        qCDebug(lcRender) << "GL probe: no OpenGL context on this platform";
        return false;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        qCDebug(lcRender) << "GL probe: the context cannot be made current";
        return false;
    }
    bool usable = false;
    {
        CGlPicturePainter painter;
        usable = painter.initialize();
        g_maxTexture.store(painter.maxTextureSize());
        painter.release();
    }
    context.doneCurrent();
    qCDebug(lcRender) << "GL probe:" << (usable ? "usable" : "unusable") << "OpenGL"
                      << context.format().majorVersion() << context.format().minorVersion();
    return usable;
}

} // namespace

namespace ddraw_detail {

VideoWidget::VideoWidget(std::shared_ptr<Link> link, QWidget* parent)
    : QOpenGLWidget(parent), link_(std::move(link))
{
    setObjectName(QStringLiteral("videoOverlay"));
    // Clicks and moves belong to the window underneath, as on a DirectDraw overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

VideoWidget::~VideoWidget()
{
    destroying_ = true;
    // The base class deletes the context after this part of the object is gone.
    disconnect(contextWatch_);
    if (painter_.initialized()) {
        makeCurrent();
        painter_.release();
        doneCurrent();
    }
    markLost("the widget went");
}

void VideoWidget::applyGeometry()
{
    CRect out;
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        out = link_->output;
    }
    if (out.width <= 0 || out.height <= 0) {
        hide();
        return;
    }
    setGeometry(out.x, out.y, out.width, out.height);
    show();
    raise();
}

void VideoWidget::markLost(const char* why)
{
    std::lock_guard<std::mutex> lock(link_->mutex);
    if (!link_->lost && !link_->released)
        qCDebug(lcRender) << "GL renderer: view lost:" << why;
    link_->lost = true;
}

void VideoWidget::contextGoing()
{
    if (painter_.initialized()) {
        makeCurrent();
        painter_.release();
        doneCurrent();
    }
    if (!destroying_)
        markLost("the OpenGL context went");
}

void VideoWidget::initializeGL()
{
    disconnect(contextWatch_);
    contextWatch_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                            [this] { contextGoing(); });
    if (!painter_.initialize()) {
        // The probe's context could, this one cannot: no point in trying again.
        g_glState.store(-1);
        markLost("the widget's context cannot draw pictures");
    }
}

void VideoWidget::paintGL()
{
    std::shared_ptr<Frame> done;   // freed after the lock when the Link has a spare already
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        if (link_->ready) {
            done = std::move(showing_);
            showing_ = std::move(link_->ready);
            if (!link_->spare)
                link_->spare = std::move(done);
            uploaded_ = false;
        }
        if (link_->released)
            showing_.reset();
    }
    QOpenGLFunctions* gl = context()->functions();
    GLint viewport[4] = {0, 0, 0, 0};
    gl->glGetIntegerv(GL_VIEWPORT, viewport);
    if (!showing_ || !painter_.initialized()) {
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    CGlPicturePainter::Picture picture;
    picture.layout = link_->layout;
    picture.width = link_->width;
    picture.height = link_->height;
    picture.pitch = link_->pitch;
    picture.rows = link_->rows;
    picture.bytes = showing_->bytes.data();
    if (!painter_.paint(picture, !uploaded_, viewport[2], viewport[3]))
        markLost("the picture could not be drawn");
    uploaded_ = true;
}

} // namespace ddraw_detail

bool CDDrawRenderer::probeOpenGL()
{
    const int state = g_glState.load();
    if (state != 0)
        return state > 0;
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread()) {
        qCDebug(lcRender) << "GL probe: needs the widget application's GUI thread";
        return false;
    }
    const bool usable = probeContext();
    g_glState.store(usable ? 1 : -1);
    return usable;
}

bool CDDrawRenderer::openGLAvailable()
{
    return g_glState.load() > 0;
}

void CDDrawRenderer::prepareWindow(QWidget* topLevel)
{
    // A shown window that gains its first OpenGL child is destroyed and made anew on the X
    // server (unmapped in between, with a new id). An OpenGL child that is never shown,
    // present before the first show, has the window made ready for one from the start.
    if (!topLevel || !openGLAvailable() || topLevel->findChild<QOpenGLWidget*>(QStringLiteral("glReady")))
        return;
    auto* marker = new QOpenGLWidget(topLevel);
    marker->setObjectName(QStringLiteral("glReady"));
    marker->hide();
}

CDDrawRenderer::~CDDrawRenderer()
{
    release();
}

bool CDDrawRenderer::init(CCanvas* window, const CRect& picture, int format)
{
    if (!openGLAvailable()) {
        qCDebug(lcRender) << "GL init: no OpenGL (not probed, or none found)";
        return false;
    }
    if (!window) {
        qCDebug(lcRender) << "GL init: no window";
        return false;
    }
    CGlPicturePainter::Layout layout = CGlPicturePainter::L_BGRX32;
    int pitch = 0;
    bool dib = false;
    const int w = picture.width, h = picture.height;
    switch (format) {
    case 1:
    case 3:
        layout = format == 1 ? CGlPicturePainter::L_IYUV : CGlPicturePainter::L_YV12;
        pitch = w > 0 && w % 2 == 0 ? w : 0;
        break;
    case 5:
        layout = CGlPicturePainter::L_YUY2;
        pitch = w > 0 && w < std::numeric_limits<int>::max() / 2 ? (w / 2 + w % 2) * 4 : 0;
        break;
    case 10:
    case 11:
        layout = format == 10 ? CGlPicturePainter::L_BGR24 : CGlPicturePainter::L_BGRX32;
        pitch = CGdiRenderer::pitchFor(w, format == 10 ? 24 : 32);
        dib = true;
        break;
    case 2: case 4: case 6: case 7: case 8: case 9:
        // The screen's own format: 32-bit blue, green, red, unused.
        pitch = CGdiRenderer::pitchFor(w, 32);
        break;
    default:
        qCDebug(lcRender) << "GL init: no surface for format" << format;
        return false;
    }
    const int rows = CGlPicturePainter::rowsFor(layout, h);
    const int maxTexture = g_maxTexture.load();
    if (pitch <= 0 || rows <= 0 || pitch > maxTexture || rows > maxTexture ||
        static_cast<int64_t>(pitch) * rows > std::numeric_limits<int>::max()) {
        qCDebug(lcRender) << "GL init: no surface of" << w << "x" << h << "in format" << format;
        return false;
    }
    std::shared_ptr<CCanvas::Surface> surface = window->shareSurface();
    {
        std::lock_guard<std::mutex> lock(surface->mutex);
        if (!surface->view) {
            qCDebug(lcRender) << "GL init: the canvas has no window to draw over";
            return false;
        }
    }
    release();
    CVideoRenderer::init(window, picture, format);
    auto link = std::make_shared<Link>();
    link->layout = layout;
    link->width = w;
    link->height = h;
    link->pitch = pitch;
    link->rows = rows;
    link_ = link;
    surface_ = surface;
    back_ = std::make_shared<Frame>(static_cast<size_t>(pitch) * rows);
    written_ = false;
    dib_ = dib;

    std::weak_ptr<CCanvas::Surface> weakSurface = surface;
    postToGui([link, weakSurface] {
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            if (link->released || link->lost)
                return;
        }
        CCanvasView* view = nullptr;
        if (auto s = weakSurface.lock()) {
            std::lock_guard<std::mutex> lock(s->mutex);
            view = s->view;
        }
        // Only this thread deletes the window, so it stays for the rest of this call.
        if (!view) {
            std::lock_guard<std::mutex> lock(link->mutex);
            link->lost = true;
            qCDebug(lcRender) << "GL renderer: the window went before its widget was made";
            return;
        }
        auto* widget = new VideoWidget(link, view);
        link->widget = widget;
        widget->applyGeometry();
    });
    return true;
}

bool CDDrawRenderer::release()
{
    if (link_) {
        std::shared_ptr<Frame> ready, spare;   // freed after the lock
        {
            std::lock_guard<std::mutex> lock(link_->mutex);
            link_->released = true;
            ready = std::move(link_->ready);
            spare = std::move(link_->spare);
        }
        std::shared_ptr<Link> link = link_;
        postToGui([link] { delete link->widget.data(); });
    }
    link_.reset();
    surface_.reset();
    back_.reset();
    written_ = false;
    dib_ = false;
    return true;
}

bool CDDrawRenderer::viewAlive() const
{
    if (!surface_)
        return false;
    std::lock_guard<std::mutex> lock(surface_->mutex);
    return surface_->view != nullptr;
}

bool CDDrawRenderer::setDestRect(const CRect& rect)
{
    CVideoRenderer::setDestRect(rect);
    if (!link_)
        return false;
    bool lost = false;
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        link_->output = output_;
        lost = link_->lost;
    }
    std::shared_ptr<Link> link = link_;
    postToGui([link] {
        if (link->widget)
            link->widget->applyGeometry();
    });
    return !lost && viewAlive();
}

bool CDDrawRenderer::lock(unsigned char*& buffer, int& size, int& pitch)
{
    if (!link_ || !back_) {
        qCDebug(lcRender) << "GL lock: no surface";
        return false;
    }
    buffer = back_->bytes.data();
    size = static_cast<int>(back_->bytes.size());
    pitch = link_->pitch;
    return true;
}

bool CDDrawRenderer::unlock()
{
    if (back_)
        written_ = true;
    return true;
}

bool CDDrawRenderer::present()
{
    if (!link_ || !back_)
        return false;
    if (!viewAlive()) {
        qCDebug(lcRender) << "GL present: the window went";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        if (link_->lost) {
            qCDebug(lcRender) << "GL present: the widget or its context went";
            return false;
        }
        if (written_) {
            std::shared_ptr<Frame> unshown = std::move(link_->ready);
            link_->ready = std::move(back_);
            back_ = unshown ? std::move(unshown) : std::move(link_->spare);
        }
    }
    // The widget still holds the other two: a third buffer, made once.
    if (!back_)
        back_ = std::make_shared<Frame>(static_cast<size_t>(link_->pitch) * link_->rows);
    written_ = false;
    if (!link_->updatePending.exchange(true)) {
        std::shared_ptr<Link> link = link_;
        postToGui([link] {
            link->updatePending.store(false);
            if (link->widget)
                link->widget->update();
        });
    }
    return true;
}
