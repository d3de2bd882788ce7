#pragma once

#include "player/render/CVideoRenderer.h"
#include "player/ui/CCanvas.h"

#include <QImage>

#include <memory>

// The GDI renderer: a top-down picture in memory, 24-bit blue-green-red (format 10) or 32-bit
// (format 11) with rows padded to 4 bytes, copied or stretched nearest-neighbour into the
// canvas's back buffer.
// Threads: as CVideoRenderer. The picture is touched only by the engine's calls (under the
// controller's lock); present reads it and writes the canvas's back buffer holding that
// surface's mutex. The surface is shared with the canvas and its window, so either side may
// be deleted first.
class CGdiRenderer : public CVideoRenderer {
public:
    // How the last present put the picture into the canvas.
    enum class PresentKind { None, Copy, Stretch };

    CGdiRenderer() = default;
    ~CGdiRenderer() override;

    bool init(CCanvas* window, const CRect& picture, int format) override;
    bool release() override;
    bool lock(unsigned char*& buffer, int& size, int& pitch) override;
    bool present() override;

    PresentKind lastPresent() const { return lastPresent_; }

    // Bytes per row of a picture of the width: width x bytes per pixel rounded up to 4;
    // 0 when that does not fit an int or the width is not positive.
    static int pitchFor(int width, int bitsPerPixel);

private:
    QImage picture_;                               // the DIB: owns the bits the source writes
    std::shared_ptr<CCanvas::Surface> surface_;    // the window's back buffer
    PresentKind lastPresent_ = PresentKind::None;
};
