// One RTP datagram as the receive loop gets it from its data socket.
#include <cstdint>
#include <memory>

#include "platform/rtp/RTPPacket.h"

uint32_t g_sink;   // keeps the reads from being optimised away

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int err = 0;
    std::unique_ptr<RTPPacket> p(RTPPacket::Parse(data, size, &err));
    if (!p)
        return 0;
    // Header, CSRCs, extension, payload and padding must lie inside the datagram.
    if (p->GetPacketLength() != size || p->GetPayloadLength() > size || p->GetCSRCCount() > 15)
        __builtin_trap();
    uint32_t sum = 0;
    const uint8_t* payload = p->GetPayload();
    for (size_t i = 0; i < p->GetPayloadLength(); ++i)
        sum += payload[i];
    g_sink += sum + p->GetPayloadType() + p->GetSequenceNumber() + p->GetTimeStamp() + p->GetSSRC();
    return 0;
}
