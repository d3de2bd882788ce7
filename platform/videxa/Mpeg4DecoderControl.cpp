#include "platform/videxa/Mpeg4DecoderControl.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/log/Log.h"
#include "platform/videxa/Mpeg4DecoderState.h"
#include "platform/videxa/Mpeg4Vol.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/video_enc_params.h>
#include <libpostproc/postprocess.h>
#include <libswscale/swscale.h>
}

namespace {

// Colour converters outlive the decoder that built one: the next decoder at the same size and
// formats (the next file, a reopened one) takes it instead of building its tables again, which
// at large sizes costs far more than opening the decoder. Any thread may take and give back;
// the mutex guards the list only, a context taken out belongs to its decoder alone.
class ScalerPool {
public:
    struct Key {
        int w = 0, h = 0, src = -1, dst = -1;
        bool operator==(const Key&) const = default;
    };
    SwsContext* take(const Key& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if (it->key == key) {
                SwsContext* ctx = it->ctx;
                idle_.erase(it);
                return ctx;
            }
        }
        return nullptr;
    }
    void give(const Key& key, SwsContext* ctx) {
        if (!ctx)
            return;
        SwsContext* dropped = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            idle_.push_back({key, ctx});
            if (idle_.size() > kKept) {
                dropped = idle_.front().ctx;   // the longest unused
                idle_.erase(idle_.begin());
            }
        }
        sws_freeContext(dropped);
    }

private:
    static constexpr size_t kKept = 8;
    struct Entry {
        Key key;
        SwsContext* ctx;
    };
    std::mutex mutex_;
    std::vector<Entry> idle_;
};

ScalerPool& scalers() {
    // Never destroyed: decoders may be freed by static destructors of their owners at exit.
    static ScalerPool* pool = new ScalerPool;
    return *pool;
}

ScalerPool::Key keyOf(int w, int h, int src, int dst) { return {w, h, src, dst}; }

} // namespace

Mpeg4DecoderState::~Mpeg4DecoderState() {
    avcodec_free_context(&ctx);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    av_frame_free(&filtered);
    scalers().give(keyOf(swsW, swsH, swsSrc, swsDst), sws);
    if (ppMode)
        pp_free_mode(ppMode);
    if (pp)
        pp_free_context(pp);
}

bool Mpeg4DecoderState::open() {
    zulog::routeFfmpegLogByDefault();
    const AVCodec* codec = avcodec_find_decoder(h263 ? AV_CODEC_ID_H263 : AV_CODEC_ID_MPEG4);
    if (!codec) {
        qCDebug(lcMedia) << "videxa: libavcodec has no" << (h263 ? "H.263" : "MPEG-4") << "decoder";
        return false;
    }
    ctx = avcodec_alloc_context3(codec);
    pkt = av_packet_alloc();
    frame = av_frame_alloc();
    filtered = av_frame_alloc();
    if (!ctx || !pkt || !frame || !filtered) {
        qCDebug(lcMedia) << "videxa: out of memory opening the decoder";
        return false;
    }
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_BITEXACT;
    // The post-filter needs each picture's quantisers.
    ctx->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
    if (width > 0 && height > 0) {
        ctx->width = width;
        ctx->height = height;
    }
    if (!config.empty()) {
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata) {
            qCDebug(lcMedia) << "videxa: out of memory for the configuration";
            return false;
        }
        std::memcpy(ctx->extradata, config.data(), config.size());
        ctx->extradata_size = static_cast<int>(config.size());
    }
    if (const int err = avcodec_open2(ctx, codec, nullptr); err != 0) {
        qCDebug(lcMedia) << "videxa: libavcodec refused to open, error" << err;
        return false;
    }
    return true;
}

void Mpeg4DecoderState::restart(int64_t time) {
    startTime = time;
    if (in)
        in->reset();
    for (COutStrmPin* p : out)
        if (p)
            p->reset();
    if (ctx)
        avcodec_flush_buffers(ctx);
    draining = false;
    if (status == 1)
        status = 0;
    waitForSync = true;
}

