#pragma once

#include "platform/videxa/Mpeg4DecoderControl.h"

// MPEG-4 Visual and H.263 video decoder working between stream pins.
class Mpeg4CodecIf {
public:
    static Mpeg4CodecIf* createInstance(int reserved);
    static void destroyInstance(Mpeg4CodecIf** codec);

    // (2, 0) gives the control interface; anything else null.
    Mpeg4DecoderControl* getControl(int which, int reserved);
    // One decoding step: takes at most one access unit from the input pin and puts every
    // finished picture into the output pins. Returns getStatus().
    int decode(int* flag);
    // 0 while decoding can go on; non-zero at the end of input or after a failure.
    int getStatus();

    Mpeg4CodecIf(const Mpeg4CodecIf&) = delete;
    Mpeg4CodecIf& operator=(const Mpeg4CodecIf&) = delete;

private:
    Mpeg4CodecIf() = default;
    ~Mpeg4CodecIf() = default;
    Mpeg4DecoderControl control_;
};
