// Opening and closing media: the requests the source factory is made from, adopting a made
// source, a ready-made source, and the output format its renderer is made for.
#include "player/engine/CPlayerEngine.h"

#include "platform/log/Log.h"
#include "player/engine/EngineCallScope.h"
#include "player/media/CAudioOut.h"
#include "player/render/CVideoRenderer.h"

#include <cstring>

// Releases the renderer, then the source, the audio-only picture and the sound output, and resets
// the playback flags and timing. It takes no CallScope, so openFile, openUrl, adopt and openSource
// can call it inside their own scope.
bool CPlayerEngine::close()
{
    deleteRendererNow();
    if (source_) {
        // source_ is nulled before the release, so the engine holds no pointer to the source while
        // it is being released.
        CMediaSource* source = source_;
        source_ = nullptr;
        deleteRenderer(source);
    }
    sourcePicture_.reset();
    audioOut_.reset();
    ended_ = false;
    buffering_ = false;
    postFilterOff_ = false;
    firstPlay_ = false;
    startHeld_ = false;
    timing_ = Timing{};
    return true;
}

bool CPlayerEngine::openFile(const char* name)
{
    // Closing comes before the request is checked: a null name leaves the engine closed and
    // returns false.
    CallScope scope(*this);
    close();
    outputFormat_ = OF_YUY2;
    SourceRequest request;
    if (!requestFile(name, request))
        return false;
    return adopt(request.make());
}

bool CPlayerEngine::openUrl(const char* url)
{
    CallScope scope(*this);
    SourceRequest request;
    // Unlike openFile, a URL that is rejected here leaves the current stream playing.
    if (!requestUrl(url, request))
        return false;
    // The old stream goes first: it may hold the ports the new one binds.
    close();
    outputFormat_ = OF_YUY2;
    return adopt(request.make());
}

// Copies the engine's settings into a request. The post-filter is given with the Open moment, so
// Automatic reaches the factory as Automatic, not as Both.
void CPlayerEngine::fillRequest(SourceRequest& r) const
{
    r.factory = services_.sources;
    r.postFilter = sourcePostFilter(postFilter_, PostFilterMoment::Open);
    r.udpPort = udpPort_;
    r.bufferMs = bufferMs_;
    r.timeoutMs = timeoutMs_;
    r.videoESFile = videoESFile_;
    r.audioESFile = audioESFile_;
    r.yuvFile = yuvFile_;
    r.pcmFile = pcmFile_;
    r.separateYUVFiles = separateYUVFiles_;
    r.audioOnlyWidth = audioOnlyWidth_;
    r.audioOnlyHeight = audioOnlyHeight_;
    r.audioOnlyPixels = audioOnlyPicture_;
}

bool CPlayerEngine::requestFile(const char* name, SourceRequest& request) const
{
    if (!name)
        return false;
    fillRequest(request);
    request.fromUrl = false;
    request.baseUrl.clear();
    request.name = name;
    return true;
}

bool CPlayerEngine::requestUrl(const char* url, SourceRequest& request) const
{
    if (!url)
        return false;
    const char* slash = std::strrchr(url, '/');
    if (!slash) {
        qCDebug(lcMedia) << "engine: no '/' in the URL" << url;
        return false;
    }
    const size_t baseLength = static_cast<size_t>(slash - url);
    const size_t nameLength = std::strlen(slash + 1);
    // Each part has 256 bytes; a longer one would reach the source cut short.
    if (baseLength >= kNamePartSize || nameLength >= kNamePartSize) {
        qCDebug(lcMedia) << "engine: URL part longer than" << kNamePartSize - 1 << "characters";
        return false;
    }
    fillRequest(request);
    request.fromUrl = true;
    request.baseUrl.assign(url, baseLength);
    request.name.assign(slash + 1, nameLength);
    return true;
}

// Only a URL request passes a base; a file passes null. The factory is always asked for YUY2,
// whatever format the engine later chooses. Without a factory, the result holds no source.
CPlayerEngine::MadeSource CPlayerEngine::SourceRequest::make() const
{
    MadeSource made;
    made.fromUrl = fromUrl;
    made.audioOnlyPixels = audioOnlyPixels;
    if (factory)
        made.source.reset(factory(fromUrl ? baseUrl.c_str() : nullptr, name.c_str(), OF_YUY2, postFilter, udpPort,
                                  bufferMs, timeoutMs, videoESFile.c_str(), audioESFile.c_str(), yuvFile.c_str(),
                                  pcmFile.c_str(), separateYUVFiles, audioOnlyWidth, audioOnlyHeight,
                                  audioOnlyPixels.get()));
    if (!made.source)
        qCDebug(lcMedia) << "engine: no source for" << name.c_str();
    return made;
}

// The order matters. The renderer is made before the start position is read, because initRenderer
// shows the current picture through renderFrame, and that sets videoPosition_. The call returns
// true even when no renderer was made, so the sound plays alone.
bool CPlayerEngine::adopt(MadeSource made)
{
    CallScope scope(*this);
    close();
    outputFormat_ = OF_YUY2;
    videoPosition_ = shownPosition_ = 0;
    if (!made.source)
        return false;
    source_ = made.source.release();
    sourcePicture_ = std::move(made.audioOnlyPixels);
    chooseFormat();
    makeRendererForFormat();
    initAudioOut();
    // A stream starts at its first picture's time, which showing it has just reported.
    const int start = made.fromUrl ? videoPosition_ : 0;
    currentPosition_ = start;
    restartClock(start);
    firstPlay_ = true;
    return true;
}

// Takes a ready-made source. It keeps YUY2 rather than choosing by alpha, and fails when no
// renderer can be made for it.
bool CPlayerEngine::openSource(CMediaSource* source)
{
    CallScope scope(*this);
    close();
    if (!source)
        return false;
    videoPosition_ = shownPosition_ = 0;
    source->setPostFilter(sourcePostFilter(postFilter_, PostFilterMoment::Open));
    outputFormat_ = OF_YUY2;
    source->setOutputFormat(outputFormat_);
    source_ = source;
    if (!makeRendererForFormat()) {
        qCDebug(lcMedia) << "engine: no renderer for the source";
        return false;
    }
    initAudioOut();
    currentPosition_ = 0;
    restartClock(0);
    firstPlay_ = true;
    return true;
}

// A picture with alpha, and an audio-only medium's picture, need RGB32; everything else is YUY2.
void CPlayerEngine::chooseFormat()
{
    outputFormat_ = OF_YUY2;
    if (source_->hasAlpha() || source_->isAudioOnly())
        outputFormat_ = OF_RGB32;
    source_->setOutputFormat(outputFormat_);
}

// If no renderer can be made for the chosen format, the source is switched to RGB24 and one more
// attempt is made. Within each attempt, initRenderer also falls back from DirectDraw to GDI.
bool CPlayerEngine::makeRendererForFormat()
{
    initRenderer();
    if (renderer_)
        return true;
    outputFormat_ = OF_RGB24;
    source_->setOutputFormat(outputFormat_);
    initRenderer();
    return renderer_ != nullptr;
}
