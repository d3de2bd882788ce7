/*
 * Draws decoded pictures through OpenGL in a native child window on the GUI thread, while another
 * thread fills and presents them. probeOpenGL must first run on the widget application's GUI
 * thread: it tests a context once and keeps the answer and the largest texture side in globals
 * that init checks. init chooses a buffer layout and pitch for the output format, builds a Link
 * shared with the window and posts the window's creation. lock and unlock hand out the renderer's
 * own back buffer, and present trades it into the Link's ready slot under its mutex and posts one
 * draw. release marks the Link released and posts the window's deletion, so the renderer itself
 * never touches the window.
 */
#include "player/render/CDDrawRenderer.h"

#include "platform/log/Log.h"
#include "platform/system/QueuedCall.h"
#include "player/render/CGdiRenderer.h"
#include "player/render/CDDrawLink.h"
#include "player/render/CGlPicturePainter.h"
#include "player/render/CGlVideoWindow.h"
#include "player/ui/CCanvasView.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

using ddraw_detail::Frame;
using ddraw_detail::Link;

namespace {

// 0: not probed, 1: OpenGL usable, -1: none (or a video window failed to set it up).
std::atomic<int> g_glState{0};
// Largest texture side the probe's painter reported, 0 until probed; init refuses a pitch or row
// count beyond it.
std::atomic<int> g_maxTexture{0};

// Runs call on the GUI thread later; never waits for it.
void postToGui(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application the call is dropped rather than run, so a posted release or draw is
    // lost.
    if (!app) {
        qCDebug(lcRender) << "GL renderer: no application to post to";
        return;
    }
    sys::postQueued(app, std::move(call));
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
    // The painter is made, tested and released while the probe context is current, before
    // doneCurrent; its maximum texture size is kept even when it proves unusable.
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

bool CDDrawRenderer::probeOpenGL()
{
    const int state = g_glState.load();
    // A cached answer returns at once; a call from another thread or a non-widget application
    // returns false without caching, so a later call on the GUI thread still probes.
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

void CDDrawRenderer::giveUpOpenGL()
{
    // After this, probeOpenGL and init fail without probing again.
    g_glState.store(-1);
}

void CDDrawRenderer::prepareWindow(QWidget* topLevel)
{
    // The pictures are drawn by a native child window with its own context: the top-level
    // window itself stays a raster window and needs nothing of OpenGL, so it is never made
    // anew when the first picture comes. Its native handle is made now, before it is first
    // shown, so that the child has a parent to go into.
    if (!topLevel || !openGLAvailable())
        return;
    (void)topLevel->winId();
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
    // For format 5 at width 641 the pitch is (320 + 1) x 4 = 1284 bytes, two pixels per four bytes
    // with odd widths rounded up; formats 1 and 3 need an even width, which is then the pitch.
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
    // The buffer size must also fit an int because lock reports it as one.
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
    // Any earlier link is released first, so its window is deleted by the call release posts.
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

    // The posted call holds the surface only weakly; if the canvas window went meanwhile, lost is
    // set and later present calls fail.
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
            qCDebug(lcRender) << "GL renderer: the window went before its video window was made";
            return;
        }
        CGlVideoWindow* window = CGlVideoWindow::create(link, view);
        link->window = window;
        window->applyGeometry();
    });
    return true;
}

bool CDDrawRenderer::release()
{
    // Without a link only the members are reset, so repeated calls do no harm; the posted call
    // keeps the Link alive until the window is deleted.
    if (link_) {
        std::shared_ptr<Frame> ready, spare;   // freed after the lock
        {
            std::lock_guard<std::mutex> lock(link_->mutex);
            link_->released = true;
            ready = std::move(link_->ready);
            spare = std::move(link_->spare);
        }
        std::shared_ptr<Link> link = link_;
        postToGui([link] {
            if (link->window)
                delete link->window->container();
        });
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
        // output_ was just set by the base class; the GUI thread's applyGeometry reads this copy.
        link_->output = output_;
        lost = link_->lost;
    }
    std::shared_ptr<Link> link = link_;
    postToGui([link] {
        if (link->window)
            link->window->applyGeometry();
    });
    // The rectangle is stored even when false is returned because the video window or the canvas
    // view is gone.
    return !lost && viewAlive();
}

bool CDDrawRenderer::lock(unsigned char*& buffer, int& size, int& pitch)
{
    if (!link_ || !back_) {
        qCDebug(lcRender) << "GL lock: no surface";
        return false;
    }
    // back_ is not in the Link until present moves it there, so it is handed out without the
    // mutex.
    buffer = back_->bytes.data();
    size = static_cast<int>(back_->bytes.size());
    pitch = link_->pitch;
    return true;
}

bool CDDrawRenderer::unlock()
{
    // Only marks the buffer written; a present without a write posts a draw but swaps nothing.
    if (back_)
        written_ = true;
    return true;
}

int CDDrawRenderer::presentDelayMs() const
{
    return link_ ? link_->delay.estimateMs() : 0;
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
            qCDebug(lcRender) << "GL present: the video window or its context went";
            return false;
        }
        if (written_) {
            back_->colour = colour_;
            // The written buffer becomes ready; an undrawn ready picture is taken back as the next
            // back buffer, else the spare the window returned. With back A and undrawn ready B:
            // ready A, back B.
            std::shared_ptr<Frame> unshown = std::move(link_->ready);
            link_->ready = std::move(back_);
            back_ = unshown ? std::move(unshown) : std::move(link_->spare);
        }
    }
    // The video window still holds the other two: a third buffer, made once.
    if (!back_)
        back_ = std::make_shared<Frame>(static_cast<size_t>(link_->pitch) * link_->rows);
    written_ = false;
    // Marks the time presentDelayMs estimates from.
    link_->delay.presented();
    // Only the first present since the last posted draw began posts another; the flag is cleared
    // before drawing, so a present during a draw queues the next one.
    if (!link_->updatePending.exchange(true)) {
        std::shared_ptr<Link> link = link_;
        postToGui([link] {
            link->updatePending.store(false);
            if (link->window)
                link->window->drawNewest();
        });
    }
    return true;
}
