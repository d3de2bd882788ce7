#pragma once

#include "player/media/CMediaSource.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace apptest {

inline std::string media(const std::string& name) { return std::string(ZU_TEST_BINARY_DIR) + "/fixtures/media/" + name; }

// Runs the GUI thread's events until done() holds, as the program's loop would; false when it
// does not within limitMs (a bound for failures only, never a measurement).
inline bool processUntil(const std::function<bool()>& done, int limitMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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
