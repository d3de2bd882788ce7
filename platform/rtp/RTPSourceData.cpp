#include "platform/rtp/RTPSourceData.h"

#include "platform/rtp/RTPPacket.h"

RTPSourceData::RTPSourceData(uint32_t ssrc) : ssrc_(ssrc) {}

RTPSourceData::~RTPSourceData()
{
    for (RTPPacket* p : packets_)
        delete p;
}

uint32_t RTPSourceData::ExtendSequenceNumber(uint16_t seq)
{
    ++received_;
    if (!seqInit_) {
        seqInit_ = true;
        maxSeq_ = seq;
        baseSeq_ = seq;
        return seq;
    }
    uint16_t delta = static_cast<uint16_t>(seq - maxSeq_);
    if (delta < 0x8000) {   // ahead of the highest number (or equal): a smaller number has wrapped
        if (seq < maxSeq_)
            cycles_ += 65536;
        maxSeq_ = seq;
        return cycles_ + seq;
    }
    // Behind the highest number: a late packet, from the previous cycle when its number is larger.
    if (seq > maxSeq_ && cycles_ >= 65536)
        return cycles_ - 65536 + seq;
    return cycles_ + seq;
}
