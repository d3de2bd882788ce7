#pragma once

#include <cstdint>
#include <memory>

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

protected:
    // Objects the libraries make and free through their own createInstance/destroyInstance.
    template <typename T>
    struct Destroy {
        void operator()(T* p) const { T::destroyInstance(&p); }
    };
    template <typename T>
    using Owned = std::unique_ptr<T, Destroy<T>>;

    Mpeg4DecoderControl* control();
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
