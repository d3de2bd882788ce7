/*
 * Builds libavcodec decoder contexts from DecoderSettings and lets one process-wide supply be
 * swapped in. current() returns the installed supply or a built-in default, and callers open and
 * close contexts through it. install stores only the pointer, so the installed object must outlive
 * its use; installing null returns to the default.
 */
#include "platform/codec/DecoderContexts.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<DecoderContextSupply*> installed{nullptr};

} // namespace

AVCodecContext* DecoderContextSupply::open(const DecoderSettings& s) {
    const AVCodec* codec = avcodec_find_decoder(s.codec);
    if (!codec)
        return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return nullptr;
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_BITEXACT;
    if (s.exportEncodingParameters)
        ctx->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
    // Width and height are set only as a pair; otherwise the decoder takes them from the stream.
    if (s.width > 0 && s.height > 0) {
        ctx->width = s.width;
        ctx->height = s.height;
    }
    if (s.maxPixels > 0)
        ctx->max_pixels = s.maxPixels;
    if (s.sampleRate > 0)
        ctx->sample_rate = s.sampleRate;
    if (s.channels > 0)
        av_channel_layout_default(&ctx->ch_layout, s.channels);
    // The copy gets the zeroed padding libavcodec requires past its end; the context then owns it
    // and frees it with itself.
    if (!s.extradata.empty()) {
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata) {
            avcodec_free_context(&ctx);
            return nullptr;
        }
        std::memcpy(ctx->extradata, s.extradata.data(), s.extradata.size());
        ctx->extradata_size = static_cast<int>(s.extradata.size());
    }
    // On failure avcodec_free_context frees ctx and sets it to null, so the caller gets nullptr.
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        avcodec_free_context(&ctx);
    return ctx;
}

void DecoderContextSupply::close(AVCodecContext** ctx) { avcodec_free_context(ctx); }

DecoderContextSupply& DecoderContextSupply::current() {
    static DecoderContextSupply fresh;
    // The acquire load pairs with install's release store, so a supply fully built before install
    // is seen whole.
    DecoderContextSupply* supply = installed.load(std::memory_order_acquire);
    return supply ? *supply : fresh;
}

void DecoderContextSupply::install(DecoderContextSupply* supply) { installed.store(supply, std::memory_order_release); }
