#pragma once

#include "player/render/CVideoRenderer.h"
#include "player/ui/CCanvas.h"

#include <functional>
#include <memory>

class QWidget;

namespace ddraw_detail {
struct Link;
struct Frame;
} // namespace ddraw_detail

// The DirectDraw renderer, drawn with OpenGL. The off-screen surface is memory the source
// writes between lock and unlock: IYUV or YV12 (formats 1 and 3, even sizes only), YUY2
// (format 5), a 24- or 32-bit blue-green-red DIB with its 4-byte row padding (DIB mode,
// formats 10 and 11), or 32-bit blue-green-red-x for the other codes up to 11. present hands
// the finished buffer to a native OpenGL child window (CGlVideoWindow) laid over the output
// rectangle of the canvas's window; it uploads the bytes as they are, converts YUV in a shader
// by the picture's colour rule (setPictureColour, carried with its buffer), scales
// nearest-neighbour and swaps. Nothing of the picture passes through Qt's composition of the
// canvas's window.
//
// Threads:
// - probeOpenGL runs once on the GUI thread at start-up, before any renderer; without it, or
//   without a usable context, init fails and the engine falls back to GDI.
// - The renderer is called by one thread at a time (the engine, under the controller's
//   lock), from any thread. No call waits for the GUI thread: the video window's creation,
//   geometry, draws and deletion are posted to it (queued to the application object).
// - Buffers: three, each owned by a shared pointer. The renderer owns the one the source
//   writes; present swaps it with the newest finished one in the shared Link under the Link's
//   mutex; the video window takes the newest into its own hands under that mutex and uploads
//   it with the mutex released. So the GUI thread never reads a buffer the source is writing,
//   and nobody holds the mutex for longer than a pointer swap.
// - Ownership: the Link (finished buffers, output rectangle, lost flag) is shared by the
//   renderer, the video window and every posted call; the window's container is a child of the
//   canvas's window, deleted by the posted call the renderer's release makes, or with its
//   window. Posted calls hold the Link, never the renderer or the canvas, so deleting either
//   while a frame is in flight draws nothing and frees nothing twice.
// - A window that went (canvas or view deleted, or the canvas's view given to another
//   canvas) or a video window whose surface or context went makes present fail; the engine
//   then makes the renderer again.
class CDDrawRenderer : public CVideoRenderer {
public:
    // Looks once for a desktop OpenGL 3.0 context that can build the shaders. GUI thread only,
    // before any renderer; later calls give the first answer. From another thread it finds
    // nothing and keeps no answer.
    static bool probeOpenGL();
    // The probe's answer: true once probeOpenGL found OpenGL and no video window has failed
    // to set it up since.
    static bool openGLAvailable();
    // A video window's context could not draw: later renderers fall back to GDI.
    static void giveUpOpenGL();
    // Readies a top-level window, before it is first shown, to hold this renderer's picture
    // later. GUI thread only; does nothing without OpenGL.
    static void prepareWindow(QWidget* topLevel);

    CDDrawRenderer() = default;
    ~CDDrawRenderer() override;

    bool init(CCanvas* window, const CRect& picture, int format) override;
    bool release() override;
    bool setDestRect(const CRect& rect) override;
    bool lock(unsigned char*& buffer, int& size, int& pitch) override;
    bool unlock() override;
    bool present() override;
    int presentDelayMs() const override;

    bool dibMode() const { return dib_; }

private:
    bool viewAlive() const;

    std::shared_ptr<ddraw_detail::Link> link_;
    std::shared_ptr<CCanvas::Surface> surface_;
    std::shared_ptr<ddraw_detail::Frame> back_;   // the buffer the source writes
    bool written_ = false;                        // back_ holds a picture not yet presented
    bool dib_ = false;
};