int Mpeg4DecoderState::step() {
    if (status != 0)
        return status;
    if (!ctx || !in || !out[0]) {
        qCDebug(lcMedia) << "videxa: decode step without an open decoder or connected pins";
        return status = 2;
    }
    int ret = 0;
    CBufferElem* elem = in->take();
    if (elem) {
        unsigned char* data = nullptr;
        int size = 0;
        CIOStrmPin::getData(elem, &data, &size);
        CVidStreamPayloadDesc* desc = nullptr;
        CIOStrmPin::getDesc(elem, &desc);
        // The element carries zeroed padding after its data, as the decoder requires.
        pkt->data = data;
        pkt->size = size;
        pkt->pts = static_cast<int64_t>(desc->getTimestamp());
        pkt->dts = pkt->pts;
        ret = size > 0 ? avcodec_send_packet(ctx, pkt) : 0;
        pkt->data = nullptr;
        pkt->size = 0;
        CIOStrmPin::freeBufferElem(&elem);
        if (ret == AVERROR(ENOMEM)) {
            qCDebug(lcMedia) << "videxa: out of memory decoding";
            return status = 2;
        }
        // A damaged access unit is skipped; decoding goes on with the next one.
        if (ret < 0)
            qCDebug(lcMedia) << "videxa: access unit of" << size << "bytes refused, error" << ret << "; skipped";
    } else if (in->isEndOfInput() && !draining) {
        draining = true;
        avcodec_send_packet(ctx, nullptr);
    } else if (!draining) {
        return status;
    }
    for (;;) {
        ret = avcodec_receive_frame(ctx, frame);
        if (ret == AVERROR(EAGAIN))
            break;
        if (ret == AVERROR_EOF) {
            for (COutStrmPin* p : out)
                if (p)
                    p->setEnd(true);
            return status = 1;
        }
        if (ret < 0) {
            qCDebug(lcMedia) << "videxa: decoding failed, error" << ret;
            return status = 2;
        }
        deliver(frame);
        av_frame_unref(frame);
    }
    return status;
}

