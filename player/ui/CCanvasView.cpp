#include "player/ui/CCanvasView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

CCanvasView::CCanvasView(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

CCanvasView::~CCanvasView()
{
    // Any thread drawing from now on no longer asks this window to repaint.
    if (auto s = surface()) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (s->view == this)
            s->view = nullptr;
    }
}

void CCanvasView::attach(const std::shared_ptr<CCanvas::Surface>& surface)
{
    std::shared_ptr<CCanvas::Surface> previous;
    {
        std::lock_guard<std::mutex> lock(surfaceMutex_);
        previous = surface_;
        surface_ = surface;
    }
    if (previous && previous != surface) {
        std::lock_guard<std::mutex> lock(previous->mutex);
        if (previous->view == this)
            previous->view = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(surface->mutex);
        surface->view = this;
        surface->updatePending.store(false);
        surface->dirty = QRect();
        surface->resize(width(), height());
    }
    update();
}

std::shared_ptr<CCanvas::Surface> CCanvasView::surface() const
{
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    return surface_;
}

void CCanvasView::syncSize()
{
    if (auto s = surface()) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->resize(width(), height());
    }
}

void CCanvasView::resizeClient(int w, int h)
{
    w = w < 0 ? 0 : w;
    h = h < 0 ? 0 : h;
    QWidget* top = window();
    const QSize outer = top->size();
    top->resize(outer.width() - width() + w, outer.height() - height() + h);
    // A hidden window gets its resize event only when shown; the buffer follows now.
    if (top != this && !top->isVisible())
        resize(w, h);
    syncSize();
    update();
}

void CCanvasView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const auto s = surface();
    if (!s) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    const QRect inside = event->rect().intersected(s->buffer.rect());
    // The video layer covers its rectangle: the buffer is drawn only around it.
    const QRect video = s->video.isNull() ? QRect() : s->videoRect.intersected(s->buffer.rect());
    const QRect videoShown = video.intersected(event->rect());
    if (!inside.isEmpty()) {
        if (videoShown.isEmpty()) {
            painter.drawImage(inside, s->buffer, inside);
        } else {
            for (const QRect& r : QRegion(inside) - QRegion(videoShown))
                painter.drawImage(r, s->buffer, r);
        }
    }
    if (!videoShown.isEmpty()) {
        if (s->video.size() == s->videoRect.size()) {
            // The usual case: the picture as it is, converted to the screen's pixels on the way.
            painter.drawImage(videoShown, s->video, videoShown.translated(-s->videoRect.topLeft()));
        } else {
            // Stretched by the renderer's own nearest-neighbour rule, through a picture kept
            // for this window.
            if (stretched_.size() != s->videoRect.size())
                stretched_ = QImage(s->videoRect.size(), QImage::Format_RGB32);
            CCanvas::drawPicture(stretched_, s->video, QRect(QPoint(0, 0), s->videoRect.size()));
            painter.drawImage(videoShown, stretched_, videoShown.translated(-s->videoRect.topLeft()));
        }
    }
    // Whatever the buffer does not cover yet is black.
    const QRegion rest = QRegion(event->rect()) - QRegion(s->buffer.rect());
    for (const QRect& r : rest)
        painter.fillRect(r, Qt::black);
}

void CCanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncSize();
    emit clientResized(width(), height());
}
