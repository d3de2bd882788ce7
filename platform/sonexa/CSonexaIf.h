#pragma once

#include <cstdint>
#include <memory>

#include "platform/pipexa/CBufferElem.h"
#include "platform/pipexa/CInStrmPin.h"
#include "platform/pipexa/COutStrmPin.h"

struct SonexaState;

// AAC and AMR audio decoder working between stream pins. Output: 16-bit signed interleaved
// PCM, at most two channels, one element per decoded frame carrying its input's timestamp.
// Threads: no lock of its own; one thread at a time calls it (set-up, decode, restart, close).
// The pins carry their own locks, so a producer may fill the input pin and a consumer empty
// the output pin from other threads meanwhile. Its creator frees it with destroyInstance.
class CSonexaIf {
public:
    enum Decoder { kAac = 4, kAmr = 6 };
    enum StreamType { kAacGeneric = 0, kAacLatm = 5, kAmrNb = 23, kAmrWb = 24 };

    // 4 AAC, 6 AMR (narrow and wide band); null for any other id.
    static CSonexaIf* createInstance(int id);
    static void destroyInstance(CSonexaIf** decoder);

    // Non-zero when opened.
    int open();
    void close();
    // Drops every bit of decoding state (codec, resampler, end of stream) and opens again with
    // the same set-up: the next input decodes as the first after open. Waiting pin elements stay:
    // the caller resets its pins. Non-zero when opened again.
    int restart();
    // Decodes every waiting input element; 0 on failure. At the end of input the decoder is
    // drained and the output pin marked at its end.
    int decode();
    void connectInput(CInStrmPin* pin, int reserved);
    void connectOutput(COutStrmPin* pin, int reserved);
    // The AMR track's channel count and sample rate.
    void setAmrParamA(uint16_t value);
    void getChannels(int* channels);
    void setAmrParamB(uint32_t value);
    void getSampleRate(int* rate);
    // AAC: an AudioSpecificConfig (stream type 0) or a StreamMuxConfig (stream type 5).
    // The element passes to the decoder.
    void setConfig(CBufferElem* elem);
    void setStreamType(int type);

    CSonexaIf(const CSonexaIf&) = delete;
    CSonexaIf& operator=(const CSonexaIf&) = delete;

private:
    explicit CSonexaIf(int id);
    ~CSonexaIf();
    std::unique_ptr<SonexaState> s_;
};
