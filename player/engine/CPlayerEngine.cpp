#include "player/engine/CPlayerEngine.h"

#include "platform/log/Log.h"
#include "platform/sound/SoundLibraryLog.h"
#include "platform/system/Clock.h"
#include "player/media/CAudioOut.h"
#include "player/media/DecodingSource.h"
#include "player/render/CVideoRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

int clampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// Truncation toward zero of a clock reading; a reading that is not a number counts as 0.
int truncateMs(double ms)
{
    if (!std::isfinite(ms))
        return 0;
    if (ms >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (ms <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(ms);
}

void freeChain(CAudioBuffer* block)
{
    while (block) {
        CAudioBuffer* next = block->next;
        delete block;
        block = next;
    }
}

int64_t chainBytes(const CAudioBuffer* block)
{
    int64_t bytes = 0;
    for (; block; block = block->next)
        bytes += block->size > 0 ? block->size : 0;
    return bytes;
}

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

// Re-creating a renderer runs initRenderer, which redraws through renderFrame, which may
// re-create again: each outermost call gets one re-creation, nested calls share it.
class CPlayerEngine::CallScope {
public:
    explicit CallScope(CPlayerEngine& e) : e_(e)
    {
        if (e_.callDepth_++ == 0)
            e_.recreations_ = 1;
    }
    ~CallScope() { --e_.callDepth_; }

private:
    CPlayerEngine& e_;
};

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

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool CPlayerEngine::close()
{
    deleteRendererNow();
    if (source_) {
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

void CPlayerEngine::deleteRendererNow()
{
    pending_ = false;
    if (renderer_)
        deleteRenderer(renderer_);
}

bool CPlayerEngine::openFile(const char* name)
{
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
    if (!requestUrl(url, request))
        return false;
    // The old stream goes first: it may hold the ports the new one binds.
    close();
    outputFormat_ = OF_YUY2;
    return adopt(request.make());
}

void CPlayerEngine::fillRequest(SourceRequest& r) const
{
    r.factory = services_.sources;
    r.postFilter = postFilter_;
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

bool CPlayerEngine::adopt(MadeSource made)
{
    CallScope scope(*this);
    close();
    outputFormat_ = OF_YUY2;
    postFilterOff_ = false;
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

bool CPlayerEngine::openSource(CMediaSource* source)
{
    CallScope scope(*this);
    close();
    if (!source)
        return false;
    postFilterOff_ = false;
    videoPosition_ = shownPosition_ = 0;
    source->setPostFilter(postFilter_);
    outputFormat_ = OF_YUY2;
    source->setOutputFormat(outputFormat_);
    source_ = source;
    initRenderer();
    if (!renderer_) {
        outputFormat_ = OF_RGB24;
        source_->setOutputFormat(outputFormat_);
        initRenderer();
        if (!renderer_) {
            qCDebug(lcMedia) << "engine: no renderer for the source";
            return false;
        }
    }
    initAudioOut();
    currentPosition_ = 0;
    restartClock(0);
    firstPlay_ = true;
    return true;
}

void CPlayerEngine::chooseFormat()
{
    outputFormat_ = OF_YUY2;
    if (source_->hasAlpha() || source_->isAudioOnly())
        outputFormat_ = OF_RGB32;
    source_->setOutputFormat(outputFormat_);
}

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

// ---------------------------------------------------------------------------------------------
// Renderer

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

// ---------------------------------------------------------------------------------------------
// Sound

void CPlayerEngine::initAudioOut()
{
    if (!source_ || !source_->hasAudio)
        return;
    if (audioOut_)
        audioOut_->close();
    else
        audioOut_ = std::make_unique<CAudioOut>(services_.audioStreams());

    double rate = static_cast<double>(source_->decodedRate);
    int channels = source_->decodedChannels;
    int bits = source_->decodedBits;
    bool ok = false;
    if (auto probe = services_.audioStreams(); probe && CAudioOut::checkFormat(*probe, rate, channels, bits)) {
        source_->deviceRate = truncateMs(rate);
        source_->deviceChannels = channels;
        source_->deviceBits = bits;
        ok = audioOut_->open(rate, channels, bits, kAudioLatencyMs);
    }
    if (!ok) {
        qCDebug(lcMedia) << "engine: no sound output; playing on the process clock";
        // Said once a run, not for every medium: the user cannot do anything about it per file.
        sound::warnNoSoundDevice(lcMedia(), "playing without sound");
        audioOut_.reset();
    }
}

int CPlayerEngine::queueAudioAt(int positionMs)
{
    soundEnded_ = false;
    CAudioBuffer* blocks = nullptr;
    int position = positionMs;
    if (source_->getAudioFrame(FM_POSITION, &blocks, &position))
        audioOut_->queue(blocks);
    else
        freeChain(blocks);
    return position;
}

// The queue holds kAudioAheadMs beyond what the device holds: a device starts by taking its
// whole latency at once, and a queue shorter than that runs dry right after the start. A
// file's sound is all there, so the queue holds more of it: on a busy machine this thread may
// not run for a few hundred ms, and the device would then play silence. A stream's sound comes
// in real time; asking for it further ahead would only wait for the network.
double CPlayerEngine::audioAheadMs() const
{
    return (source_->isNetwork ? kAudioAheadMs : kFileAudioAheadMs) + audioOut_->getLatencyMs();
}

void CPlayerEngine::fillAudioQueue()
{
    while (audioOut_->getBufferedMs() < audioAheadMs()) {
        CAudioBuffer* blocks = nullptr;
        int position = currentPosition_;
        if (!source_->getAudioFrame(FM_NEXT, &blocks, &position)) {
            freeChain(blocks);
            return;
        }
        const int64_t bytes = chainBytes(blocks);
        audioOut_->queue(blocks);
        if (bytes <= 0)
            return;   // an empty block would never fill the queue
    }
}

// Keeps the queue filled. False when a fetch failed for a stream (not while it buffers).
bool CPlayerEngine::feedAudio()
{
    // The queue is filled before the device starts: it takes its whole latency at once, and
    // while this loop decodes, the callback would find the queue short.
    while (audioOut_->getBufferedMs() < audioAheadMs()) {
        CAudioBuffer* blocks = nullptr;
        int position = currentPosition_;
        if (!source_->getAudioFrame(FM_NEXT, &blocks, &position)) {
            freeChain(blocks);
            if (source_->isBuffering()) {
                enterBuffering();
                return true;
            }
            if (source_->isNetwork)
                return false;
            soundEnded_ = true;
            break;   // a file's sound has ended: the clock runs on through silence
        }
        const int64_t bytes = chainBytes(blocks);
        audioOut_->queue(blocks);
        if (bytes <= 0)
            break;   // an empty block would never fill the queue
    }
    audioOut_->play();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Playback

// The one place that says what time it is for the medium and what the tick does about the
// picture. A picture is fetched into the renderer's buffer as soon as the one before it is on
// show, and shown once the clock reaches its own position; so it appears at its time, not
// one picture early.
CPlayerEngine::Timing CPlayerEngine::decide()
{
    Timing t;
    if (hasAudioOut()) {
        t.clock = Timing::Clock::Audio;
        currentPosition_ = truncateMs(audioOut_->getPositionMs());
    } else {
        t.clock = Timing::Clock::Process;
        currentPosition_ = clampToInt(processClock() - clockBase_ + positionBase_);
    }
    t.currentMs = currentPosition_;
    t.videoMs = shownPosition_;
    t.pending = pending_;
    t.dueMs = pending_ ? videoPosition_ : 0;
    if (!renderer_) {
        t.verdict = Timing::Verdict::NoRenderer;
        return t;
    }
    if (!pending_) {
        // The next picture goes into the buffer now; far behind the sound the source may skip.
        t.leadMs = clampToInt(int64_t(currentPosition_) - shownPosition_);
        t.mode = t.clock == Timing::Clock::Audio && t.leadMs >= kFarBehindMs ? FM_NEXT_SKIP : FM_NEXT;
        t.verdict = t.mode == FM_NEXT_SKIP ? Timing::Verdict::FarBehind : Timing::Verdict::Fetch;
        return t;
    }
    t.leadMs = clampToInt(int64_t(currentPosition_) - videoPosition_);
    // An audio-only medium shows its picture on every tick; its position follows the sound.
    const bool waitsForPicture = t.clock == Timing::Clock::Process || source_->hasVideo;
    // Presented as early as the way to the screen takes, so that it is seen at its own time.
    t.presentDelayMs = renderer_->presentDelayMs();
    if (waitsForPicture && videoPosition_ > int64_t(currentPosition_) + t.presentDelayMs)
        t.verdict = Timing::Verdict::NotDue;
    else if (t.clock == Timing::Clock::Process && t.leadMs > kLateMs)
        t.verdict = Timing::Verdict::Late;
    else
        t.verdict = Timing::Verdict::Due;
    return t;
}

bool CPlayerEngine::closeStream(const char* why)
{
    qCDebug(lcMedia) << "engine: the stream is closed:" << why;
    close();
    timing_.verdict = Timing::Verdict::NoSource;
    return false;
}

void CPlayerEngine::enterBuffering()
{
    if (buffering_)
        return;
    buffering_ = true;
    bufferingSince_ = processClock();
    if (audioOut_)
        audioOut_->pause();
    qCDebug(lcMedia) << "engine: the source is buffering; sound paused, picture held";
}

// True when the tick is done (the stream waits or was given up); result in *alive.
bool CPlayerEngine::handleBuffering(bool* alive)
{
    if (!buffering_ && !source_->isBuffering())
        return false;
    if (source_->isBuffering()) {
        enterBuffering();
        const int limit = source_->bufferingLimitMs();
        if (limit >= 0 && processClock() - bufferingSince_ > limit) {
            if (source_->isNetwork) {
                *alive = closeStream("still buffering past the limit");
            } else {
                stop();
                *alive = false;
            }
            return true;
        }
        timing_.verdict = Timing::Verdict::Buffering;
        *alive = true;
        return true;
    }
    // Filled again: the sound goes on where it paused, the process clock from the picture held.
    buffering_ = false;
    restartClock(currentPosition_);
    qCDebug(lcMedia) << "engine: the source has filled its buffer; playing on";
    return false;
}

bool CPlayerEngine::tick()
{
    CallScope scope(*this);
    if (!source_) {
        timing_.verdict = Timing::Verdict::NoSource;
        return false;
    }
    if (startHeld_) {
        if (processClock() - heldSince_ < kStartHoldMs) {
            timing_.verdict = Timing::Verdict::Starting;
            return true;
        }
        qCDebug(lcMedia) << "engine: the first picture was not reported shown; playing on";
        pictureShown();
    }
    if (bool alive = true; handleBuffering(&alive))
        return alive;

    if (hasAudioOut() && !feedAudio())
        return closeStream("no more sound");
    if (buffering_) {
        timing_.verdict = Timing::Verdict::Buffering;
        return true;
    }
    if (!renderer_) {
        // Sound alone (or nothing to show): it ends when the sound and the duration have.
        timing_ = decide();
        const bool soundDone = !hasAudioOut() || (soundEnded_ && audioOut_->getQueuedBytes() <= 0);
        if (soundDone && duration() > 0 && currentPosition_ >= duration()) {
            stop();
            ended_ = true;
            timing_.verdict = Timing::Verdict::Ended;
            return false;
        }
        return true;
    }
    if (duration() > 0 && videoPosition_ >= duration() && !pending_) {
        if (repeat) {
            rewind();
            if (!source_)
                return false;
        } else {
            return fileEnded();
        }
    }

    timing_ = decide();
    switch (timing_.verdict) {
    case Timing::Verdict::NotDue:
        return true;
    case Timing::Verdict::Late:
        if (postFilter_ == 4 && !postFilterOff_) {
            qCDebug(lcMedia) << "engine: picture" << timing_.leadMs << "ms late; post-filter off";
            source_->setPostFilter(0);
            postFilterOff_ = true;
        }
        [[fallthrough]];
    case Timing::Verdict::Due:
        if (!showFrame())
            return pictureFailed();
        timing_.pending = false;
        timing_.videoMs = shownPosition_;
        return true;
    case Timing::Verdict::Fetch:
    case Timing::Verdict::FarBehind:
        if (!fetchFrame(timing_.mode))
            return pictureFailed();
        timing_.pending = true;
        timing_.dueMs = videoPosition_;
        // An audio-only picture is shown as soon as it is had, on every tick.
        if (!source_->hasVideo) {
            if (!showFrame())
                return pictureFailed();
            timing_.pending = false;
            timing_.videoMs = shownPosition_;
        }
        return true;
    default:
        return true;
    }
}

// A picture could not be had or shown: the stream waits, ends or starts again.
bool CPlayerEngine::pictureFailed()
{
    if (source_->isBuffering()) {
        enterBuffering();
        timing_.verdict = Timing::Verdict::Buffering;
        return true;
    }
    if (source_->isNetwork)
        return closeStream("no more pictures");
    if (!renderer_)
        return true;   // the renderer was given up; the sound plays on
    if (repeat) {
        rewind();
        return source_ != nullptr;
    }
    return fileEnded();
}

// The last picture is on show (or a sound-only file's sound has all been decoded). Stopping
// drops what the device still holds, the last buffers and the device's latency: the tick waits
// for the clock to pass the last sound, bounded should the device stall.
bool CPlayerEngine::fileEnded()
{
    if (!soundPlayedOut()) {
        const int64_t now = processClock();
        if (drainUntil_ < 0)
            drainUntil_ = now + static_cast<int64_t>(audioOut_->getBufferedMs() + audioOut_->getLatencyMs()) +
                          kDrainSlackMs;
        if (now < drainUntil_) {
            timing_.verdict = Timing::Verdict::Draining;
            return true;
        }
        qCDebug(lcMedia) << "engine: the sound did not play out at the end; stopping";
    }
    drainUntil_ = -1;
    timing_.verdict = Timing::Verdict::Ended;
    stop();
    ended_ = true;   // the last picture is on show: Play starts again from the first
    return false;
}

// Whether the clock has passed the sound handed to the device and queued, or the duration when
// the sound runs on past it.
bool CPlayerEngine::soundPlayedOut() const
{
    if (!hasAudioOut() || source_->isNetwork)
        return true;
    double lastMs = audioOut_->getPlayedMs() + audioOut_->getBufferedMs();
    if (duration() > 0)
        lastMs = std::min(lastMs, static_cast<double>(duration()));
    return audioOut_->getPositionMs() >= lastMs;
}

bool CPlayerEngine::play()
{
    CallScope scope(*this);
    if (!source_ || !renderer_)
        return false;
    if (ended_ || (duration() > 0 && videoPosition_ >= duration())) {
        ended_ = false;
        videoPosition_ = 0;
        currentPosition_ = 0;
        renderFrame(FM_FIRST);
    }
    if (hasAudioOut()) {
        audioOut_->setPosition(currentPosition_);
        const int position = queueAudioAt(currentPosition_);
        if (source_->isNetwork) {
            // A stream says where its sound starts: the clock starts there.
            currentPosition_ = position;
            audioOut_->setPosition(position);
            fillAudioQueue();
        }
    }
    restartClock(currentPosition_);
    drainUntil_ = -1;
    // The first picture was presented at the open; the clock starts once it is on screen.
    startHeld_ = startGate_ && firstPlay_ && source_->hasVideo;
    firstPlay_ = false;
    if (startHeld_)
        heldSince_ = processClock();
    return true;
}

void CPlayerEngine::pictureShown()
{
    if (!startHeld_)
        return;
    startHeld_ = false;
    // Sound and pictures start from here: the sound stream starts at the next tick's feed.
    restartClock(currentPosition_);
}

bool CPlayerEngine::stop()
{
    CallScope scope(*this);
    startHeld_ = false;
    drainUntil_ = -1;
    if (audioOut_)
        audioOut_->pause();
    if (source_ && source_->isNetwork)
        close();
    return true;
}

bool CPlayerEngine::stepForward()
{
    CallScope scope(*this);
    if (!source_ || !renderer_)
        return false;
    if (audioOut_)
        audioOut_->pause();
    if (pending_) {
        // The next picture is already in the buffer.
        showFrame();
        currentPosition_ = videoPosition_;
        return true;
    }
    if (videoPosition_ >= duration())
        return false;
    renderFrame(FM_NEXT);
    currentPosition_ = videoPosition_;
    return true;
}

bool CPlayerEngine::stepBack()
{
    CallScope scope(*this);
    if (!source_ || !renderer_)
        return false;
    ended_ = false;
    if (audioOut_)
        audioOut_->pause();
    // The source stands at the picture in the buffer, one past the one on show.
    if (pending_)
        fetchFrame(FM_PREVIOUS);
    renderFrame(FM_PREVIOUS);
    currentPosition_ = videoPosition_;
    return true;
}

bool CPlayerEngine::rewind()
{
    CallScope scope(*this);
    if (!source_)
        return false;
    ended_ = false;
    videoPosition_ = 0;
    currentPosition_ = 0;
    if (audioOut_)
        audioOut_->setPosition(0);
    play();
    if (renderer_)
        renderFrame(FM_FIRST);
    return true;
}

bool CPlayerEngine::toEnd()
{
    CallScope scope(*this);
    if (!source_)
        return false;
    ended_ = true;
    videoPosition_ = duration();
    currentPosition_ = duration();
    if (audioOut_)
        audioOut_->pause();
    if (renderer_)
        renderFrame(FM_LAST);
    return true;
}

bool CPlayerEngine::seek(int ms)
{
    CallScope scope(*this);
    if (!source_)
        return false;
    ended_ = false;
    ms = std::clamp(ms, 0, std::max(duration(), 0));
    videoPosition_ = ms;
    currentPosition_ = ms;
    if (audioOut_) {
        audioOut_->setPosition(ms);
        if (hasAudioOut())
            queueAudioAt(ms);
    }
    restartClock(ms);
    if (renderer_)
        renderFrame(FM_POSITION);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Options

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
    postFilter_ = mode;
    postFilterOff_ = false;
    if (source_)
        source_->setPostFilter(mode == 4 ? 3 : mode);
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
