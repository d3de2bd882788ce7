#pragma once

#include "player/render/CGlPicturePainter.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>

class QOpenGLContext;

namespace ddraw_detail {
struct Link;
struct Frame;
} // namespace ddraw_detail

// The native window that shows an OpenGL renderer's pictures, a child of the canvas's window
// over the video area (through a window container). It has its own OpenGL context and draws
// only when a new picture comes or the X server asks (expose): the picture goes up as textures,
// is converted and scaled on the GPU (in software, Mesa's) and presented by a buffer swap. The
// rest of the canvas's window stays a plain raster window that never composes through OpenGL.
// Input passes through it to the window underneath, as on a DirectDraw overlay.
// Threads: GUI thread only. The pictures come through the Link (see CDDrawRenderer.h); the
// window takes the newest under the Link's mutex and draws it with the mutex released. Owned by
// its container widget, which is a child of the canvas's window and deleted by the renderer's
// release (or with the window).
class CGlVideoWindow : public QWindow {
    Q_OBJECT
public:
    // Makes the window and its container (named "videoOverlay") inside parent, hidden.
    static CGlVideoWindow* create(std::shared_ptr<ddraw_detail::Link> link, QWidget* parent);
    // The video window inside area (a canvas's window), or null.
    static CGlVideoWindow* in(const QWidget* area);
    // Sent (not posted) to the container each time a picture has been swapped to the screen, so
    // that a watcher of the video area learns when a picture is really there.
    static QEvent::Type pictureShownEvent();

    ~CGlVideoWindow() override;

    QWidget* container() const { return container_; }
    // Moves the container to the Link's output rectangle; hides it when that is empty.
    void applyGeometry();
    // Draws the newest picture now (when exposed).
    void drawNewest();
    // The current picture drawn again at the window's size into memory (tests, screenshots).
    QImage grabFramebuffer();

signals:
    void frameSwapped();

protected:
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;

private:
    explicit CGlVideoWindow(std::shared_ptr<ddraw_detail::Link> link);
    bool makeCurrent();
    void releaseGl();
    void markLost(const char* why);
    void takeNewest();
    CGlPicturePainter::Picture pictureOf(const ddraw_detail::Frame& frame) const;

    std::shared_ptr<ddraw_detail::Link> link_;
    QPointer<QWidget> container_;
    std::unique_ptr<QOpenGLContext> context_;
    std::shared_ptr<ddraw_detail::Frame> showing_;   // taken from the Link; only this thread reads it
    bool uploaded_ = false;                          // showing_ is in the textures
    bool failed_ = false;                            // the context could not be made or used
    CGlPicturePainter painter_;
};
