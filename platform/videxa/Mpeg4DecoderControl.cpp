#include "platform/videxa/Mpeg4DecoderControl.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/codec/DecoderContexts.h"
#include "platform/log/Log.h"
#include "platform/videxa/Mpeg4DecoderState.h"
#include "platform/videxa/Mpeg4Vol.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/video_enc_params.h>
#include <libpostproc/postprocess.h>
#include <libswscale/swscale.h>
}

namespace {

// A stream's pictures may grow to twice the announced width and height; libavcodec counts the
// pixels of its buffers, which are a little larger than the picture.
constexpr int64_t kPadding = 64;
// libswscale's YUV to RGB converters write rows in blocks of up to this many pixels.
constexpr int kConverterBlock = 16;

// Colour converters outlive the decoder that built one: the next decoder at the same size and
// formats (the next file, a reopened one) takes it instead of building its tables again, which
// at large sizes costs far more than opening the decoder. Any thread may take and give back;
// the mutex guards the list only, a context taken out belongs to its converter alone.
class ScalerPool {
public:
    SwsContext* take(const PictureConverter::Key& key) {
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
    void give(const PictureConverter::Key& key, SwsContext* ctx) {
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
        PictureConverter::Key key;
        SwsContext* ctx;
    };
    std::mutex mutex_;
    std::vector<Entry> idle_;
};

ScalerPool& scalers() {
    // Never destroyed: converters may be freed by static destructors of their owners at exit.
    static ScalerPool* pool = new ScalerPool;
    return *pool;
}

} // namespace

Mpeg4DecoderState::~Mpeg4DecoderState() {
    DecoderContextSupply::current().close(&ctx);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    av_buffer_pool_uninit(&filteredPool);
    if (ppMode)
        pp_free_mode(ppMode);
    if (pp)
        pp_free_context(pp);
}

bool Mpeg4DecoderState::open() {
    zulog::routeFfmpegLogByDefault();
    DecoderSettings settings;
    settings.codec = h263 ? AV_CODEC_ID_H263 : AV_CODEC_ID_MPEG4;
    // The post-filter needs each picture's quantisers.
    settings.exportEncodingParameters = true;
    if (width > 0 && height > 0) {
        settings.width = width;
        settings.height = height;
        // A picture far larger than announced (a damaged or hostile stream's own header, up to
        // 8191x8191) would take seconds to decode and convert, only to be cut to the announced
        // size by its reader: libavcodec refuses such a header and the pictures under it.
        settings.maxPixels = (int64_t{2} * width + kPadding) * (int64_t{2} * height + kPadding);
    }
    settings.extradata = config;
    pkt = av_packet_alloc();
    frame = av_frame_alloc();
    if (!pkt || !frame) {
        qCDebug(lcMedia) << "videxa: out of memory opening the decoder";
        return false;
    }
    ctx = DecoderContextSupply::current().open(settings);
    if (!ctx) {
        qCDebug(lcMedia) << "videxa: libavcodec refused to open its" << (h263 ? "H.263" : "MPEG-4") << "decoder";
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
        ret = size > 0 && !underRefusedLayer(data, size) ? avcodec_send_packet(ctx, pkt) : 0;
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

bool Mpeg4DecoderState::underRefusedLayer(const uint8_t* data, int size) {
    if (h263 || !ctx)
        return false;
    // A layer header of the stream's own announcing pictures beyond the limit would make
    // libavcodec size its tables for them (up to 8191x8191, tens of MB zeroed) before the limit
    // refuses the pictures. The header is refused here instead, and with it every picture until
    // a header of an acceptable size, as libavcodec would refuse them.
    for (int i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || (data[i + 3] & 0xF0) != 0x20)
            continue;
        Mpeg4Vol vol;
        if (vol.parse(data + i, static_cast<size_t>(size - i)) && vol.width > 0 && vol.height > 0) {
            const bool refuse = int64_t{vol.width} * vol.height > ctx->max_pixels;
            if (refuse && !layerRefused)
                qCDebug(lcMedia) << "videxa: refused a layer header of" << vol.width << "x" << vol.height
                                 << "pictures and the pictures under it";
            layerRefused = refuse;
        }
        i += 3;
    }
    return layerRefused;
}

namespace {

AVPixelFormat formatOf(int code) {
    switch (code) {
    case Mpeg4DecoderControl::kI420: return AV_PIX_FMT_YUV420P;
    case Mpeg4DecoderControl::kYUY2: return AV_PIX_FMT_YUYV422;
    case Mpeg4DecoderControl::kBGR24: return AV_PIX_FMT_BGR24;
    // libswscale's own converters fill the fourth byte with 255 when the picture has no alpha,
    // so no second pass over the picture is needed.
    case Mpeg4DecoderControl::kBGRA: return AV_PIX_FMT_BGRA;
    default: return AV_PIX_FMT_NONE;
    }
}

// The stream's own colour description (libavcodec puts the video object's video_signal_type on
// each frame); matrices other than BT.709 are shown as BT.601, the assumption of MPEG-4 Visual.
PictureColour colourOf(const AVFrame* f) {
    PictureColour c;
    c.matrix = f->colorspace == AVCOL_SPC_BT709 ? Mpeg4DecoderControl::CM_BT709 : Mpeg4DecoderControl::CM_BT601;
    c.fullRange = f->color_range == AVCOL_RANGE_JPEG;
    return c;
}

// Sets the YUV side of a YUV to RGB context to the colour; what it gives out stays as it is.
bool applyColour(SwsContext* sws, PictureColour colour) {
    int* inverse = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) < 0)
        return false;
    const int* matrix = sws_getCoefficients(colour.matrix == Mpeg4DecoderControl::CM_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    return sws_setColorspaceDetails(sws, matrix, colour.fullRange ? 1 : 0, table, dstRange, brightness, contrast,
                                    saturation) >= 0;
}

// A decoded picture held by reference (no copy) until its owner writes it in the output layout.
class DecodedPicture : public CBufferElem::Picture {
public:
    DecodedPicture(AVFrame* frame, AVPixelFormat format, std::shared_ptr<PictureConverter> converter)
        : frame_(frame), format_(format), colour_(colourOf(frame)), converter_(std::move(converter)) {}
    ~DecodedPicture() override { av_frame_free(&frame_); }

    int rowBytes() const override {
        if (format_ == AV_PIX_FMT_YUV420P)
            return 0;
        const int lines = av_image_get_linesize(format_, frame_->width, 0);
        return lines > 0 ? lines : 0;
    }
    int rows() const override { return frame_->height; }

    bool writeTo(unsigned char* dst, int pitch) override {
        {
            std::lock_guard<std::mutex> lock(converter_->mutex);
            converter_->written = colour_;
        }
        uint8_t* planes[4] = {};
        int lines[4] = {};
        if (av_image_fill_arrays(planes, lines, dst, format_, frame_->width, frame_->height, 1) < 0)
            return false;
        if (pitch > 0) {
            if (format_ == AV_PIX_FMT_YUV420P || pitch < lines[0])
                return false;
            lines[0] = pitch;
        }
        if (format_ == AV_PIX_FMT_YUYV422 && frame_->format == AV_PIX_FMT_YUV420P) {
            packYuy2(planes[0], lines[0]);
            return true;
        }
        if (format_ == static_cast<AVPixelFormat>(frame_->format)) {
            av_image_copy(planes, lines, const_cast<const uint8_t**>(frame_->data), frame_->linesize, format_,
                          frame_->width, frame_->height);
            return true;
        }
        return converter_->convert(frame_, format_, colour_, planes, lines);
    }

private:
    // 4:2:0 to YUY2 is only a repacking: each chroma pair serves the two rows it covers, as
    // libswscale's own packer does (its general path would filter the chroma instead).
    // Out of line so that the fuzz build can leave its per-pixel loop out of coverage tracing.
    [[gnu::noinline]] void packYuy2(uint8_t* dst, int pitch) const {
        const int w = frame_->width;
        for (int y = 0; y < frame_->height; ++y) {
            const uint8_t* lum = frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0];
            const uint8_t* u = frame_->data[1] + static_cast<ptrdiff_t>(y / 2) * frame_->linesize[1];
            const uint8_t* v = frame_->data[2] + static_cast<ptrdiff_t>(y / 2) * frame_->linesize[2];
            uint8_t* d = dst + static_cast<ptrdiff_t>(y) * pitch;
            int x = 0;
            for (; x + 1 < w; x += 2, d += 4) {
                d[0] = lum[x];
                d[1] = u[x / 2];
                d[2] = lum[x + 1];
                d[3] = v[x / 2];
            }
            if (x < w) {   // an odd width: the last pixel fills its pair
                d[0] = d[2] = lum[x];
                d[1] = u[x / 2];
                d[3] = v[x / 2];
            }
        }
    }

    AVFrame* frame_;
    AVPixelFormat format_;
    PictureColour colour_;
    std::shared_ptr<PictureConverter> converter_;
};

} // namespace