// The frame after the post-filter, or the frame itself when no filtering applies.
const AVFrame* Mpeg4DecoderState::postFilter(AVFrame* f) {
    if (postFilterMode == PF_NONE || f->format != AV_PIX_FMT_YUV420P)
        return f;
    const AVFrameSideData* sd = av_frame_get_side_data(f, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
    if (!sd)
        return f;
    const auto* par = reinterpret_cast<const AVVideoEncParams*>(sd->data);
    const int mbW = (f->width + 15) / 16, mbH = (f->height + 15) / 16;
    qp.assign(static_cast<size_t>(mbW) * mbH, static_cast<int8_t>(par->qp));
    for (unsigned i = 0; i < par->nb_blocks; ++i) {
        const AVVideoBlockParams* b = av_video_enc_params_block(const_cast<AVVideoEncParams*>(par), i);
        const int x = b->src_x / 16, y = b->src_y / 16;
        if (x >= 0 && x < mbW && y >= 0 && y < mbH)
            qp[static_cast<size_t>(y) * mbW + x] = static_cast<int8_t>(par->qp + b->delta_qp);
    }
    if (!pp || ppW != f->width || ppH != f->height) {
        if (pp)
            pp_free_context(pp);
        pp = pp_get_context(f->width, f->height, PP_FORMAT_420 | PP_CPU_CAPS_AUTO);
        ppW = f->width;
        ppH = f->height;
    }
    const int mode = postFilterMode == PF_AUTO ? PF_BOTH : postFilterMode;
    if (ppModeFor != mode) {
        if (ppMode)
            pp_free_mode(ppMode);
        const char* name = mode == PF_DEBLOCK ? "hb:a/vb:a" : mode == PF_DERING ? "dr:a" : "hb:a/vb:a/dr:a";
        ppMode = pp_get_mode_by_name_and_quality(name, PP_QUALITY_MAX);
        ppModeFor = mode;
    }
    if (!pp || !ppMode) {
        qCDebug(lcMedia) << "videxa: post-filter unavailable; picture left unfiltered";
        return f;
    }
    if (filtered->width != f->width || filtered->height != f->height || !filtered->data[0]) {
        av_frame_unref(filtered);
        filtered->format = AV_PIX_FMT_YUV420P;
        filtered->width = f->width;
        filtered->height = f->height;
        if (av_frame_get_buffer(filtered, 32) < 0) {
            qCDebug(lcMedia) << "videxa: no memory for the post-filter; picture left unfiltered";
            return f;
        }
        for (int i = 0; i < 3; ++i)
            std::memset(filtered->data[i], 0, static_cast<size_t>(filtered->linesize[i]) * ((f->height + 1) / (i ? 2 : 1)));
    }
    int pictType = f->pict_type == AV_PICTURE_TYPE_I ? 1 : f->pict_type == AV_PICTURE_TYPE_P ? 2 : 3;
    // MPEG-2 style quantisers are twice the scale the filter expects.
    if (par->type == AV_VIDEO_ENC_PARAMS_MPEG2)
        pictType |= PP_PICT_TYPE_QP2;
    pp_postprocess(const_cast<const uint8_t**>(f->data), f->linesize, filtered->data, filtered->linesize,
                   f->width, f->height, qp.data(), mbW, ppMode, pp, pictType);
    return filtered;
}

bool Mpeg4DecoderState::convert(AVFrame* f, unsigned char* dst) {
    const AVFrame* src = postFilter(f);
    const int w = src->width, h = src->height;
    AVPixelFormat fmt = AV_PIX_FMT_NONE;
    switch (code) {
    case Mpeg4DecoderControl::kI420: fmt = AV_PIX_FMT_YUV420P; break;
    case Mpeg4DecoderControl::kYUY2: fmt = AV_PIX_FMT_YUYV422; break;
    case Mpeg4DecoderControl::kBGR24: fmt = AV_PIX_FMT_BGR24; break;
    case Mpeg4DecoderControl::kBGRA: fmt = AV_PIX_FMT_BGRA; break;
    default: return false;
    }
    uint8_t* planes[4];
    int lines[4];
    if (av_image_fill_arrays(planes, lines, dst, fmt, w, h, 1) < 0)
        return false;
    if (fmt == static_cast<AVPixelFormat>(src->format)) {
        av_image_copy(planes, lines, const_cast<const uint8_t**>(src->data), src->linesize, fmt, w, h);
        return true;
    }
    if (!sws || swsW != w || swsH != h || swsSrc != src->format || swsDst != fmt) {
        scalers().give(keyOf(swsW, swsH, swsSrc, swsDst), sws);
        swsW = w;
        swsH = h;
        swsSrc = src->format;
        swsDst = fmt;
        sws = scalers().take(keyOf(w, h, swsSrc, swsDst));
    }
    if (!sws)
        sws = sws_getContext(w, h, static_cast<AVPixelFormat>(src->format), w, h, fmt,
                             SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!sws) {
        qCDebug(lcMedia) << "videxa: no colour converter for" << w << "x" << h;
        return false;
    }
    sws_scale(sws, src->data, src->linesize, 0, h, planes, lines);
    if (fmt == AV_PIX_FMT_BGRA) {
        // No shape is decoded: every pixel is opaque.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                planes[0][static_cast<size_t>(y) * lines[0] + x * 4 + 3] = 255;
    }
    return true;
}

void Mpeg4DecoderState::deliver(AVFrame* f) {
    if (f->width <= 0 || f->height <= 0)
        return;
    width = f->width;
    height = f->height;
    if (!aspectFromStream && f->sample_aspect_ratio.num > 0 && f->sample_aspect_ratio.den > 0) {
        aspectNum = static_cast<unsigned>(f->sample_aspect_ratio.num);
        aspectDen = static_cast<unsigned>(f->sample_aspect_ratio.den);
    }
    const bool key = f->key_frame != 0;
    if (key)
        waitForSync = false;
    const int64_t ts = f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
    const int codes[2] = {code, Mpeg4DecoderControl::kI420};
    for (int i = 0; i < 2; ++i) {
        if (!out[i])
            continue;
        AVPixelFormat fmt = codes[i] == Mpeg4DecoderControl::kI420   ? AV_PIX_FMT_YUV420P
                            : codes[i] == Mpeg4DecoderControl::kYUY2 ? AV_PIX_FMT_YUYV422
                            : codes[i] == Mpeg4DecoderControl::kBGR24 ? AV_PIX_FMT_BGR24
                                                                      : AV_PIX_FMT_BGRA;
        const int size = av_image_get_buffer_size(fmt, width, height, 1);
        CBufferElem* e = nullptr;
        if (size <= 0 || CIOStrmPin::allocateBufferElem(&e, size) != 0) {
            qCDebug(lcMedia) << "videxa: no buffer for a" << width << "x" << height << "picture; not delivered";
            continue;
        }
        const int saved = code;
        code = codes[i];
        const bool ok = convert(f, e->data());
        code = saved;
        if (!ok) {
            qCDebug(lcMedia) << "videxa: picture conversion failed; not delivered";
            CIOStrmPin::freeBufferElem(&e);
            continue;
        }
        CVidStreamPayloadDesc* d = nullptr;
        CIOStrmPin::getDesc(e, &d);
        d->setSize(width, height);
        d->setTimestamp(static_cast<uint64_t>(ts < 0 ? 0 : ts));
        d->setKeyFrame(key);
        d->setNotDisplayable(waitForSync ? 1 : 0);
        out[i]->put(e);
    }
}

Mpeg4DecoderControl::Mpeg4DecoderControl() : s_(std::make_unique<Mpeg4DecoderState>()) {}
Mpeg4DecoderControl::~Mpeg4DecoderControl() = default;

void Mpeg4DecoderControl::connectInput(CInStrmPin* pin, int) { s_->in = pin; }

void Mpeg4DecoderControl::connectOutput(COutStrmPin* pin, int n) {
    if (n == 0 || n == 1)
        s_->out[n] = pin;
}

int Mpeg4DecoderControl::init() {
    if (s_->ctx || s_->code == 0)
        return 0;
    if (!s_->h263 && !s_->config.empty()) {
        Mpeg4Vol vol;
        if (vol.parse(s_->config.data(), s_->config.size())) {
            // Shapes are not decoded: a layer with one cannot be shown correctly.
            if (vol.shape != 0) {
                qCDebug(lcMedia) << "videxa: refused a video object layer with shape" << vol.shape;
                return 0;
            }
            s_->aspectNum = vol.aspectNum;
            s_->aspectDen = vol.aspectDen;
            s_->aspectFromStream = true;
            if (vol.width > 0 && vol.height > 0) {
                s_->width = vol.width;
                s_->height = vol.height;
            }
        } else {
            qCDebug(lcMedia) << "videxa: configuration without a readable video object layer; the stream decides";
        }
    }
    if (!s_->open()) {
        avcodec_free_context(&s_->ctx);
        return 0;
    }
    return 1;
}

void Mpeg4DecoderControl::setPictureSize(int width, int height) {
    s_->width = width;
    s_->height = height;
}

void Mpeg4DecoderControl::getPictureSize(int* width, int* height) {
    if (width)
        *width = s_->width;
    if (height)
        *height = s_->height;
}

void Mpeg4DecoderControl::setPostFilter(PostfilterMode mode) {
    s_->postFilterMode = (mode >= PF_NONE && mode <= PF_AUTO) ? mode : PF_NONE;
}

void Mpeg4DecoderControl::getPostFilter(PostfilterMode* mode) {
    if (mode)
        *mode = static_cast<PostfilterMode>(s_->postFilterMode);
}

int Mpeg4DecoderControl::setOutputCode(int code, int) {
    switch (code) {
    case kI420:
    case kYUY2:
    case kBGR24:
    case kBGRA:
        s_->code = code;
        return 1;
    default:
        return 0;
    }
}

int Mpeg4DecoderControl::getAlpha(int* alpha) {
    if (alpha)
        *alpha = 0;
    return 0;
}

void Mpeg4DecoderControl::getAspect(unsigned* num, unsigned* den, unsigned* reserved) {
    if (num)
        *num = s_->aspectNum;
    if (den)
        *den = s_->aspectDen;
    if (reserved)
        *reserved = 0;
}

void Mpeg4DecoderControl::setStartTime(int64_t time) { s_->restart(time); }

void Mpeg4DecoderControl::setConfig(CBufferElem* elem, int) {
    if (!elem)
        return;
    unsigned char* data = nullptr;
    int size = 0;
    CIOStrmPin::getData(elem, &data, &size);
    s_->config.assign(data, data + size);
    CIOStrmPin::freeBufferElem(&elem);
}

void Mpeg4DecoderControl::setH263() { s_->h263 = true; }
