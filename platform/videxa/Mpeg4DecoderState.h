#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/pipexa/CInStrmPin.h"
#include "platform/pipexa/COutStrmPin.h"

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// How a picture's samples become RGB: the matrix and range its stream signals, BT.601 limited
// range when it says nothing (Mpeg4DecoderControl::ColourMatrix).
struct PictureColour {
    int matrix = 0;
    bool fullRange = false;
    bool operator==(const PictureColour&) const = default;
};

// The colour converter of one decoder: libswscale's usual (fast) path. Shared by the decoder and
// the pictures it handed out, which convert when their owner writes them, so a picture may be
// written after its decoder went. mutex guards sws, key and written; any thread, one conversion
// at a time.
struct PictureConverter {
    ~PictureConverter();
    // Writes frame in format (an AVPixelFormat) to the planes by the colour; false when
    // libswscale cannot.
    bool convert(const AVFrame* frame, int format, PictureColour colour, uint8_t* const planes[4],
                 const int lines[4]);

    // What sws converts; a context no longer wanted goes back to a process-wide pool for the
    // next converter of the same size, formats and colour.
    struct Key {
        int w = 0, h = 0, src = -1, dst = -1;
        PictureColour colour;
        bool operator==(const Key&) const = default;
    };

    std::mutex mutex;
    SwsContext* sws = nullptr;
    Key key;
    PictureColour written;   // the colour of the picture written last, in any layout
};

// Inner state of one video decoder.
struct Mpeg4DecoderState {
    ~Mpeg4DecoderState();

    int step();
    void restart(int64_t time);
    bool open();
    void deliver(AVFrame* frame);
    // The picture to hand out: the post-filtered one in a buffer of its own, or the decoded
    // frame itself; null when out of memory. The caller frees it.
    AVFrame* postFilter(AVFrame* frame);
    // Whether an access unit is dropped: it carries a layer header whose pictures exceed the
    // pixel limit, or follows one with no acceptable header since.
    bool underRefusedLayer(const uint8_t* data, int size);

    CInStrmPin* in = nullptr;
    COutStrmPin* out[2] = {nullptr, nullptr};
    int code = 0;
    int postFilterMode = 0;
    int width = 0, height = 0;
    bool h263 = false;
    std::vector<uint8_t> config;
    unsigned aspectNum = 1, aspectDen = 1;
    bool aspectFromStream = false;
    // The container's colour description (an AVColorSpace, an AVColorRange), taken by pictures
    // whose stream says nothing.
    int containerMatrix = 2;   // AVCOL_SPC_UNSPECIFIED
    int containerRange = 0;    // AVCOL_RANGE_UNSPECIFIED
    int shape = 0;
    int64_t startTime = 0;
    int status = 0;          // 0 running, 1 ended, 2 failed
    bool draining = false;
    bool waitForSync = true;  // pictures before the first sync picture cannot be shown
    bool layerRefused = false;  // the last layer header seen was beyond the pixel limit

    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    std::shared_ptr<PictureConverter> converter = std::make_shared<PictureConverter>();
    // Post-filtered pictures come from here and go back when their last holder lets go.
    AVBufferPool* filteredPool = nullptr;
    int filteredPoolSize = 0;
    void* pp = nullptr;          // pp_context
    void* ppMode = nullptr;      // pp_mode
    int ppModeFor = -1;
    int ppW = 0, ppH = 0;
    std::vector<int8_t> qp;
};
