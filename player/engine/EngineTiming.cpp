// The engine's timing and its tick: feeding the sound, deciding when a picture is due, buffering,
// and the end of a file.
#include "player/engine/CPlayerEngine.h"

#include "platform/log/Log.h"
#include "platform/sound/SoundLibraryLog.h"
#include "player/engine/EngineCallScope.h"
#include "player/media/CAudioOut.h"
#include "player/render/CVideoRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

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

} // namespace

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
    std::string device;
    if (auto probe = services_.audioStreams(); probe && CAudioOut::checkFormat(*probe, rate, channels, bits, &device)) {
        source_->deviceRate = truncateMs(rate);
        source_->deviceChannels = channels;
        source_->deviceBits = bits;
        ok = audioOut_->open(rate, channels, bits, kAudioLatencyMs);
    }
    if (ok) {
        // Said once a run, as the warning below: which device the sound went to first.
        const QString name = device.empty() ? QStringLiteral("the default output") : QString::fromStdString(device);
        sound::noteSoundDevice(lcMedia(), QStringLiteral("%1, %2 Hz, %3 channel%4, %5 bits")
                                              .arg(name, QString::number(rate), QString::number(channels),
                                                   channels == 1 ? QString() : QStringLiteral("s"),
                                                   QString::number(bits)));
    } else {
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

// One block of sound from the source into the queue.
CPlayerEngine::AudioFetch CPlayerEngine::queueNextAudio()
{
    CAudioBuffer* blocks = nullptr;
    int position = currentPosition_;
    if (!source_->getAudioFrame(FM_NEXT, &blocks, &position)) {
        freeChain(blocks);
        return AudioFetch::Failed;
    }
    const int64_t bytes = chainBytes(blocks);
    audioOut_->queue(blocks);
    // An empty block would never fill the queue.
    return bytes > 0 ? AudioFetch::Queued : AudioFetch::Empty;
}

void CPlayerEngine::fillAudioQueue()
{
    while (audioOut_->getBufferedMs() < audioAheadMs())
        if (queueNextAudio() != AudioFetch::Queued)
            return;
}

// Keeps the queue filled. False when a fetch failed for a stream (not while it buffers).
bool CPlayerEngine::feedAudio()
{
    // The queue is filled before the device starts: it takes its whole latency at once, and
    // while this loop decodes, the callback would find the queue short.
    while (audioOut_->getBufferedMs() < audioAheadMs()) {
        const AudioFetch fetched = queueNextAudio();
        if (fetched == AudioFetch::Empty)
            break;
        if (fetched == AudioFetch::Failed) {
            if (source_->isBuffering()) {
                enterBuffering();
                return true;
            }
            if (source_->isNetwork)
                return false;
            soundEnded_ = true;
            break;   // a file's sound has ended: the clock runs on through silence
        }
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
        if (postFilter_ == PostFilter::Automatic && !postFilterOff_) {
            qCDebug(lcMedia) << "engine: picture" << timing_.leadMs << "ms late; post-filter off";
            source_->setPostFilter(static_cast<int>(PostFilter::None));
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
