#pragma once

#include "player/ui/CCanvas.h"

#include <QWidget>

#include <memory>
#include <mutex>

// The window a canvas draws for: its paint event only copies the canvas's back buffer and
// the video layer over it, and only the part that changed.
// A new canvas on the window replaces the one it presented before.
class CCanvasView : public QWidget {
    Q_OBJECT
public:
    explicit CCanvasView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CCanvasView() override;

    // Resizes the top-level window so that this widget's area becomes width x height,
    // keeping the window's top-left corner. Window thread only.
    void resizeClient(int width, int height);

signals:
    // The client area changed size; the buffer already has the new size.
    void clientResized(int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CCanvas;
    void attach(const std::shared_ptr<CCanvas::Surface>& surface);
    std::shared_ptr<CCanvas::Surface> surface() const;
    void syncSize();

    mutable std::mutex surfaceMutex_;
    std::shared_ptr<CCanvas::Surface> surface_;
    QImage stretched_;   // the video layer at its shown size when that differs; GUI thread only
};
