#pragma once

#include "player/render/CVideoRenderer.h"
#include "player/ui/CCanvas.h"

#include <QImage>

#include <memory>

// The GDI renderer: a top-down picture in memory, 24-bit blue-green-red (format 10) or 32-bit
// (format 11) with rows padded to 4 bytes, shown in the canvas's window copied or stretched
// nearest-neighbour.
// Present hands the picture over instead of copying it: it becomes the canvas surface's video
// layer, and the picture shown before comes back as the buffer the source writes next (a
// second buffer is made once). Only the video area is repainted, and the window converts the
// pixels on its way to the screen.
// Threads: as CVideoRenderer. The buffer the source writes is touched only by the engine's calls
// (under the controller's lock); the pictures handed over are read by the GUI thread and swapped
// only under the surface's mutex, so neither side ever sees a picture the other is writing. The
// surface is shared with the canvas and its window, so either side may be deleted first; the
// renderer's release puts its last picture into the surface's buffer for good.
class CGdiRenderer : public CVideoRenderer {
public:
    // How the last present put the picture into the canvas.
    enum class PresentKind { None, Copy, Stretch };

    CGdiRenderer() = default;
    ~CGdiRenderer() override;

    bool init(CCanvas* window, const CRect& picture, int format) override;
    bool release() override;
    bool lock(unsigned char*& buffer, int& size, int& pitch) override;
    bool unlock() override;
    bool present() override;
    int presentDelayMs() const override;

    PresentKind lastPresent() const { return lastPresent_; }

    // Bytes per row of a picture of the width: width x bytes per pixel rounded up to 4;
    // 0 when that does not fit an int or the width is not positive.
    static int pitchFor(int width, int bitsPerPixel);

private:
    QImage picture_;                               // the DIB: owns the bits the source writes
    std::shared_ptr<CCanvas::Surface> surface_;    // the window's back buffer and video layer
    PresentKind lastPresent_ = PresentKind::None;
    bool written_ = false;    // picture_ was unlocked since it was last handed over
    bool handedOver_ = false; // the surface's video layer may hold a picture of this renderer
};
