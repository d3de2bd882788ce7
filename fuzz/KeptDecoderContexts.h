#pragma once
// Decoder contexts kept across inputs for the fuzz targets that decode (mp4, netsource). Opening
// an AAC or MPEG-4 context costs more than most inputs: under AddressSanitizer every allocation
// over 128 KiB is fresh pages (the AAC decoder's 548 KB channel element, the MPEG-4 decoder's
// tables and picture pool). A context given back is flushed (avcodec_flush_buffers) and kept; the
// next open with equal settings (codec, configuration bytes, size, rate) takes it, any other
// setting opens a new one. A context is kept only while what its decoder reads of it after
// opening and what decides how a new input starts (picture size, channel layout) is still as it was
// freshly opened: a stream that changed them (an in-band layer header of another size, a PCE,
// parametric stereo) leaves a context that is freed, not kept.
// Inner state that libavcodec's flush keeps (AAC window shape, SBR and noise state; MPEG-4
// layer fields of an in-band header of the same size) may carry from one input to the next;
// that is the price of the speed, paid only in fuzzing runs: a target installs it from
// LLVMFuzzerInitialize, which the corpus replays do not call. One thread (the fuzzing thread).
// The one installed for a process is never freed: contexts kept there are reachable until exit.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "platform/codec/DecoderContexts.h"

namespace fuzz {

class KeptDecoderContexts : public DecoderContextSupply {
public:
    // Installs one for the process (once; later calls do nothing).
    static void install()
    {
        static const bool done = [] {
            DecoderContextSupply::install(new KeptDecoderContexts);
            return true;
        }();
        (void)done;
    }

    // The bookkeeping is allocated up front: growing it while an input runs would count as
    // that input's allocations in libFuzzer's leak check.
    KeptDecoderContexts() { idle_.reserve(kKept + 1); }
    KeptDecoderContexts(const KeptDecoderContexts&) = delete;
    KeptDecoderContexts& operator=(const KeptDecoderContexts&) = delete;
    // Frees the kept contexts; those still taken are their decoders' to give back first.
    ~KeptDecoderContexts() override
    {
        for (Entry& e : idle_)
            DecoderContextSupply::close(&e.ctx);
    }

    // Contexts given back and kept for a later open.
    size_t keptCount() const { return idle_.size(); }

    AVCodecContext* open(const DecoderSettings& settings) override
    {
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if (it->settings == settings) {
                Entry entry = std::move(*it);
                idle_.erase(it);
                AVCodecContext* ctx = entry.ctx;
                open_.emplace(ctx, std::move(entry));
                return ctx;
            }
        }
        AVCodecContext* ctx = DecoderContextSupply::open(settings);
        if (ctx)
            open_.emplace(ctx, Entry{settings, ctx, Outward::of(ctx)});
        return ctx;
    }

    void close(AVCodecContext** ctx) override
    {
        if (!ctx || !*ctx)
            return;
        auto it = open_.find(*ctx);
        if (it == open_.end()) {
            DecoderContextSupply::close(ctx);
            return;
        }
        Entry entry = std::move(it->second);
        open_.erase(it);
        avcodec_flush_buffers(entry.ctx);
        *ctx = nullptr;
        if (!(Outward::of(entry.ctx) == entry.fresh) || entry.pixels() > kKeptPixels) {
            DecoderContextSupply::close(&entry.ctx);
            return;
        }
        idle_.push_back(std::move(entry));
        int64_t pixels = 0;
        for (const Entry& e : idle_)
            pixels += e.pixels();
        while (idle_.size() > kKept || pixels > kKeptPixels) {   // the longest unused go first
            pixels -= idle_.front().pixels();
            DecoderContextSupply::close(&idle_.front().ctx);
            idle_.erase(idle_.begin());
        }
    }

private:
    // Enough for the configurations a run's mutations keep coming back to. A video context holds
    // about ten bytes per pixel (tables and its picture pool): the pixels of those kept are
    // limited to keep them within about 200 MB, far below libFuzzer's memory limit.
    static constexpr size_t kKept = 32;
    static constexpr int64_t kKeptPixels = 8 * 1920 * 1088;

    // What a decoder reads of its context after opening it, and the picture size its tables have.
    struct Outward {
        int width = 0, height = 0, channels = 0;
        uint64_t channelMask = 0;
        int channelOrder = 0;

        static Outward of(const AVCodecContext* c)
        {
            Outward o;
            o.width = c->width;
            o.height = c->height;
            o.channels = c->ch_layout.nb_channels;
            o.channelOrder = c->ch_layout.order;
            o.channelMask = c->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? c->ch_layout.u.mask : 0;
            return o;
        }
        bool operator==(const Outward&) const = default;
    };
    struct Entry {
        DecoderSettings settings;
        AVCodecContext* ctx = nullptr;
        Outward fresh;

        int64_t pixels() const { return int64_t{fresh.width} * fresh.height; }
    };

    std::map<AVCodecContext*, Entry> open_;   // handed out, by context
    std::vector<Entry> idle_;                  // kept, the longest unused first
};

} // namespace fuzz
