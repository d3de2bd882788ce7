#include "player/render/CGdiRenderer.h"

#include "platform/log/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The canvas's pixel for one picture pixel: blue, green, red in memory, the fourth byte
// (alpha of a shaped video) is not shown.
inline uint32_t toRgb32(const unsigned char* p)
{
    return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}

} // namespace

CGdiRenderer::~CGdiRenderer()
{
    release();
}

int CGdiRenderer::pitchFor(int width, int bitsPerPixel)
{
    if (width <= 0 || bitsPerPixel <= 0)
        return 0;
    const int64_t pitch = (static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4;
    return pitch > std::numeric_limits<int>::max() ? 0 : static_cast<int>(pitch);
}

bool CGdiRenderer::init(CCanvas* window, const CRect& picture, int format)
{
    if (format != 10 && format != 11) {
        qCDebug(lcRender) << "GDI init: format" << format << "is not 24- or 32-bit RGB";
        return false;
    }
    if (!window) {
        qCDebug(lcRender) << "GDI init: no window";
        return false;
    }
    const int bits = format == 10 ? 24 : 32;
    const int pitch = pitchFor(picture.width, bits);
    // The locked size is an int: a picture whose bytes do not fit one is refused.
    if (pitch == 0 || picture.height <= 0 ||
        static_cast<int64_t>(pitch) * picture.height > std::numeric_limits<int>::max()) {
        qCDebug(lcRender) << "GDI init: unusable picture size" << picture.width << "x"
                          << picture.height;
        return false;
    }
    CVideoRenderer::init(window, picture, format);
    QImage image(picture.width, picture.height,
                 format == 10 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    // QImage pads rows to 32 bits as a DIB does; anything else would break the source's pitch.
    if (image.isNull() || image.bytesPerLine() != pitch) {
        qCDebug(lcRender) << "GDI init: no picture buffer of" << picture.width << "x"
                          << picture.height;
        return false;
    }
    std::memset(image.bits(), 0, static_cast<size_t>(image.sizeInBytes()));   // as a new DIB
    picture_ = std::move(image);
    surface_ = window->shareSurface();
    lastPresent_ = PresentKind::None;
    return true;
}

bool CGdiRenderer::release()
{
    picture_ = QImage();
    surface_.reset();
    return true;
}

bool CGdiRenderer::lock(unsigned char*& buffer, int& size, int& pitch)
{
    if (picture_.isNull()) {
        qCDebug(lcRender) << "GDI lock: no picture buffer";
        return false;
    }
    buffer = picture_.bits();
    pitch = static_cast<int>(picture_.bytesPerLine());
    size = pitch * picture_.height();
    return true;
}

bool CGdiRenderer::present()
{
    if (picture_.isNull() || !surface_) {
        qCDebug(lcRender) << "GDI present: no picture buffer";
        return false;
    }
    const CRect out = output_;
    if (out.width <= 0 || out.height <= 0) {
        lastPresent_ = PresentKind::None;
        return true;   // no room in the window: nothing to draw
    }
    const bool copy = picture_.width() == out.width && picture_.height() == out.height;
    lastPresent_ = copy ? PresentKind::Copy : PresentKind::Stretch;
    const QImage& pic = picture_;
    const int bpp = pic.format() == QImage::Format_BGR888 ? 3 : 4;
    CCanvas::drawOnSurface(surface_, [&](QImage& dest) {
        // Only the part of the output inside the buffer is written.
        const int64_t left = std::max<int64_t>(out.x, 0);
        const int64_t top = std::max<int64_t>(out.y, 0);
        const int64_t right = std::min<int64_t>(int64_t(out.x) + out.width, dest.width());
        const int64_t bottom = std::min<int64_t>(int64_t(out.y) + out.height, dest.height());
        if (left >= right || top >= bottom)
            return;
        const int64_t sw = pic.width(), sh = pic.height();
        for (int64_t y = top; y < bottom; ++y) {
            const int64_t sy = copy ? y - out.y : (y - out.y) * sh / out.height;
            const unsigned char* from = pic.constScanLine(static_cast<int>(sy));
            auto* to = reinterpret_cast<uint32_t*>(dest.scanLine(static_cast<int>(y)));
            for (int64_t x = left; x < right; ++x) {
                const int64_t sx = copy ? x - out.x : (x - out.x) * sw / out.width;
                to[x] = toRgb32(from + sx * bpp);
            }
        }
    });
    return true;
}
