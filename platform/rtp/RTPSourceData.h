#pragma once
#include <chrono>
#include <cstdint>
#include <deque>

class RTPPacket;

// What a session knows of one sender (one SSRC): its waiting packets, its sequence
// state and its last sender report.
class RTPSourceData {
public:
    explicit RTPSourceData(uint32_t ssrc);
    ~RTPSourceData();
    RTPSourceData(const RTPSourceData&) = delete;
    RTPSourceData& operator=(const RTPSourceData&) = delete;

    uint32_t GetSSRC() const { return ssrc_; }
    bool HasData() const { return !packets_.empty(); }

    bool SR_HasInfo() const { return srReceived_; }
    uint32_t SR_GetNTPMSW() const { return srNtpMSW_; }
    uint32_t SR_GetNTPLSW() const { return srNtpLSW_; }
    uint32_t SR_GetRTPTimestamp() const { return srRtpTimestamp_; }
    uint32_t SR_GetPacketCount() const { return srPacketCount_; }
    uint32_t SR_GetByteCount() const { return srOctetCount_; }

    bool ReceivedBYE() const { return bye_; }
    uint32_t GetPacketsReceived() const { return received_; }
    uint32_t GetBaseSequenceNumber() const { return baseSeq_; }
    uint32_t GetExtendedHighestSequenceNumber() const { return cycles_ + maxSeq_; }

    // Extended sequence number of a new packet: the 16-bit number plus this source's wrap count.
    uint32_t ExtendSequenceNumber(uint16_t seq);

private:
    friend class RTPSession;
    uint32_t ssrc_;
    std::deque<RTPPacket*> packets_;
    bool seqInit_ = false;
    uint16_t maxSeq_ = 0;
    uint32_t cycles_ = 0;
    uint32_t baseSeq_ = 0;
    uint32_t received_ = 0;
    uint32_t expectedPrior_ = 0;
    uint32_t receivedPrior_ = 0;
    bool srReceived_ = false;
    uint32_t srNtpMSW_ = 0, srNtpLSW_ = 0, srRtpTimestamp_ = 0, srPacketCount_ = 0, srOctetCount_ = 0;
    std::chrono::steady_clock::time_point srArrival_{};
    bool bye_ = false;
};
