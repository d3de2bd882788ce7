// The stream session's receive thread: polling the RTP sessions, sender reports that line the
// streams up, and each packet routed to its stream by the session it came in on.
#include "player/net/CStreamSession.h"
#include "player/net/SessionCommon.h"

#include "platform/log/Log.h"
#include "platform/rtp/RTPSession.h"

#include <SDL.h>
#include <SDL_thread.h>

#include <memory>
#include <new>

using streamsession::failed;
using streamsession::MutexLock;

int receiveThreadProc(void* session)
{
    static_cast<CStreamSession*>(session)->receiveLoop();
    return 0;
}

int CStreamSession::startThread()
{
    run_ = 1;
    thread_ = SDL_CreateThread(receiveThreadProc, this);
    if (!thread_) {
        run_ = 0;
        return failed("receive thread", STREAM_ERR_THREAD);
    }
    return 0;
}

// Servers may give every medium the same dynamic payload type (each in its own RTP session):
// the session a packet came in on says whose it is.
CStreamRecord* CStreamSession::recordForPacket(const RTPSession* rtp, int payloadType) const
{
    for (CStreamRecord* r = streamFirst_; r; r = r->next)
        if (r->rtp == rtp && r->node->getPayloadNumber() == payloadType)
            return r;
    return nullptr;
}

bool CStreamSession::updateWallClock(CStreamRecord* record, const RTPSourceData* source)
{
    uint64_t clock = record->node->getClockRate();
    if (clock == 0)
        return false;   // no time base: the report cannot be placed
    record->senderReportTimestamp =
        CStreamRecord::extendTimestamp(record->senderReportTimestamp, source->SR_GetRTPTimestamp());
    uint64_t srMs = record->senderReportTimestamp * 1000 / clock;
    int64_t ntpMs = int64_t(source->SR_GetNTPMSW()) * 1000 + int64_t((uint64_t(source->SR_GetNTPLSW()) * 1000) >> 32);
    record->wallClockOffset = ntpMs - int64_t(srMs);
    return true;
}

void CStreamSession::alignStreams()
{
    CStreamRecord* video = nullptr;
    CStreamRecord* audio = nullptr;
    for (CStreamRecord* r = streamFirst_; r; r = r->next) {
        int kind = r->node->getMediaKind();
        if (kind == CMediaNode::KIND_VIDEO)
            video = r;
        else if (kind == CMediaNode::KIND_AUDIO)
            audio = r;
    }
    if (!video || !audio)
        return;
    if (video->timestampBase == -1 || audio->timestampBase == -1 || video->wallClockOffset == 0 ||
        audio->wallClockOffset == 0)
        return;
    uint64_t audioClock = audio->node->getClockRate();
    uint64_t videoClock = video->node->getClockRate();
    if (audioClock == 0 || videoClock == 0)
        return;
    int64_t audioStartMs = int64_t(uint64_t(audio->timestampBase) * 1000 / audioClock) + audio->wallClockOffset;
    int64_t shift = int64_t(videoClock) * (audioStartMs - video->wallClockOffset) / 1000;
    video->timelineOffset = video->timestampBase - shift;
}

void CStreamSession::processPacket(RTPSession* rtp, RTPPacket* packet)
{
    std::unique_ptr<RTPPacket> owned(packet);
    CStreamRecord* record = recordForPacket(rtp, packet->GetPayloadType());
    if (!record)
        return;
    const RTPSourceData* source = rtp->GetCurrentSourceInfo();
    if (source && source->SR_HasInfo() && updateWallClock(record, source))
        alignStreams();
    if (record->timestampBase == -1)
        record->timestampBase =
            int64_t(packet->GetTimeStamp()) - int64_t(double(record->node->getClockRate()) * startPosition_);
    // Made before the lock: a frame that cannot get memory is known before anything is taken.
    std::unique_ptr<CRtpFrame> frame;
    if (packet->HasMarker()) {
        frame.reset(new (std::nothrow) CRtpFrame);
        if (!frame)
            qCDebug(lcNet) << "frame" << packet->GetExtendedSequenceNumber() << "dropped: out of memory";
    }
    TakenFrame taken;
    {
        MutexLock lock(mutex_);
        accountSequenceLocked(record, packet->GetExtendedSequenceNumber());
        if (packet->HasMarker() && !frame) {
            freeHeldLocked(record);
            record->discontinuity = 1;
            return;
        }
        holdPacketLocked(record, owned.release());
        if (!packet->HasMarker())
            return;
        takeHeldLocked(record, taken);
    }
    // The lock is released: the user's code runs from here on.
    if (fillFrame(frame.get(), taken) != 0) {
        dropFrame(frame.release());
        return;
    }
    RtpFrameCallback callback = record->node->frameCallback ? record->node->frameCallback : defaultFrameCallback_;
    if (callback)
        callback(frame.release(), userData_);
    else
        dropFrame(frame.release());
}

void CStreamSession::receiveLoop()
{
    int toggle = 0;
    while (run_.load()) {
        toggle ^= 1;
        RTPSession* rtp = toggle ? videoSession_ : (audioSession_ ? audioSession_ : videoSession_);
        if (!playing_.load() || !rtp) {
            SDL_Delay(5);
            continue;
        }
        rtp->PollData();
        if (!rtp->IsActive() || !rtp->GotoFirstSourceWithData()) {
            SDL_Delay(5);
            continue;
        }
        while (RTPPacket* packet = rtp->GetNextPacket())
            processPacket(rtp, packet);
    }
}
