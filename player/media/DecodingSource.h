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
    // The video decoder at the output code and post-filter, its output pin and, when pictures go
    // to a YUV file, the YUV pin, connected to the input pin. The input pin is made only where
    // there is none: a receive thread may be putting into it. False when a part cannot be had.
    bool makeVideoDecoder(int outputCode, int postFilter);
    // Gives the decoder a copy of its configuration (none when length is 0) and starts it.
    bool startVideoDecoder(const uint8_t* config, size_t length);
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
