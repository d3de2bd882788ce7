/*
 * Holds the behaviour shared by all renderers: it stores the canvas, rectangles and format, fits
 * the destination to the source aspect, clears a locked buffer to black for the format, and
 * creates a concrete renderer from a type code. Subclasses supply lock and present. clear depends
 * on their lock and on unlock, which may be overridden.
 */
#include "player/render/CVideoRenderer.h"

#include "player/render/CDDrawRenderer.h"
#include "player/render/CGdiRenderer.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Saturates a 64-bit value to int; 3000000000 becomes 2147483647.
int clampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

} // namespace

CVideoRenderer::~CVideoRenderer() = default;

bool CVideoRenderer::init(CCanvas* window, const CRect& picture, int format)
{
    window_ = window;
    picture_ = picture;
    format_ = format;
    // The source covers the whole picture until setSourceRect narrows it.
    source_ = picture;
    output_ = CRect{0, 0, 0, 0};
    requested_ = CRect{0, 0, 0, 0};
    return true;
}

bool CVideoRenderer::release()
{
    return true;
}

bool CVideoRenderer::setSourceRect(const CRect& rect)
{
    source_ = rect;
    return true;
}

bool CVideoRenderer::setDestRect(const CRect& rect)
{
    requested_ = rect;
    output_ = rect;
    // The values are widened to 64 bits so that adding the centring offset cannot overflow int
    // before clampToInt.
    const int64_t x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    const int64_t sw = source_.width, sh = source_.height;
    // A minimised window or a client area under the frame gives no room; a source without a
    // size has no aspect. Both draw nothing rather than divide by zero.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) {
        output_ = CRect{rect.x, rect.y, 0, 0};
        return true;
    }
    const double dw = static_cast<double>(w), dh = static_cast<double>(h);
    const double dsw = static_cast<double>(sw), dsh = static_cast<double>(sh);
    // Each fitted side is at most the side it fills, so the truncations stay in range.
    if (dw / dh < dsw / dsh) {
        const double scale = dw / dsw;
        const int64_t fitted = std::min<int64_t>(static_cast<int64_t>(dsh * scale), h);
        output_ = CRect{rect.x, clampToInt(y + static_cast<int64_t>((dh - dsh * scale) / 2)),
                        rect.width, static_cast<int>(fitted)};
    } else {
        // Otherwise the full height is used and the width is centred. A 1920x1080 destination with
        // a 640x480 source gives scale 2.25, width 1440 and x + 240.
        const double scale = dh / dsh;
        const int64_t fitted = std::min<int64_t>(static_cast<int64_t>(dsw * scale), w);
        output_ = CRect{clampToInt(x + static_cast<int64_t>((dw - dsw * scale) / 2)), rect.y,
                        static_cast<int>(fitted), rect.height};
    }
    return true;
}

bool CVideoRenderer::unlock()
{
    return true;
}

bool CVideoRenderer::clear()
{
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    // A buffer that cannot be locked is not unlocked either.
    if (!lock(buffer, size, pitch) || !buffer || size < 0) {
        qCDebug(lcRender) << "clear: the buffer could not be locked";
        return false;
    }
    switch (format_) {
    case 5:
        // The buffer becomes alternating 0x00 and 0x80 bytes, starting with 0x00.
        for (int i = 0; i < size; ++i)
            buffer[i] = (i & 1) ? 0x80 : 0x00;
        break;
    case 1:
    case 3: {
        // The first two thirds are luma and the rest chroma: a 600-byte buffer gets 400 zero bytes
        // and 200 bytes of 0x80.
        const int64_t luma = static_cast<int64_t>(size) * 2 / 3;
        std::memset(buffer, 0x00, static_cast<size_t>(luma));
        std::memset(buffer + luma, 0x80, static_cast<size_t>(size - luma));
        break;
    }
    default:
        // Every other format is filled with zero bytes.
        std::memset(buffer, 0x00, static_cast<size_t>(size));
        break;
    }
    // The result of unlock is ignored; clear reports success once the buffer has been written.
    unlock();
    return true;
}

CVideoRenderer* CVideoRenderer::createInstance(CCanvas* window, int x, int y, int width,
                                               int height, int type, int format)
{
    CVideoRenderer* renderer = nullptr;
    switch (type) {
    case VRT_GDI:
        renderer = new CGdiRenderer;
        break;
    case VRT_DIRECTDRAW:
        renderer = new CDDrawRenderer;
        break;
    default:
        qCDebug(lcRender) << "createInstance: unknown renderer type" << type;
        return nullptr;
    }
    // A failed init frees the renderer through deleteRenderer, so the caller gets either null or
    // an initialised renderer.
    if (!renderer->init(window, CRect{x, y, width, height}, format)) {
        qCDebug(lcRender) << "createInstance: init failed for type" << type << "format" << format;
        deleteRenderer(renderer);
        return nullptr;
    }
    return renderer;
}
