// The engine's life and its options: construction, the small state queries the other files
// share, the output window, the renderer type, the post-filter, pictures and save files.
#include "player/engine/CPlayerEngine.h"

#include "platform/log/Log.h"
#include "platform/system/Clock.h"
#include "player/engine/EngineCallScope.h"
#include "player/media/CAudioOut.h"
#include "player/render/CVideoRenderer.h"

#include <cstring>
#include <limits>

namespace {

// Copies a setting; a name that does not fit is refused whole rather than cut into another
// file's name.
void copySetting(char (&to)[CPlayerEngine::kFileNameSize], const char* name, const char* what)
{
    to[0] = '\0';
    if (!name)
        return;
    const size_t n = std::strlen(name);
    if (n >= sizeof to) {
        qCDebug(lcMedia) << "engine:" << what << "name of" << n << "characters refused";
        return;
    }
    std::memcpy(to, name, n + 1);
}

} // namespace

CPlayerEngine::CPlayerEngine() : CPlayerEngine(Services{}) {}

CPlayerEngine::CPlayerEngine(Services services) : services_(std::move(services))
{
    if (!services_.clock) {
        ownClock_ = std::make_unique<sys::SteadyClock>();
        services_.clock = ownClock_.get();
    }
    if (!services_.sources)
        services_.sources = &CMediaSource::createInstance;
    if (!services_.audioStreams)
        services_.audioStreams = [] { return CAudioStreamIf::createPortAudio(); };
}

CPlayerEngine::~CPlayerEngine()
{
    close();
}

int64_t CPlayerEngine::processClock() const
{
    return services_.clock->nowMs();
}

int CPlayerEngine::duration() const
{
    return source_ ? source_->duration : 0;
}

bool CPlayerEngine::hasAudioOut() const
{
    return audioOut_ && source_ && source_->hasAudio;
}

bool CPlayerEngine::windowAlive() const
{
    return window_ && windowSurface_ && !windowSurface_->canvasGone.load(std::memory_order_acquire);
}

void CPlayerEngine::restartClock(int positionMs)
{
    clockBase_ = processClock();
    positionBase_ = positionMs;
}

bool CPlayerEngine::setWindow(CCanvas* window, int x, int y, int width, int height)
{
    CallScope scope(*this);
    if (width < 0) {
        // Turned round; the most negative int has no positive twin and stays the largest.
        width = width == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -width;
        height = height == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -height;
    }
    windowRect_[0] = x;
    windowRect_[1] = y;
    windowRect_[2] = width;
    windowRect_[3] = height;
    // The same pointer may name a new canvas made where a deleted one was: its surface tells.
    const bool sameWindow = renderer_ && window && window == window_ && windowSurface_ &&
                            windowSurface_ == window->shareSurface();
    if (sameWindow) {
        renderer_->setDestRect(CRect{x, y, width, height});
        renderFrame(FM_CURRENT);
        return true;
    }
    window_ = window;
    windowSurface_ = window ? window->shareSurface() : nullptr;
    if (!window)
        deleteRendererNow();   // nothing left to draw into
    initRenderer();
    return true;
}

void CPlayerEngine::setDirectX(int flag)
{
    CallScope scope(*this);
    directX_ = flag;
    if (!source_)
        return;
    chooseFormat();
    makeRendererForFormat();
}

void CPlayerEngine::setPostFilter(int mode)
{
    postFilter_ = static_cast<PostFilter>(mode);
    postFilterOff_ = false;
    if (source_)
        source_->setPostFilter(sourcePostFilter(postFilter_, PostFilterMoment::Change));
}

void CPlayerEngine::setBackground(int width, int height, const uint8_t* pixels)
{
    background_ = pixels;
    backgroundWidth_ = width;
    backgroundHeight_ = height;
}

void CPlayerEngine::setAudioOnlyPicture(int width, int height, const uint32_t* pixels)
{
    audioOnlyPicture_.reset();
    audioOnlyWidth_ = 0;
    audioOnlyHeight_ = 0;
    if (!pixels || width <= 0 || height <= 0)
        return;
    const int64_t count = int64_t(width) * height;
    // The bytes must fit an int wherever a source measures the picture.
    if (count > std::numeric_limits<int>::max() / 4) {
        qCDebug(lcMedia) << "engine: audio-only picture of" << width << "x" << height << "refused";
        return;
    }
    audioOnlyPicture_.reset(new uint32_t[static_cast<size_t>(count)]);
    std::memcpy(audioOnlyPicture_.get(), pixels, static_cast<size_t>(count) * 4);
    audioOnlyWidth_ = width;
    audioOnlyHeight_ = height;
}

bool CPlayerEngine::getTimecode(int* hours, int* minutes, int* seconds, int* frames)
{
    return source_ && source_->getTimecode(hours, minutes, seconds, frames);
}

void CPlayerEngine::setVideoESFile(const char* name) { copySetting(videoESFile_, name, "video ES"); }
void CPlayerEngine::setAudioESFile(const char* name) { copySetting(audioESFile_, name, "audio ES"); }
void CPlayerEngine::setPCMFile(const char* name) { copySetting(pcmFile_, name, "PCM"); }

void CPlayerEngine::setYUVFile(const char* name, int separate)
{
    copySetting(yuvFile_, name, "YUV");
    separateYUVFiles_ = separate;
}
