// MPEG-4 Visual configuration (from an SDP config= or a file's decoder configuration), read for
// the picture size and aspect ratio before any frame is decoded.
#include <cstdint>

#include "platform/videxa/Mpeg4Vol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Mpeg4Vol vol;
    if (vol.parse(data, size)) {
        if (vol.shape < 0 || vol.shape > 3 || vol.width < 0 || vol.height < 0)
            __builtin_trap();
    }
    return 0;
}
