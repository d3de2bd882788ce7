#pragma once

#include "player/media/CMediaSource.h"

#include <cstring>
#include <string>

namespace apptest {

inline std::string media(const std::string& name) { return std::string(ZU_TEST_BINARY_DIR) + "/fixtures/media/" + name; }

// A source that stands for what the test needs of a medium: a network flag, a duration, a
// plain grey picture. Pictures are always there; there is no sound.
class PlainSource : public CMediaSource {
public:
    PlainSource(int network, int durationMs, int width = 64, int height = 48)
    {
        std::strcpy(name, "plain");
        isNetwork = network;
        hasVideo = 1;
        pictureWidth = displayWidth = width;
        pictureHeight = displayHeight = height;
        duration = durationMs;
        frameCount = 10;
        videoType = 1;
    }
    bool getVideoFrame(int, int pitch, const uint8_t*, int, int, uint8_t* dst, int* positionMs) override
    {
        const double bpp = bytesPerPixel(outputFormat);
        if (dst && pitch > 0)
            for (int y = 0; y < pictureHeight; ++y)
                std::memset(dst + static_cast<size_t>(y) * pitch, 0x80, static_cast<size_t>(pictureWidth * bpp));
        if (positionMs)
            *positionMs = 0;
        return true;
    }
    bool getAudioFrame(int, CAudioBuffer**, int*) override { return false; }
};

} // namespace apptest
