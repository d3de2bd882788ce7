#pragma once

#include <cstdint>
#include <vector>

#include "platform/pipexa/CInStrmPin.h"
#include "platform/pipexa/COutStrmPin.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Inner state of one video decoder.
struct Mpeg4DecoderState {
    ~Mpeg4DecoderState();

    int step();
    void restart(int64_t time);
    bool open();
    void deliver(AVFrame* frame);
    bool convert(AVFrame* frame, unsigned char* dst);
    const AVFrame* postFilter(AVFrame* frame);

    CInStrmPin* in = nullptr;
    COutStrmPin* out[2] = {nullptr, nullptr};
    int code = 0;
    int postFilterMode = 0;
    int width = 0, height = 0;
    bool h263 = false;
    std::vector<uint8_t> config;
    unsigned aspectNum = 1, aspectDen = 1;
    bool aspectFromStream = false;
    int shape = 0;
    int64_t startTime = 0;
    int status = 0;          // 0 running, 1 ended, 2 failed
    bool draining = false;
    bool waitForSync = true;  // pictures before the first sync picture cannot be shown

    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* filtered = nullptr;
    SwsContext* sws = nullptr;   // converts swsSrc to swsDst at swsW x swsH; back to a shared pool at the end
    int swsW = 0, swsH = 0, swsSrc = -1, swsDst = -1;
    void* pp = nullptr;          // pp_context
    void* ppMode = nullptr;      // pp_mode
    int ppModeFor = -1;
    int ppW = 0, ppH = 0;
    std::vector<int8_t> qp;
};
