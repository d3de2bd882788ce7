// The renderer's life: making it for the window with its fallbacks, fetching pictures into its
// buffer and presenting them, and making it again when it fails.
#include "player/engine/CPlayerEngine.h"

#include "platform/log/Log.h"
#include "player/engine/EngineCallScope.h"
#include "player/media/DecodingSource.h"
#include "player/render/CVideoRenderer.h"

void CPlayerEngine::deleteRendererNow()
{
    pending_ = false;
    if (renderer_)
        deleteRenderer(renderer_);
}

bool CPlayerEngine::initRenderer()
{
    if (!source_ || !windowAlive()) {
        if (window_ && !windowAlive())
            qCDebug(lcRender) << "engine: the output window is gone; no renderer";
        return false;
    }
    const int type = directX_ ? VRT_DIRECTDRAW : VRT_GDI;
    deleteRendererNow();
    if (!services_.renderers) {
        qCDebug(lcRender) << "engine: no renderers were given; the sound plays alone";
        return false;
    }
    renderer_ = services_.renderers(window_, 0, 0, source_->pictureWidth, source_->pictureHeight,
                                    type, outputFormat_);
    if (!renderer_ && type == VRT_DIRECTDRAW)
        renderer_ = services_.renderers(window_, 0, 0, source_->pictureWidth,
                                        source_->pictureHeight, VRT_GDI, source_->outputFormat);
    if (!renderer_) {
        qCDebug(lcRender) << "engine: no renderer for format" << outputFormat_;
        return false;
    }
    renderer_->setSourceRect(CRect{0, 0, source_->displayWidth, source_->displayHeight});

    // A renderer that cannot show a small picture is given up before it is used.
    if (!renderer_->setDestRect(CRect{20, 20, 25, 25}) || !renderer_->present()) {
        qCDebug(lcRender) << "engine: the renderer failed its first picture";
        deleteRendererNow();
        return false;
    }
    renderer_->clear();
    renderer_->present();
    if (!renderer_->setDestRect(CRect{windowRect_[0], windowRect_[1], windowRect_[2], windowRect_[3]}))
        return true;
    videoPosition_ = 0;
    renderFrame(FM_CURRENT);
    return renderer_ != nullptr;
}

bool CPlayerEngine::renderFrame(int mode)
{
    return fetchFrame(mode) && showFrame();
}

bool CPlayerEngine::fetchFrame(int mode)
{
    pending_ = false;
    if (!renderer_ || !source_)
        return false;
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    auto lock = [&] { return renderer_->lock(buffer, size, pitch) && buffer && size > 0 && pitch > 0; };
    if (!lock()) {
        if (recreations_ <= 0) {
            // Inside a re-creation already: this renderer is given up too.
            qCDebug(lcRender) << "engine: the renderer did not lock; none is kept";
            deleteRendererNow();
            return false;
        }
        --recreations_;
        qCDebug(lcRender) << "engine: the renderer did not lock; making it again";
        initRenderer();
        if (!renderer_)
            return false;
        pending_ = false;
        if (!lock()) {
            // A renderer that never locks is given up; the sound plays on without pictures.
            qCDebug(lcRender) << "engine: the new renderer did not lock either; none is kept";
            deleteRendererNow();
            return false;
        }
    }
    int position = videoPosition_;
    const bool got = source_->getVideoFrame(mode, pitch, background_, backgroundWidth_,
                                            backgroundHeight_, buffer, &position);
    // Decoded pictures are shown by their stream's colour description, raw YUV by the table rule.
    auto* decoding = dynamic_cast<DecodingSource*>(source_);
    renderer_->setPictureColour(decoding ? decoding->pictureColour() : YuvColour{});
    renderer_->unlock();
    if (!got)
        return false;
    videoPosition_ = position;
    pending_ = true;
    return true;
}

bool CPlayerEngine::showFrame()
{
    if (!renderer_ || !pending_)
        return false;
    pending_ = false;
    if (renderer_->present()) {
        shownPosition_ = videoPosition_;
        return true;
    }
    if (recreations_ <= 0) {
        qCDebug(lcRender) << "engine: the renderer did not present";
        return false;
    }
    --recreations_;
    qCDebug(lcRender) << "engine: the renderer did not present; making it again";
    // The new renderer shows the source's current picture, which is this one.
    if (!initRenderer())
        return false;
    pending_ = false;
    if (!renderer_->present()) {
        qCDebug(lcRender) << "engine: the new renderer did not present either; none is kept";
        deleteRendererNow();
        return false;
    }
    shownPosition_ = videoPosition_;
    return true;
}

bool CPlayerEngine::present()
{
    CallScope scope(*this);
    if (!renderer_)
        return false;
    return renderer_->present();
}
