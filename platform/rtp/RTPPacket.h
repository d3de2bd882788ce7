#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// One received RTP packet: the datagram, checked and split into header fields and payload.
class RTPPacket {
public:
    // Checks version, CSRC list, header extension and padding against the datagram's size;
    // null and *err (an ERR_RTP_ value) when the datagram is not a valid packet.
    static RTPPacket* Parse(const uint8_t* data, size_t length, int* err);

    uint8_t GetPayloadType() const { return payloadType_; }
    bool HasMarker() const { return marker_; }
    bool HasExtension() const { return extension_; }
    bool HasPadding() const { return padding_; }
    int GetCSRCCount() const { return csrcCount_; }
    uint16_t GetSequenceNumber() const { return sequence_; }
    uint32_t GetExtendedSequenceNumber() const { return extendedSequence_; }
    void SetExtendedSequenceNumber(uint32_t s) { extendedSequence_ = s; }
    uint32_t GetTimeStamp() const { return timestamp_; }
    uint32_t GetSSRC() const { return ssrc_; }
    const uint8_t* GetPayload() const { return data_.get() + payloadOffset_; }
    size_t GetPayloadLength() const { return payloadLength_; }
    size_t GetPacketLength() const { return length_; }

private:
    RTPPacket() = default;
    std::unique_ptr<uint8_t[]> data_;
    size_t length_ = 0;
    size_t payloadOffset_ = 0;
    size_t payloadLength_ = 0;
    uint32_t timestamp_ = 0;
    uint32_t ssrc_ = 0;
    uint32_t extendedSequence_ = 0;
    uint16_t sequence_ = 0;
    uint8_t payloadType_ = 0;
    uint8_t csrcCount_ = 0;
    bool marker_ = false;
    bool extension_ = false;
    bool padding_ = false;
};
