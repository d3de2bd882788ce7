// One compound RTCP datagram as the receive loop gets it from its control socket.
#include <cstdint>

#include "platform/rtp/RTCPCompoundPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RTCPCompoundPacket p;
    const int rc = p.Parse(data, size);
    if (rc != 0 && (!p.senderReports.empty() || !p.byeSources.empty()))
        __builtin_trap();   // nothing is kept from a refused datagram
    // Every report is at least 28 bytes and every BYE source 4.
    if (p.senderReports.size() * 28 + p.byeSources.size() * 4 > size)
        __builtin_trap();
    return 0;
}
