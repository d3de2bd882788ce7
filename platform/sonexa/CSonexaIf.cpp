/*
 * Decodes AAC or AMR packets from an input pin with libavcodec and puts 16-bit interleaved PCM
 * elements on an output pin, converting each frame with libswresample. CSonexaIf is a thin shell
 * over SonexaState. SonexaState holds the set-up (id, stream type, configuration, AMR values and
 * pins) and the decoding objects; release frees only the decoding objects, so restart can open
 * again from the same set-up. The pins must be connected and the set-up given before open. After
 * that, decode feeds every waiting element to the codec, receive pulls the frames out, and deliver
 * converts each one. At the end of input, one null packet drains the codec, and its end of stream
 * marks the output pin ended.
 */
#include "platform/sonexa/CSonexaIf.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/codec/DecoderContexts.h"
#include "platform/log/Log.h"
#include "platform/sonexa/LatmConfig.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

struct SonexaState {
    ~SonexaState() { release(); }
    void release() {
        DecoderContextSupply::current().close(&ctx);
        av_packet_free(&pkt);
        av_frame_free(&frame);
        swr_free(&swr);
        opened = false;
        draining = false;
        ended = false;
    }
    bool deliver(AVFrame* f);
    bool receive();

    int id = 0;
    int streamType = 0;   // AAC with an AudioSpecificConfig unless told otherwise
    std::vector<uint8_t> config;
    // Track values that open checks: amrA as a channel count (at most 1) and amrB as a sample rate
    // (0 or the codec's nominal rate).
    uint16_t amrA = 0;
    uint32_t amrB = 0;
    CInStrmPin* in = nullptr;
    COutStrmPin* out = nullptr;

    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* swr = nullptr;
    // The input side the current resampler was built for; deliver compares each frame against
    // these three values to know when to rebuild it.
    AVChannelLayout swrIn{};
    int swrInRate = 0;
    int swrInFormat = -1;
    // Output rate and channel count (at most 2), fixed by open and used for every converted
    // element.
    int rate = 0;
    int channels = 0;
    bool opened = false;
    // draining means the null packet was sent; ended means the codec reported end of stream, after
    // which decode does no more work.
    bool draining = false;
    bool ended = false;
};

// Converts one decoded frame to 16-bit interleaved PCM at the reported rate and channel count.
bool SonexaState::deliver(AVFrame* f) {
    if (f->nb_samples <= 0)
        return true;
    // A resampler is built on the first frame and again whenever the input rate, sample format or
    // layout changes, e.g. a stream switching from 22050 to 44100 Hz part-way. The output side
    // stays at rate and channels.
    if (!swr || swrInRate != f->sample_rate || swrInFormat != f->format ||
        av_channel_layout_compare(&swrIn, &f->ch_layout) != 0) {
        swr_free(&swr);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels);
        if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, rate, &f->ch_layout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            av_channel_layout_uninit(&outLayout);
            swr_free(&swr);
            return false;
        }
        av_channel_layout_uninit(&outLayout);
        av_channel_layout_uninit(&swrIn);
        av_channel_layout_copy(&swrIn, &f->ch_layout);
        swrInRate = f->sample_rate;
        swrInFormat = f->format;
    }
    // An upper bound on the output samples for this input plus anything the resampler holds back,
    // so the element below is big enough for swr_convert.
    const int capacity = swr_get_out_samples(swr, f->nb_samples);
    if (capacity <= 0) {
        qCDebug(lcMedia) << "sonexa: the resampler has no room for" << f->nb_samples << "samples; frame skipped";
        return true;
    }
    CBufferElem* e = nullptr;
    // Two bytes per sample per channel: a capacity of 1024 stereo samples needs 4096 bytes.
    if (CIOStrmPin::allocateBufferElem(&e, capacity * channels * 2) != 0)
        return false;
    uint8_t* dst = e->data();
    const int n = swr_convert(swr, &dst, capacity, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (n <= 0) {
        CIOStrmPin::freeBufferElem(&e);
        // Zero samples means the resampler kept all the input for later; nothing is sent and the
        // frame still counts as delivered.
        return n == 0;
    }
    e->setSize(n * channels * 2);
    // A missing or negative timestamp becomes 0; otherwise the frame's pts is used, which decode
    // set from the input element.
    e->desc().setTimestamp(static_cast<uint64_t>(f->pts != AV_NOPTS_VALUE && f->pts > 0 ? f->pts : 0));
    out->put(e);
    return true;
}

