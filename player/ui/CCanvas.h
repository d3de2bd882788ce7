#pragma once

#include "player/ui/CColor.h"
#include "player/ui/CPresentDelay.h"
#include "player/ui/CRect.h"

#include <QFont>
#include <QImage>

#include <atomic>
#include <memory>
#include <mutex>

class CBitmap;
class CCanvasView;

// A drawing surface bound to one window. Every drawing call draws into the canvas's own
// back buffer under the canvas's mutex with the settings made before it; the window only
// copies that buffer when it paints. Drawing may come from any thread (one at a time, the
// settings are shared); the window itself is only touched on its own thread.
class CCanvas {
public:
    // The back buffer and what the window needs to present it; shared with the window so
    // that either may go first.
    // Video layer: a video renderer hands its finished picture over (moved in, never copied)
    // and the window shows it over the buffer, fitted into videoRect; the renderer gets the
    // picture shown before back as its next buffer. The layer goes into the buffer for good
    // (burnVideo) when its renderer goes, so the last picture stays as a drawn one would.
    struct Surface {
        std::mutex mutex;
        // All guarded by mutex.
        QImage buffer;                 // 32-bit, the client size of the window
        CCanvasView* view = nullptr;   // cleared when the window goes
        QImage video;                  // 24- or 32-bit blue-green-red picture, or null
        QRect videoRect;               // where video is shown, stretched nearest-neighbour
        const void* videoOwner = nullptr;   // the renderer whose picture video is
        QRect dirty;                   // the part a queued repaint will cover
        bool videoPresented = false;   // the queued repaint carries a new picture of the video layer
        std::atomic<bool> updatePending{false};
        CPresentDelay videoDelay;      // its own threads: from the video's hand-over to its flush
        // Set when the canvas is deleted: a holder of the surface (the engine) learns that
        // the canvas pointer it kept is no longer to be used.
        std::atomic<bool> canvasGone{false};
        void resize(int width, int height);   // caller holds mutex
        // Draws the video layer into buffer and empties the layer. Caller holds mutex.
        void burnVideo();
    };
    // Puts picture (24-bit BGR888 or 32-bit) into dest fitted to out: copied when the sizes
    // agree, else nearest-neighbour, source pixel (x - out.x) * width / out.width; only the
    // part inside dest is written, always opaque.
    static void drawPicture(QImage& dest, const QImage& picture, const QRect& out);

    // The canvas does not own the window. Without a window it draws into a buffer of the
    // size given to setClientSize.
    explicit CCanvas(CCanvasView* window);
    ~CCanvas();
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    CCanvasView* getWindow() const { return window_; }

    void getClientRect(CRect& rect) const;
    void getClientSize(int& width, int& height) const;
    // Resizes the window so that its client area becomes width x height. Off the window's
    // thread the resize is handed to that thread and happens later.
    void setClientSize(int width, int height);

    void setForeColor(const CColor& color);
    void setBackColor(const CColor& color);
    void setFont(int on, int height);
    void setClipRect(const CRect& rect);   // x = -1: no clipping

    void drawLine(int x1, int y1, int x2, int y2);   // the end point is left out
    void drawRect(const CRect& rect);                 // covers x .. x + width - 1
    void drawText(int x, int y, const char* text, bool rightAlign);
    void drawWrappedText(int left, int top, int right, int& bottom, const char* text);
    void getLineHeight(int& height) const;
    void drawBitmap(const CRect& rect, const CBitmap* bitmap);
    // Copies a picture into the rectangle, stretched nearest-neighbour when sizes differ.
    void drawImage(const CRect& rect, const QImage& image);

    // A copy of what the window shows: the back buffer with the video layer drawn in.
    QImage snapshot() const;

    // The back buffer for a drawer that may outlive this canvas (a video renderer): it holds
    // the surface, never the canvas, so a canvas deleted first leaves it drawing into a
    // buffer that no window shows.
    std::shared_ptr<Surface> shareSurface() const { return surface_; }
    // Runs draw on the surface's buffer under the surface's mutex (no clipping, no settings)
    // and asks its window, if any, to repaint. Any thread.
    template <class Draw>
    static void drawOnSurface(const std::shared_ptr<Surface>& surface, Draw&& draw)
    {
        if (!surface)
            return;
        std::lock_guard<std::mutex> lock(surface->mutex);
        draw(surface->buffer);
        requestUpdate(surface, surface->buffer.rect());
    }
    // Asks the surface's window, if any, to repaint area (one queued repaint at a time, the
    // areas united meanwhile). Any thread; caller holds the surface's mutex.
    static void requestUpdate(const std::shared_ptr<Surface>& surface, const QRect& area);

private:
    struct Settings {
        CRect clip{-1, -1, -1, -1};
        int fontOn = 0;
        int fontHeight = 0;
        CColor fore{0, 0, 0};
        CColor back{0, 0, 0};
    };
    struct Font {
        QFont font;
        int cellHeight = 0;
        int ascent = 0;
    };
    const Font& font() const;   // caller holds the surface mutex
    QRect clipRect() const;     // caller holds the surface mutex
    // Repaints the part of the window the last drawing touched. Caller holds the surface mutex.
    void requestUpdate(const QRect& area) { requestUpdate(surface_, area); }

    CCanvasView* window_;
    std::shared_ptr<Surface> surface_;
    // Guarded by the surface mutex.
    Settings settings_;
    mutable Font font_;
    mutable int fontKeyOn_ = -1;
    mutable int fontKeyHeight_ = 0;
};
