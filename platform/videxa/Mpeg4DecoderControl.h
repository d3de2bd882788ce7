#pragma once

#include <cstdint>
#include <memory>

#include "platform/pipexa/CBufferElem.h"
#include "platform/pipexa/CInStrmPin.h"
#include "platform/pipexa/COutStrmPin.h"

// 0 none, 1 de-blocking, 2 de-ringing, 3 both, 4 automatic (both, at the decoder's choice).
enum PostfilterMode { PF_NONE = 0, PF_DEBLOCK = 1, PF_DERING = 2, PF_BOTH = 3, PF_AUTO = 4 };

struct Mpeg4DecoderState;

// Control interface of the MPEG-4 Visual / H.263 decoder.
class Mpeg4DecoderControl {
public:
    // Output codes: 100 planar I420, 150 packed YUY2, 144 BGR24, 145 BGRA (rows top-down).
    static constexpr int kI420 = 100, kYUY2 = 150, kBGR24 = 144, kBGRA = 145;

    void connectInput(CInStrmPin* pin, int reserved);
    // n 0: the pictures in the output code's layout; n 1: every picture again as I420.
    void connectOutput(COutStrmPin* pin, int n);
    // Non-zero when the decoder is ready after its configuration.
    int init();
    void setPictureSize(int width, int height);
    void getPictureSize(int* width, int* height);
    void setPostFilter(PostfilterMode mode);
    void getPostFilter(PostfilterMode* mode);
    // 0 when the code is refused.
    int setOutputCode(int code, int reserved);
    // The stream carries an alpha plane when both the result and *alpha are non-zero.
    int getAlpha(int* alpha);
    void getAspect(unsigned* num, unsigned* den, unsigned* reserved);
    // Restarts decoding after a seek or the end: waiting input and pictures are dropped and the
    // next input must start at a sync picture.
    void setStartTime(int64_t time);
    // The element holding the configuration (the VOL header bytes) passes to the decoder.
    void setConfig(CBufferElem* elem, int reserved);
    void setH263();

    // The matrix a picture's samples are meant for, as the stream signals it (the video object's
    // video_signal_type); BT.601 when it says nothing, as MPEG-4 Visual and H.263 assume.
    enum ColourMatrix { CM_BT601 = 0, CM_BT709 = 1 };
    // The matrix and range (non-zero: full 0..255) of the picture written last from an output
    // pin (into someone's memory, or into its element's bytes); BT.601 limited range before any.
    // The RGB output codes are converted by them already; the YUV codes need them to be shown.
    void getPictureColour(int* matrix, int* fullRange);
    // What pictures whose stream says nothing of their colour are meant for, as the container
    // says it: a matrix_coefficients code (1 BT.709, 2 not said, others BT.601) and a range (1
    // full, 0 limited, -1 not said). The stream's own description, where there is one, wins.
    void setContainerColour(int matrixCoefficients, int fullRange);

private:
    friend class Mpeg4CodecIf;
    Mpeg4DecoderControl();
    ~Mpeg4DecoderControl();
    std::unique_ptr<Mpeg4DecoderState> s_;
};
