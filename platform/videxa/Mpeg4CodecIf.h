#pragma once

#include "platform/videxa/Mpeg4DecoderControl.h"

// MPEG-4 Visual and H.263 video decoder working between stream pins.
// Threads: no lock of its own; one thread at a time calls it and its control interface. The pins
// carry their own locks, so a producer may fill the input pin and a consumer empty the output
// pins from other threads meanwhile. Its creator frees it with destroyInstance.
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
