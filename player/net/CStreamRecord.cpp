/*
 * Unwraps a 32-bit RTP timestamp into a 64-bit count, using the high half of the previous value.
 */
#include "player/net/CStreamRecord.h"

uint64_t CStreamRecord::extendTimestamp(uint64_t previous, uint32_t timestamp)
{
    uint64_t high = previous >> 32;
    if ((previous & 0x80000000u) && !(timestamp & 0x80000000u))
        ++high;
    return (high << 32) | timestamp;
}