PictureConverter::~PictureConverter() { scalers().give(key, sws); }

bool PictureConverter::convert(const AVFrame* f, int format, PictureColour colour, uint8_t* const planes[4],
                               const int lines[4]) {
    std::lock_guard<std::mutex> lock(mutex);
    const AVPixFmtDescriptor* target = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    // Only a conversion to RGB reads the colour; others share one context whatever it is.
    const bool toRgb = target && (target->flags & AV_PIX_FMT_FLAG_RGB);
    const Key want{f->width, f->height, f->format, format, toRgb ? colour : PictureColour{}};
    if (!sws || !(key == want)) {
        scalers().give(key, sws);
        key = want;
        sws = scalers().take(want);
    }
    // ffmpeg's usual flags: its SIMD converters, within 3 of the accurately rounded result.
    if (!sws) {
        sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                             static_cast<AVPixelFormat>(format), SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (sws && toRgb && !applyColour(sws, colour))
            qCDebug(lcMedia) << "videxa: libswscale took no colour description; its default matrix applies";
    }
    if (!sws) {
        qCDebug(lcMedia) << "videxa: no colour converter for" << f->width << "x" << f->height;
        return false;
    }
    // libswscale's vector converters write whole blocks of pixels: a row whose width is not a
    // multiple of the block runs past its end. Rows that spill into the next row are harmless,
    // the last one would write past the caller's memory, so a picture whose rows have no room
    // for the spill is converted into a buffer of our own and copied.
    bool roomy = true;
    for (int i = 0; i < 4 && planes[i]; ++i)
        roomy = roomy && lines[i] >= av_image_get_linesize(static_cast<AVPixelFormat>(format),
                                                         FFALIGN(f->width, kConverterBlock), i);
    if (roomy) {
        sws_scale(sws, f->data, f->linesize, 0, f->height, planes, lines);
        return true;
    }
    uint8_t* own[4] = {};
    int ownLines[4] = {};
    if (av_image_alloc(own, ownLines, FFALIGN(f->width, kConverterBlock), f->height,
                       static_cast<AVPixelFormat>(format), 64) < 0) {
        qCDebug(lcMedia) << "videxa: no memory to convert a" << f->width << "x" << f->height << "picture";
        return false;
    }
    sws_scale(sws, f->data, f->linesize, 0, f->height, own, ownLines);
    uint8_t* to[4] = {planes[0], planes[1], planes[2], planes[3]};
    int toLines[4] = {lines[0], lines[1], lines[2], lines[3]};
    av_image_copy(to, toLines, const_cast<const uint8_t**>(own), ownLines, static_cast<AVPixelFormat>(format),
                  f->width, f->height);
    av_freep(&own[0]);
    return true;
}

