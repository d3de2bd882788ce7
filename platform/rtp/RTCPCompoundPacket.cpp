/*
 * Walks a compound RTCP datagram packet by packet, checking each header and length, collecting
 * sender reports and BYE sources, and keeping them only when the whole datagram parses.
 */
#include "platform/rtp/RTCPCompoundPacket.h"

#include "platform/rtp/RTPErrors.h"

namespace {
uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
} // namespace

int RTCPCompoundPacket::Parse(const uint8_t* data, size_t length)
{
    senderReports.clear();
    byeSources.clear();
    // Results gather in locals and move into the members only at the end, so a failure leaves both
    // lists empty.
    std::vector<SenderReport> srs;
    std::vector<uint32_t> byes;
    if (!data || length < 4)
        return ERR_RTP_INVALIDRTCPPACKET;
    size_t pos = 0;
    while (pos < length) {
        if (length - pos < 4)
            return ERR_RTP_INVALIDRTCPPACKET;
        const uint8_t* h = data + pos;
        if ((h[0] >> 6) != 2)
            return ERR_RTP_INVALIDRTCPPACKET;
        bool padding = h[0] & 0x20;
        int count = h[0] & 0x1F;
        uint8_t type = h[1];
        // The length field counts 32-bit words minus one: e.g. 0x000C gives 4*12+4 = 52 bytes.
        size_t size = 4 * ((size_t(h[2]) << 8) | h[3]) + 4;
        if (size > length - pos)
            return ERR_RTP_INVALIDRTCPPACKET;
        size_t body = size - 4;
        if (padding) {
            // The last byte of this packet counts its padding, which must be from 1 up to the
            // whole body.
            size_t pad = h[size - 1];
            if (pad == 0 || pad > body)
                return ERR_RTP_INVALIDRTCPPACKET;
            body -= pad;
        }
        const uint8_t* b = h + 4;
        if (type == 200) {   // sender report: SSRC, sender info, report blocks
            // 24 bytes of SSRC and sender info, then 24 per report block; only the first 24 are
            // kept.
            if (body < 24 + 24 * size_t(count))
                return ERR_RTP_INVALIDRTCPPACKET;
            srs.push_back({be32(b), be32(b + 4), be32(b + 8), be32(b + 12), be32(b + 16), be32(b + 20)});
        } else if (type == 201) {
            if (body < 4 + 24 * size_t(count))
                return ERR_RTP_INVALIDRTCPPACKET;
        } else if (type == 203) {
            if (body < 4 * size_t(count))
                return ERR_RTP_INVALIDRTCPPACKET;
            for (int i = 0; i < count; ++i)
                byes.push_back(be32(b + 4 * i));
        }
        pos += size;
    }
    senderReports = std::move(srs);
    byeSources = std::move(byes);
    return 0;
}
