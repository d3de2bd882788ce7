#include "player/media/DecodingSource.h"

#include "platform/pipexa/CInStrmPin.h"
#include "platform/pipexa/COutStrmPin.h"
#include "platform/sonexa/CSonexaIf.h"
#include "platform/videxa/Mpeg4CodecIf.h"

DecodingSource::~DecodingSource() = default;

Mpeg4DecoderControl* DecodingSource::control() { return videoDecoder_ ? videoDecoder_->getControl(2, 0) : nullptr; }

void DecodingSource::destroyAudioDecoder() {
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

bool DecodingSource::hasAlpha() {
    Mpeg4DecoderControl* c = control();
    int alpha = 0;
    return c && c->getAlpha(&alpha) != 0 && alpha != 0;
}
