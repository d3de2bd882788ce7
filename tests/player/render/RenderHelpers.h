#pragma once

#include "player/render/CVideoRenderer.h"
#include "player/ui/CCanvas.h"

#include <QImage>

#include <cstdint>
#include <vector>

// A renderer over plain memory, so that the base class's fitting and clearing can be checked
// for every format, including those the GDI renderer refuses.
class MemoryRenderer : public CVideoRenderer {
public:
    MemoryRenderer(int size, int pitch) : bytes(static_cast<size_t>(size), 0xAA), pitch_(pitch) {}
    bool lock(unsigned char*& buffer, int& size, int& pitch) override
    {
        ++locks;
        if (lockFails)
            return false;
        buffer = bytes.data();
        size = static_cast<int>(bytes.size());
        pitch = pitch_;
        return true;
    }
    bool unlock() override
    {
        ++unlocks;
        return true;
    }
    bool present() override { return true; }

    std::vector<unsigned char> bytes;
    bool lockFails = false;
    int locks = 0;
    int unlocks = 0;

private:
    int pitch_;
};

// A window-less canvas of the given size filled with one pixel value.
inline void fillCanvas(CCanvas& canvas, int w, int h, uint32_t rgb32)
{
    canvas.setClientSize(w, h);
    CCanvas::drawOnSurface(canvas.shareSurface(), [&](QImage& img) { img.fill(rgb32); });
}