// Pulls every frame the codec has ready. EAGAIN means the codec needs more input, end of stream
// marks the output pin ended, and each frame is converted and unreferenced before the next is
// pulled. Returns false only on a decoding or conversion error.
bool SonexaState::receive() {
    for (;;) {
        const int ret = avcodec_receive_frame(ctx, frame);
        if (ret == AVERROR(EAGAIN))
            return true;
        if (ret == AVERROR_EOF) {
            ended = true;
            out->setEnd(true);
            return true;
        }
        if (ret < 0) {
            qCDebug(lcMedia) << "sonexa: decoding failed, error" << ret;
            return false;
        }
        const bool ok = deliver(frame);
        av_frame_unref(frame);
        if (!ok) {
            qCDebug(lcMedia) << "sonexa: a decoded frame could not be converted to 16-bit PCM";
            return false;
        }
    }
}

CSonexaIf* CSonexaIf::createInstance(int id) {
    if (id != kAac && id != kAmr)
        return nullptr;
    // Also null when allocation fails.
    return new (std::nothrow) CSonexaIf(id);
}

void CSonexaIf::destroyInstance(CSonexaIf** decoder) {
    if (!decoder)
        return;
    delete *decoder;
    *decoder = nullptr;
}

CSonexaIf::CSonexaIf(int id) : s_(std::make_unique<SonexaState>()) { s_->id = id; }
CSonexaIf::~CSonexaIf() { av_channel_layout_uninit(&s_->swrIn); }

int CSonexaIf::open() {
    SonexaState& s = *s_;
    if (s.opened || !s.in || !s.out) {
        qCDebug(lcMedia) << "sonexa: open refused: already open or pins not connected";
        return 0;
    }
    zulog::routeFfmpegLogByDefault();
    auto fail = [&s](const char* what) {
        qCDebug(lcMedia) << "sonexa: open failed:" << what;
        s.release();
        return 0;
    };
    AVCodecID codecId = AV_CODEC_ID_NONE;
    std::vector<uint8_t> extradata;
    // AAC needs its configuration as extradata. A generic stream gives the AudioSpecificConfig as
    // it is, and a LATM stream has it extracted from its StreamMuxConfig. Any other stream type
    // leaves it empty, and open fails.
    if (s.id == kAac) {
        codecId = AV_CODEC_ID_AAC;
        if (s.streamType == kAacGeneric)
            extradata = s.config;
        else if (s.streamType == kAacLatm)
            extradata = audioSpecificConfigFromStreamMuxConfig(s.config.data(), s.config.size());
        if (extradata.empty())
            return fail("no usable AAC configuration");
    } else if (s.streamType == kAmrNb) {
        codecId = AV_CODEC_ID_AMR_NB;
    } else if (s.streamType == kAmrWb) {
        codecId = AV_CODEC_ID_AMR_WB;
    } else {
        return fail("AMR without an AMR stream type");
    }
    DecoderSettings settings;
    settings.codec = codecId;
    settings.extradata = std::move(extradata);
    if (s.id == kAmr) {
        // AMR has a fixed format: one channel at 8000 Hz (narrow band) or 16000 Hz (wide band). An
        // amrB of 0 is accepted; an AMR-NB track declaring 16000, or any track with amrA 2, is
        // refused.
        const int nominal = codecId == AV_CODEC_ID_AMR_NB ? 8000 : 16000;
        // The track's own values must agree with the codec's fixed format.
        if ((s.amrB != 0 && s.amrB != static_cast<uint32_t>(nominal)) || s.amrA > 1)
            return fail("AMR track's channels or rate differ from the codec's");
        settings.sampleRate = nominal;
        settings.channels = 1;
    }
    s.pkt = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.pkt || !s.frame)
        return fail("out of memory");
    s.ctx = DecoderContextSupply::current().open(settings);
    if (!s.ctx)
        return fail("libavcodec refused the configuration");
    // The AAC decoder learns its rate only from the first frame; the configuration states it.
    s.rate = s.id == kAac ? sampleRateOfAudioSpecificConfig(settings.extradata.data(), settings.extradata.size()) : s.ctx->sample_rate;
    // A context without a channel count is refused, since deliver sizes its output from channels.
    if (s.rate <= 0 || s.ctx->ch_layout.nb_channels <= 0)
        return fail("no sample rate or channel count");
    // The resampler mixes larger layouts down: a 5.1 stream yields stereo.
    s.channels = std::min(s.ctx->ch_layout.nb_channels, 2);
    s.opened = true;
    return 1;
}

