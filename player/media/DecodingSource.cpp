/*
 * Builds, starts and tears down the MPEG-4 video decoder and its pins for the deriving sources,
 * and hands decoded pictures on from the output pin. makeVideoDecoder wires the input, output and
 * optional YUV pins to the decoder control, and startVideoDecoder then gives it the configuration
 * and calls init. control() reaches the decoder through getControl(2, 0) and is null once the
 * decoder is freed, so each query method falls back to a default value then. The current picture
 * is given back to the output pin before the next one is taken.
 */
#include "player/media/DecodingSource.h"

#include "platform/log/Log.h"
#include "platform/pipexa/CBufferElem.h"
#include "platform/pipexa/CInStrmPin.h"
#include "platform/pipexa/COutStrmPin.h"
#include "platform/sonexa/CSonexaIf.h"
#include "platform/videxa/Mpeg4CodecIf.h"
#include "platform/videxa/Mpeg4DecoderControl.h"

#include <climits>
#include <cstring>

DecodingSource::~DecodingSource() = default;

Mpeg4DecoderControl* DecodingSource::control() { return videoDecoder_ ? videoDecoder_->getControl(2, 0) : nullptr; }

int DecodingSource::takeOutputFormat(int format, const QLoggingCategory& (*log)(), const char* who) {
    const int code = decoderFormatCode(format);
    if (code == 0) {
        qCDebug(log) << who << "output format" << format << "has no decoder format";
        return 0;
    }
    outputFormat = format;
    return code;
}

bool DecodingSource::makeVideoDecoder(int outputCode, int postFilter) {
    videoDecoder_.reset(Mpeg4CodecIf::createInstance(0));
    if (!videoIn_)
        videoIn_.reset(CInStrmPin::createInstance(kPinCapacity));
    videoOut_.reset(COutStrmPin::createInstance(kPinCapacity));
    // control() is checked too, because a decoder without its control object cannot be configured.
    if (!videoDecoder_ || !videoIn_ || !videoOut_ || !control())
        return false;
    control()->setPostFilter(static_cast<PostfilterMode>(postFilter));
    // A zero return means the decoder refuses the code; the parts made so far stay owned and are
    // freed by destroyVideoDecoder or the destructor.
    if (control()->setOutputCode(outputCode, 0) == 0)
        return false;
    control()->connectInput(videoIn_.get(), 0);
    control()->connectOutput(videoOut_.get(), 0);
    if (yuvFile) {
        yuvPin_.reset(COutStrmPin::createInstance(kPinCapacity));
        // A YUV pin that cannot be made is not a failure: the decoder then has no second output,
        // and no pictures reach the YUV file.
        if (yuvPin_)
            control()->connectOutput(yuvPin_.get(), 1);
    }
    return true;
}

bool DecodingSource::startVideoDecoder(const uint8_t* config, size_t length) {
    if (!control())
        return false;
    if (config && length > 0) {
        CBufferElem* elem = nullptr;
        // The buffer element's size is an int, so a configuration longer than INT_MAX is refused
        // before anything is allocated.
        if (length > static_cast<size_t>(INT_MAX) || CIOStrmPin::allocateBufferElem(&elem, static_cast<int>(length)) != 0)
            return false;
        std::memcpy(elem->data(), config, length);
        control()->setConfig(elem, 0);
    }
    // A nonzero return from init counts as started.
    return control()->init() != 0;
}

void DecodingSource::destroyVideoDecoder() {
    videoDecoder_.reset();
    videoOut_.reset();
    yuvPin_.reset();
}

int DecodingSource::stopVideoDecoder() {
    // PF_NONE is what a caller gets back when there is no decoder to ask.
    PostfilterMode mode = PF_NONE;
    if (Mpeg4DecoderControl* c = control())
        c->getPostFilter(&mode);
    destroyVideoDecoder();
    return mode;
}

void DecodingSource::takeDecodedPicture(YuvCopy copy) {
    videoOut_->giveBack(currentPicture_);
    // Cleared before take, so the element just given back is not referenced again.
    currentPicture_ = nullptr;
    videoOut_->take(&currentPicture_);
    if (yuvPin_) {
        CBufferElem* yuv = nullptr;
        yuvPin_->take(&yuv);
        if (yuv && copy == YuvCopy::Write)
            writeYUV(yuv->data(), yuv->size());
        // The YUV copy is freed whether it was written or dropped.
        CIOStrmPin::freeBufferElem(&yuv);
    }
}

void DecodingSource::displayAsPicture() {
    // Only the width scales, and it is truncated: 720 wide with an aspect of 1.333 gives 959.
    displayWidth = static_cast<int>(pictureWidth * aspect);
    displayHeight = pictureHeight;
}

void DecodingSource::destroyAudioDecoder() {
    // The decoder is closed before its instance is destroyed, and the pins go after the decoder.
    if (audioDecoder_)
        audioDecoder_->close();
    audioDecoder_.reset();
    audioIn_.reset();
    audioOut_.reset();
}

void DecodingSource::setPostFilter(int mode) {
    if (Mpeg4DecoderControl* c = control())
        c->setPostFilter(static_cast<PostfilterMode>(mode));
}

YuvColour DecodingSource::pictureColour() {
    int matrix = Mpeg4DecoderControl::CM_BT601, fullRange = 0;
    if (Mpeg4DecoderControl* c = control())
        c->getPictureColour(&matrix, &fullRange);
    // Every matrix code other than BT.709 is treated as BT.601.
    return {matrix == Mpeg4DecoderControl::CM_BT709 ? YuvMatrix::Bt709 : YuvMatrix::Bt601, fullRange != 0};
}

bool DecodingSource::hasAlpha() {
    Mpeg4DecoderControl* c = control();
    int alpha = 0;
    // False without a decoder, when getAlpha fails, or when it reports no alpha.
    return c && c->getAlpha(&alpha) != 0 && alpha != 0;
}
