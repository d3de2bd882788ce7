#include "player/render/CGdiRenderer.h"

#include "platform/log/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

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
    if (surface_ && handedOver_) {
        // The last picture stays in the window as drawn, whoever draws there next.
        std::lock_guard<std::mutex> lock(surface_->mutex);
        if (surface_->videoOwner == this)
            surface_->burnVideo();
    }
    picture_ = QImage();
    surface_.reset();
    written_ = false;
    handedOver_ = false;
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

bool CGdiRenderer::unlock()
{
    if (!picture_.isNull())
        written_ = true;
    return true;
}

int CGdiRenderer::presentDelayMs() const
{
    return surface_ ? surface_->videoDelay.estimateMs() : 0;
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
    const QRect rect(out.x, out.y, out.width, out.height);
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    {
        std::lock_guard<std::mutex> lock(surface_->mutex);
        QRect area = rect;
        if (surface_->videoOwner != this && !surface_->video.isNull())
            surface_->burnVideo();   // another renderer's last picture becomes a drawn one
        if (written_ || surface_->videoOwner != this) {
            area = area.united(surface_->videoRect);
            if (surface_->videoOwner == this) {
                // The picture shown so far comes back to be written next.
                std::swap(picture_, surface_->video);
            } else {
                // First hand-over, or the picture was taken meanwhile: the layer gets a copy
                // of this one and the buffer stays here.
                surface_->video = written_ ? std::exchange(picture_, QImage()) : picture_.copy();
            }
            surface_->videoOwner = this;
            handedOver_ = true;
        } else if (surface_->videoRect != rect) {
            area = area.united(surface_->videoRect);
        }
        surface_->videoRect = rect;
        surface_->videoPresented = true;
        surface_->videoDelay.presented();
        size = surface_->video.size();
        format = surface_->video.format();
        CCanvas::requestUpdate(surface_, area);
    }
    if (picture_.isNull()) {
        // The second buffer, made once; it shows nothing until the source writes it.
        picture_ = QImage(size, format);
        if (picture_.isNull()) {
            qCDebug(lcRender) << "GDI present: no memory for a second buffer";
            return false;
        }
    }
    written_ = false;
    return true;
}