void CSonexaIf::close() { s_->release(); }

// Only an open decoder restarts. open then reuses the id, stream type, configuration, AMR values
// and pins, which release leaves in place.
int CSonexaIf::restart() {
    if (!s_->opened) {
        qCDebug(lcMedia) << "sonexa: restart of a decoder that is not open";
        return 0;
    }
    s_->release();
    return open();
}

int CSonexaIf::decode() {
    SonexaState& s = *s_;
    if (!s.opened)
        return 0;
    // After end of stream everything has been delivered, so further calls succeed without touching
    // the pins.
    if (s.ended)
        return 1;
    while (CBufferElem* e = s.in->take()) {
        unsigned char* data = nullptr;
        int size = 0;
        CIOStrmPin::getData(e, &data, &size);
        // The packet borrows the element's bytes. They are cleared again before the element is
        // freed, so the packet never points at freed memory.
        s.pkt->data = data;
        s.pkt->size = size;
        s.pkt->pts = static_cast<int64_t>(e->desc().getTimestamp());
        s.pkt->dts = s.pkt->pts;
        // An empty element is not sent, since libavcodec reads a packet without data as the start
        // of draining.
        const int ret = size > 0 ? avcodec_send_packet(s.ctx, s.pkt) : 0;
        s.pkt->data = nullptr;
        s.pkt->size = 0;
        CIOStrmPin::freeBufferElem(&e);
        // EAGAIN (the codec's output is full) is not treated as a failure; receive then empties
        // the codec.
        if (ret < 0 && ret != AVERROR(EAGAIN)) {
            qCDebug(lcMedia) << "sonexa: libavcodec refused a packet of" << size << "bytes, error" << ret;
            return 0;
        }
        if (!s.receive())
            return 0;
    }
    // The draining flag lets the null packet go out only once. receive then delivers the remaining
    // frames and, on end of stream, sets ended.
    if (s.in->isEndOfInput() && !s.draining) {
        s.draining = true;
        avcodec_send_packet(s.ctx, nullptr);
        if (!s.receive())
            return 0;
    }
    return 1;
}

void CSonexaIf::connectInput(CInStrmPin* pin, int) { s_->in = pin; }
void CSonexaIf::connectOutput(COutStrmPin* pin, int) { s_->out = pin; }
void CSonexaIf::setAmrParamA(uint16_t value) { s_->amrA = value; }
void CSonexaIf::setAmrParamB(uint32_t value) { s_->amrB = value; }

// Values set by open; 0 before the first open.
void CSonexaIf::getChannels(int* channels) {
    if (channels)
        *channels = s_->channels;
}

void CSonexaIf::getSampleRate(int* rate) {
    if (rate)
        *rate = s_->rate;
}

// Replaces any earlier configuration; a null element leaves it unchanged. open reads it, so it
// must be set before open or restart.
void CSonexaIf::setConfig(CBufferElem* elem) {
    if (elem)
        s_->config = CIOStrmPin::takeData(&elem);
}

void CSonexaIf::setStreamType(int type) { s_->streamType = type; }
