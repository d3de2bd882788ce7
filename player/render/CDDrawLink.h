#pragma once

// What the OpenGL renderer, its video window and the calls posted between them share. Private
// to the renderer's files.
#include "player/render/CGlPicturePainter.h"
#include "player/ui/CPresentDelay.h"
#include "player/ui/CRect.h"

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CGlVideoWindow;

namespace ddraw_detail {

// One picture's memory.
struct Frame {
    explicit Frame(size_t size) : bytes(size, 0) {}
    std::vector<uint8_t> bytes;
    YuvColour colour;   // the rule its YUV samples are shown by
};

struct Link {
    // Set before the Link is shared, constant afterwards.
    CGlPicturePainter::Layout layout = CGlPicturePainter::L_BGRX32;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int rows = 0;

    std::mutex mutex;
    // Guarded by mutex.
    std::shared_ptr<Frame> ready;   // newest finished picture the window has not taken yet
    std::shared_ptr<Frame> spare;   // a picture the window is done with, for the renderer
    CRect output;                   // where the window goes in the canvas's window
    bool lost = false;              // the canvas's window, the video window or its context went
    bool released = false;          // the renderer let go: nothing more is drawn

    std::atomic<bool> updatePending{false};   // one queued draw at a time
    CPresentDelay delay;                      // its own threads: from present() to the swap
    QPointer<CGlVideoWindow> window;          // GUI thread only
};

} // namespace ddraw_detail
