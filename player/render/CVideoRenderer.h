#pragma once

#include "player/colour/YuvCoefficients.h"
#include "player/ui/CRect.h"

#include <type_traits>

class CCanvas;

// Renderer type codes of createInstance.
enum VideoRendererType {
    VRT_DIRECTDRAW = 1,   // CDDrawRenderer, drawn with OpenGL
    VRT_GDI = 2,          // CGdiRenderer
};

// Owns the picture buffer a source writes into and shows it in a canvas, fitted to the
// destination rectangle at the source rectangle's aspect, centred.
// Threads: a renderer keeps no lock of its own. The engine calls it only under the
// controller's lock, so one thread at a time; per picture lock, write at the pitch, unlock,
// present. present draws into the canvas's back buffer under that canvas's mutex and never
// waits for the GUI thread. The renderer holds the canvas's shared surface, not the canvas:
// the canvas may be deleted first (present then draws into a buffer nobody shows). Whoever
// got it from createInstance frees it with deleteRenderer, on any thread, once no call is
// in progress.
class CVideoRenderer {
public:
    virtual ~CVideoRenderer();
    CVideoRenderer(const CVideoRenderer&) = delete;
    CVideoRenderer& operator=(const CVideoRenderer&) = delete;

    // Stores the window, the picture rectangle and the format; the source rectangle starts
    // as the picture rectangle, the output rectangle empty until setDestRect.
    virtual bool init(CCanvas* window, const CRect& picture, int format);
    virtual bool release();
    virtual bool setSourceRect(const CRect& rect);
    // Fits the source rectangle's aspect into rect. A rectangle or source size of zero or
    // less gives an empty output at (x, y): nothing is drawn until the next fit.
    virtual bool setDestRect(const CRect& rect);
    virtual bool lock(unsigned char*& buffer, int& size, int& pitch) = 0;
    virtual bool unlock();
    virtual bool present() = 0;
    // How long a presented picture takes to reach the screen, as measured so far; the engine
    // presents that much early. 0 where it is not known.
    virtual int presentDelayMs() const { return 0; }
    // The colour rule of the picture written since the last present (YUV formats; the table
    // rule until told otherwise). Renderers that take RGB keep it and need nothing of it.
    virtual void setPictureColour(const YuvColour& colour) { colour_ = colour; }
    YuvColour getPictureColour() const { return colour_; }
    // Black for the format: YUY2 as 00 80 pairs, planar 4:2:0 as Y 0 then chroma 80, RGB 0.
    virtual bool clear();

    // Makes and initialises a renderer of the type; null for an unknown type or a failed init.
    static CVideoRenderer* createInstance(CCanvas* window, int x, int y, int width, int height,
                                          int type, int format);

    CCanvas* getWindow() const { return window_; }   // for comparison only
    CRect getPictureRect() const { return picture_; }
    CRect getOutputRect() const { return output_; }
    CRect getRequestedRect() const { return requested_; }
    CRect getSourceRect() const { return source_; }
    int getFormat() const { return format_; }

protected:
    CVideoRenderer() = default;

    CCanvas* window_ = nullptr;
    CRect picture_;
    CRect output_;
    CRect requested_;
    CRect source_;
    int format_ = 0;
    YuvColour colour_;
};

// Deletes a renderer (or a source) through its virtual destructor and leaves the pointer null.
template <class T>
void deleteRenderer(T*& object)
{
    static_assert(std::has_virtual_destructor_v<T>, "deleted through its base");
    delete object;
    object = nullptr;
}
