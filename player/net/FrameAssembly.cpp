// Frame assembly of the stream session: sequence and loss accounting, the held packets of each
// stream, and frames filled through the user's callbacks outside the lock.
#include "player/net/CStreamSession.h"
#include "player/net/SessionCommon.h"

#include "platform/log/Log.h"
#include "platform/rtp/RTPPacket.h"

#include <cstdint>
#include <cstring>

using streamsession::MutexLock;

// Forgets the sequence origin of every stream, so the next packet of each starts a fresh run in
// accountSequenceLocked. Lost counts, the discontinuity flag and held packets stay as they are.
int CStreamSession::resetCounters()
{
    MutexLock lock(mutex_);
    for (CStreamRecord* r = streamFirst_; r; r = r->next) {
        r->firstSequence = -1;
        r->highestSequence = -1;
    }
    return 0;
}

// Caller holds mutex_. Deletes each held packet and nulls its slot, so a later take or free never
// sees it twice.
void CStreamSession::freeHeldLocked(CStreamRecord* record)
{
    for (int i = 0; i < record->heldCount; ++i) {
        delete record->held[i];
        record->held[i] = nullptr;
    }
    record->heldCount = 0;
}

void CStreamSession::freeHeldPackets(CStreamRecord* record)
{
    if (!record)
        return;
    MutexLock lock(mutex_);
    freeHeldLocked(record);
}

// Caller holds mutex_. Only a sequence exactly one above the highest continues the run; any other
// is treated as a jump. Example: highest 100, then 104 counts three packets lost and makes 104 the
// highest. It also marks the next frame discontinuous and frees the partial frame held so far,
// since it cannot be whole.
void CStreamSession::accountSequenceLocked(CStreamRecord* record, int64_t seq)
{
    int64_t highest = record->highestSequence.load();
    if (highest == -1) {
        record->firstSequence = seq;
        record->highestSequence = seq;
    } else if (seq == highest + 1) {
        record->highestSequence = seq;
    } else {
        record->lostCount += seq - highest - 1;
        record->highestSequence = seq;
        record->discontinuity = 1;
        freeHeldLocked(record);
    }
}

// A full table is dropped like a sequence jump: the frame it belonged to cannot be whole.
void CStreamSession::holdPacketLocked(CStreamRecord* record, RTPPacket* packet)
{
    if (record->heldCount == CStreamRecord::MAX_HELD) {
        freeHeldLocked(record);
        record->discontinuity = 1;
    }
    // After a full table, the packet opens the new table at slot 0.
    record->held[record->heldCount++] = packet;
}

// Caller holds mutex_. The discontinuity flag is handed to exactly this frame and cleared, so it
// marks one frame only.
void CStreamSession::takeHeaderLocked(CStreamRecord* record, const RTPPacket* first, TakenFrame& taken)
{
    taken.discontinuity = record->discontinuity;
    record->discontinuity = 0;
    record->extendedTimestamp = CStreamRecord::extendTimestamp(record->extendedTimestamp, first->GetTimeStamp());
    // Example: extended timestamp 93000, timelineOffset 0 and timestampBase 3000 give a frame
    // timestamp of 90000; the sum is taken as signed before the cast.
    taken.timestamp = static_cast<uint64_t>(int64_t(record->extendedTimestamp) + record->timelineOffset -
                                            record->timestampBase);
}

// The held packets move to the taker in arrival order; the table is empty afterwards.
void CStreamSession::takeHeldLocked(CStreamRecord* record, TakenFrame& taken)
{
    taken.count = record->heldCount;
    for (int i = 0; i < record->heldCount; ++i) {
        taken.packets[i] = record->held[i];
        record->held[i] = nullptr;
    }
    record->heldCount = 0;
    // An empty table takes no header, so the record's timestamp state is left untouched.
    if (taken.count > 0)
        takeHeaderLocked(record, taken.packets[0], taken);
}

// buildFrame and buildFrameFromHeld pass at least one packet, so packets[0] below is always set.
int CStreamSession::fillFrame(CRtpFrame* frame, TakenFrame& taken)
{
    struct PacketsGo {   // the packets are deleted on every way out
        TakenFrame& t;
        ~PacketsGo()
        {
            for (int i = 0; i < t.count; ++i)
                delete t.packets[i];
            t.count = 0;
        }
    } packetsGo{taken};

    uint64_t total = 0;
    for (int i = 0; i < taken.count; ++i)
        total += taken.packets[i]->GetPayloadLength();
    // frame->size is 32-bit, so a larger sum could not be stated; the frame is refused instead.
    if (total > UINT32_MAX) {
        qCDebug(lcNet) << "frame of" << total << "bytes dropped: too large";
        return STREAM_ERR_OUT_OF_MEMORY;
    }
    const RTPPacket* first = taken.packets[0];
    frame->size = static_cast<uint32_t>(total);
    frame->sequenceNumber = first->GetExtendedSequenceNumber();
    frame->payloadType = first->GetPayloadType();
    frame->userData = userData_;
    frame->discontinuity = taken.discontinuity;
    frame->timestamp = taken.timestamp;
    frame->element = nullptr;
    frame->data = nullptr;
    // The allocation callback is expected to set frame->element; the data callback must then point
    // frame->data at room for frame->size bytes, since that many are copied.
    allocCallback_(frame, frame->size, userData_);
    // On these failures packetsGo still deletes the packets, and an element already set stays on
    // the frame, where dropFrame can hand it back.
    if (!frame->element) {
        qCDebug(lcNet) << "frame" << frame->sequenceNumber << "dropped: no element for" << frame->size << "bytes";
        return STREAM_ERR_OUT_OF_MEMORY;
    }
    dataCallback_(frame->element, &frame->data, userData_);
    if (!frame->data) {
        qCDebug(lcNet) << "frame" << frame->sequenceNumber << "dropped: element without memory";
        return STREAM_ERR_OUT_OF_MEMORY;
    }
    uint8_t* out = frame->data;
    // Payloads are laid end to end in packet order; an empty payload is skipped, so its pointer is
    // never read.
    for (int i = 0; i < taken.count; ++i) {
        size_t n = taken.packets[i]->GetPayloadLength();
        if (n)
            std::memcpy(out, taken.packets[i]->GetPayload(), n);
        out += n;
    }
    return 0;
}

int CStreamSession::buildFrame(CRtpFrame* frame, RTPPacket* packet, CStreamRecord* record)
{
    // The packet is deleted even on bad arguments, because ownership passes in with the call.
    if (!frame || !packet || !record) {
        delete packet;
        return STREAM_ERR_BAD_ARGUMENT;
    }
    TakenFrame taken;
    taken.count = 1;
    taken.packets[0] = packet;
    {
        MutexLock lock(mutex_);
        takeHeaderLocked(record, packet, taken);
    }
    return fillFrame(frame, taken);
}

int CStreamSession::buildFrameFromHeld(CRtpFrame* frame, CStreamRecord* record)
{
    if (!record)
        return STREAM_ERR_BAD_ARGUMENT;
    TakenFrame taken;
    {
        MutexLock lock(mutex_);
        // A null frame or an empty table still clears the record's held packets.
        if (!frame || record->heldCount == 0) {
            freeHeldLocked(record);
            return STREAM_ERR_BAD_ARGUMENT;
        }
        takeHeldLocked(record, taken);
    }
    return fillFrame(frame, taken);
}

// The element goes back only when both it and the callback exist; the frame itself is deleted here
// in every case.
void CStreamSession::dropFrame(CRtpFrame* frame)
{
    if (frame->element && releaseCallback_)
        releaseCallback_(frame->element, userData_);
    delete frame;
}
