#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The parts of a compound RTCP datagram that a receiver uses: sender reports and BYEs.
class RTCPCompoundPacket {
public:
    struct SenderReport {
        uint32_t ssrc;
        uint32_t ntpMSW;
        uint32_t ntpLSW;
        uint32_t rtpTimestamp;
        uint32_t packetCount;
        uint32_t octetCount;
    };

    // 0, or ERR_RTP_INVALIDRTCPPACKET when a header, length, count or padding does not
    // fit the datagram (nothing is kept from such a datagram).
    int Parse(const uint8_t* data, size_t length);

    std::vector<SenderReport> senderReports;
    std::vector<uint32_t> byeSources;
};
