/*
 * Validates one RTP datagram against its own header fields and copies it into a new packet, with
 * the header parsed and the payload located by offset and length.
 */
#include "platform/rtp/RTPPacket.h"

#include "platform/rtp/RTPErrors.h"

#include <cstring>
#include <new>

namespace {
uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
} // namespace

RTPPacket* RTPPacket::Parse(const uint8_t* data, size_t length, int* err)
{
    int dummy = 0;
    if (!err)
        err = &dummy;
    *err = ERR_RTP_INVALIDPACKET;
    if (!data || length < 12)
        return nullptr;
    if ((data[0] >> 6) != 2) {
        *err = ERR_RTP_INVALIDVERSION;
        return nullptr;
    }
    bool padding = data[0] & 0x20;
    bool extension = data[0] & 0x10;
    int cc = data[0] & 0x0F;
    size_t header = 12 + 4 * size_t(cc);
    if (header > length)
        return nullptr;
    if (extension) {
        if (header + 4 > length)
            return nullptr;
        size_t words = (size_t(data[header + 2]) << 8) | data[header + 3];
        // The extension length is in words after its 4-byte header: with cc 2 and one word, the
        // payload starts at 12+8+4+4 = 28.
        header += 4 + 4 * words;
        if (header > length)
            return nullptr;
    }
    size_t pad = 0;
    if (padding) {
        pad = data[length - 1];
        // The padding count includes its own byte and may cover the whole payload, giving a
        // payload length of 0.
        if (pad == 0 || pad > length - header)
            return nullptr;
    }
    auto* p = new (std::nothrow) RTPPacket;
    if (!p) {
        *err = ERR_RTP_OUTOFMEM;
        return nullptr;
    }
    p->data_.reset(new (std::nothrow) uint8_t[length]);
    if (!p->data_) {
        delete p;
        *err = ERR_RTP_OUTOFMEM;
        return nullptr;
    }
    std::memcpy(p->data_.get(), data, length);
    p->length_ = length;
    p->payloadOffset_ = header;
    p->payloadLength_ = length - header - pad;
    p->padding_ = padding;
    p->extension_ = extension;
    p->csrcCount_ = static_cast<uint8_t>(cc);
    p->marker_ = data[1] & 0x80;
    p->payloadType_ = data[1] & 0x7F;
    p->sequence_ = static_cast<uint16_t>((data[2] << 8) | data[3]);
    // The extended number starts as the 16-bit sequence; SetExtendedSequenceNumber replaces it.
    p->extendedSequence_ = p->sequence_;
    p->timestamp_ = be32(data + 4);
    p->ssrc_ = be32(data + 8);
    *err = 0;
    return p;
}
