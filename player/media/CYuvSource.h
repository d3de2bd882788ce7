#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "player/media/CMediaSource.h"

class CColorConverter;

// The source for raw, headerless YUV files: equally sized frames of the size and rate the user
// states, either planar 4:2:0 (layout 1) or packed 4:2:2 Y0 U Y1 V (layout 5). No audio.
// Threads: none of its own and no lock; the engine calls it under the controller's lock only and
// the engine that opened it deletes it.
class CYuvSource : public CMediaSource {
public:
    // layout uses the output-format codes: OF_IYUV (1) or OF_YUY2 (5).
    CYuvSource(const char* name, int width, int height, int frameRate, int layout, int outputFormat);
    ~CYuvSource() override;

    bool getVideoFrame(int mode, int pitch, const uint8_t* background, int backgroundWidth,
                       int backgroundHeight, uint8_t* dst, int* positionMs) override;
    bool getAudioFrame(int mode, CAudioBuffer** blocks, int* positionMs) override;

private:
    bool open(const char* fileName, int width, int height, int frameRate, int layout);
    // Reads frame index from its place in the file; false (and no frame in the buffer) on a
    // short read.
    bool readFrame(int index);
    bool convert(int pitch, uint8_t* dst) const;

    struct CloseFile {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::FILE, CloseFile> file_;
    int64_t frameSize_ = 0;
    int frameRate_ = 0;
    int layout_ = 0;
    int frameIndex_ = 0;
    std::unique_ptr<uint8_t, Free> frameBuffer_;   // malloc'ed, one frame
    bool frameValid_ = false;   // the buffer holds frame frameIndex_ whole
    std::unique_ptr<CColorConverter> converter_;
};
