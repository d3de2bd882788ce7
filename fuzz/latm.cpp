// LATM StreamMuxConfig (an SDP config= of MP4A-LATM) and the AudioSpecificConfig it carries.
#include <cstdint>
#include <vector>

#include "platform/sonexa/LatmConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> asc = audioSpecificConfigFromStreamMuxConfig(data, size);
    // The AudioSpecificConfig is cut out of the StreamMuxConfig: never longer than it.
    if (asc.size() > size)
        __builtin_trap();
    if (sampleRateOfAudioSpecificConfig(data, size) < 0)
        __builtin_trap();
    if (!asc.empty() && sampleRateOfAudioSpecificConfig(asc.data(), asc.size()) < 0)
        __builtin_trap();
    return 0;
}