AVFrame* Mpeg4DecoderState::postFilter(AVFrame* f) {
    AVFrame* out = av_frame_alloc();
    if (!out)
        return nullptr;
    const AVFrameSideData* sd =
        postFilterMode == PF_NONE || f->format != AV_PIX_FMT_YUV420P ? nullptr : av_frame_get_side_data(f, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
    if (!sd) {
        if (av_frame_ref(out, f) < 0)
            av_frame_free(&out);
        return out;
    }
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
    // The filtered picture goes into a recycled buffer: no fresh memory per picture.
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, f->width, f->height, 32);
    if (pp && ppMode && size > 0 && size != filteredPoolSize) {
        av_buffer_pool_uninit(&filteredPool);
        filteredPool = av_buffer_pool_init(static_cast<size_t>(size), av_buffer_allocz);
        filteredPoolSize = filteredPool ? size : 0;
    }
    AVBufferRef* buffer = pp && ppMode && filteredPool ? av_buffer_pool_get(filteredPool) : nullptr;
    if (!buffer) {
        qCDebug(lcMedia) << "videxa: post-filter unavailable; picture left unfiltered";
        if (av_frame_ref(out, f) < 0)
            av_frame_free(&out);
        return out;
    }
    out->buf[0] = buffer;
    out->format = AV_PIX_FMT_YUV420P;
    out->width = f->width;
    out->height = f->height;
    out->colorspace = f->colorspace;
    out->color_range = f->color_range;
    av_image_fill_arrays(out->data, out->linesize, buffer->data, AV_PIX_FMT_YUV420P, f->width, f->height, 32);
    int pictType = f->pict_type == AV_PICTURE_TYPE_I ? 1 : f->pict_type == AV_PICTURE_TYPE_P ? 2 : 3;
    // MPEG-2 style quantisers are twice the scale the filter expects.
    if (par->type == AV_VIDEO_ENC_PARAMS_MPEG2)
        pictType |= PP_PICT_TYPE_QP2;
    pp_postprocess(const_cast<const uint8_t**>(f->data), f->linesize, out->data, out->linesize, f->width, f->height,
                   qp.data(), mbW, ppMode, pp, pictType);
    return out;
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
    // A stream that says nothing of its colour is shown as its container says.
    if (f->colorspace == AVCOL_SPC_UNSPECIFIED)
        f->colorspace = static_cast<AVColorSpace>(containerMatrix);
    if (f->color_range == AVCOL_RANGE_UNSPECIFIED)
        f->color_range = static_cast<AVColorRange>(containerRange);
    AVFrame* shown = postFilter(f);
    if (!shown) {
        qCDebug(lcMedia) << "videxa: out of memory for a picture; not delivered";
        return;
    }
    // The quantisers served the post-filter; the pictures handed out need none.
    av_frame_remove_side_data(shown, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
    const int codes[2] = {code, Mpeg4DecoderControl::kI420};
    for (int i = 0; i < 2; ++i) {
        if (!out[i])
            continue;
        const AVPixelFormat fmt = formatOf(codes[i]);
        const int size = fmt == AV_PIX_FMT_NONE ? -1 : av_image_get_buffer_size(fmt, width, height, 1);
        std::unique_ptr<DecodedPicture> picture;
        if (size > 0) {
            AVFrame* held = av_frame_alloc();
            if (held && av_frame_ref(held, shown) == 0)
                picture = std::make_unique<DecodedPicture>(held, fmt, converter);
            else
                av_frame_free(&held);
        }
        CBufferElem* e = nullptr;
        if (!picture || CIOStrmPin::allocatePictureElem(&e, size, std::move(picture)) != 0) {
            qCDebug(lcMedia) << "videxa: no buffer for a" << width << "x" << height << "picture; not delivered";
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
    av_frame_free(&shown);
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
        DecoderContextSupply::current().close(&s_->ctx);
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
    if (elem)
        s_->config = CIOStrmPin::takeData(&elem);
}

void Mpeg4DecoderControl::setH263() { s_->h263 = true; }

void Mpeg4DecoderControl::setContainerColour(int matrixCoefficients, int fullRange) {
    s_->containerMatrix = matrixCoefficients >= 0 && matrixCoefficients < AVCOL_SPC_NB ? matrixCoefficients
                                                                                      : AVCOL_SPC_UNSPECIFIED;
    s_->containerRange = fullRange < 0 ? AVCOL_RANGE_UNSPECIFIED : fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

void Mpeg4DecoderControl::getPictureColour(int* matrix, int* fullRange) {
    PictureColour c;
    {
        std::lock_guard<std::mutex> lock(s_->converter->mutex);
        c = s_->converter->written;
    }
    if (matrix)
        *matrix = c.matrix;
    if (fullRange)
        *fullRange = c.fullRange ? 1 : 0;
}
