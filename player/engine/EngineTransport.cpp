// The transport the GUI thread calls: play, stop, stepping, rewind, to the end and seeking, and
// the word that the first picture reached the screen.
#include "player/engine/CPlayerEngine.h"

#include "player/engine/EngineCallScope.h"
#include "player/media/CAudioOut.h"

#include <algorithm>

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
