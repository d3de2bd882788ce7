#pragma once

#include <cstdint>
#include <memory>

#include "player/colour/YuvCoefficients.h"
#include "player/media/CMediaSource.h"

class Mpeg4CodecIf;
class Mpeg4DecoderControl;
class CSonexaIf;
class CInStrmPin;
class COutStrmPin;
class CBufferElem;
class QLoggingCategory;

// What the sources that decode compressed media (MP4 files, network streams) share: the video
// and audio decoders, the pins that feed and drain them, and the decoder configurations. Which
// thread touches what, and the order things are freed in, is the deriving source's to say (see
// its header); its destructor frees these before this part goes.
class DecodingSource : public CMediaSource {
public:
    ~DecodingSource() override;

    void setPostFilter(int mode) override;
    bool hasAlpha() override;
    // The colour rule of the picture getVideoFrame wrote last: the matrix and range its stream
    // signals (BT.601 limited range when it says nothing). Same thread as getVideoFrame.
    YuvColour pictureColour();

protected:
    // Objects the libraries make and free through their own createInstance/destroyInstance.
    template <typename T>
    struct Destroy {
        void operator()(T* p) const { T::destroyInstance(&p); }
    };
    template <typename T>
    using Owned = std::unique_ptr<T, Destroy<T>>;

    static constexpr int kPinCapacity = 1024;   // elements a decoder's pin holds

    Mpeg4DecoderControl* control();
    // The video decoder's code for an output format, which the source then takes as its own;
    // 0 when there is none: the source keeps its format and log gets a debug line headed by who.
    int takeOutputFormat(int format, const QLoggingCategory& (*log)(), const char* who);
    // The video decoder at the output code and post-filter, its output pin and, when pictures go
    // to a YUV file, the YUV pin, connected to the input pin. The input pin is made only where
    // there is none: a receive thread may be putting into it. False when a part cannot be had.
    bool makeVideoDecoder(int outputCode, int postFilter);
    // Gives the decoder a copy of its configuration (none when length is 0) and starts it.
    bool startVideoDecoder(const uint8_t* config, size_t length);
    // Frees the video decoder with its output and YUV pins; the input pin stays.
    void destroyVideoDecoder();
    // Before a new output format: frees the decoder as above and gives the post-filter mode it
    // had, for the decoder that replaces it.
    int stopVideoDecoder();
    // Gives the current picture back to the decoder and takes the next one from its output pin
    // (null when there is none); the picture's copy in the YUV pin is written to the YUV file or
    // dropped.
    enum class YuvCopy { Write, Drop };
    void takeDecodedPicture(YuvCopy copy);
    // The display size that the picture's size and its aspect give.
    void displayAsPicture();
    void destroyAudioDecoder();

    Owned<Mpeg4CodecIf> videoDecoder_;
    Owned<CSonexaIf> audioDecoder_;
    Owned<CInStrmPin> videoIn_;
    Owned<CInStrmPin> audioIn_;
    Owned<COutStrmPin> videoOut_;
    Owned<COutStrmPin> audioOut_;
    Owned<COutStrmPin> yuvPin_;
    std::unique_ptr<uint8_t[]> videoConfig_;
    int videoConfigLength_ = 0;
    std::unique_ptr<uint8_t[]> audioConfig_;
    int audioConfigLength_ = 0;
    CBufferElem* currentPicture_ = nullptr;
};
