// The RTP payload unpacking of the network source: AU headers of mpeg4-generic (with the fmtp
// line that lays them out), MP4A-LATM subframes, and MP4V-ES frames split at their VOPs.
// First byte: which one; for AU headers the fmtp text runs to the first newline.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "player/net/RtpUnpack.h"

namespace {

// Every unit lies inside the payload.
void checkUnits(const std::vector<rtpunpack::Unit>& units, size_t size)
{
    for (const rtpunpack::Unit& u : units)
        if (u.offset > size || u.size > size - u.offset)
            __builtin_trap();
}

// Each unit is read whole, as the decoders would.
unsigned touch(const uint8_t* data, const std::vector<rtpunpack::Unit>& units)
{
    unsigned sum = 0;
    for (const rtpunpack::Unit& u : units)
        if (u.size)
            sum += data[u.offset] + data[u.offset + u.size - 1];
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    std::vector<rtpunpack::Unit> units;
    volatile unsigned sum = 0;
    if (mode == 0) {
        const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
        const size_t textLength = nl ? size_t(nl - data) : size;
        const std::string fmtp(reinterpret_cast<const char*>(data), textLength);
        const rtpunpack::AuHeaderLayout layout = rtpunpack::parseAuHeaderLayout(fmtp.c_str());
        const size_t start = nl ? textLength + 1 : size;
        // The payload in a buffer of its own size, so a read past it is caught.
        const std::vector<uint8_t> payload(data + start, data + size);
        if (rtpunpack::splitGeneric(payload.data(), payload.size(), layout, units)) {
            checkUnits(units, payload.size());
            sum = touch(payload.data(), units);
        } else if (!units.empty()) {
            __builtin_trap();
        }
    } else if (mode == 1) {
        if (rtpunpack::splitLatm(data, size, units)) {
            checkUnits(units, size);
            sum = touch(data, units);
        } else if (!units.empty()) {
            __builtin_trap();
        }
    } else {
        int resolution = rtpunpack::volTimeResolution(data, size);
        if (resolution < 0)
            __builtin_trap();
        int firstIntra = -2;
        rtpunpack::splitVops(data, size, resolution, units, &firstIntra);
        checkUnits(units, size);
        if (firstIntra < -1 || firstIntra >= int(units.size()))
            __builtin_trap();
        sum = touch(data, units);
        // Every VOP header the splitter found, read on its own as the source does.
        for (size_t i = 0; i + 4 <= size; ++i) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) {
                rtpunpack::VopHeader header;
                if (rtpunpack::parseVopHeader(data + i + 4, size - i - 4, resolution, header) &&
                    (header.codingType < 0 || header.codingType > 3 || header.moduloTimeBase < 0 ||
                     header.timeIncrement < 0))
                    __builtin_trap();
            }
        }
    }
    (void)sum;
    return 0;
}
