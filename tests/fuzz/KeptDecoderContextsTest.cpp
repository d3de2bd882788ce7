// The fuzz targets' kept decoder contexts: a context kept from one input serves only an open
// with the very settings it was opened with, and never one whose stream changed it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/KeptDecoderContexts.h"

namespace {

DecoderSettings aac(std::vector<uint8_t> config) {
    DecoderSettings s;
    s.codec = AV_CODEC_ID_AAC;
    s.extradata = std::move(config);
    return s;
}

DecoderSettings mpeg4(int width, int height) {
    DecoderSettings s;
    s.codec = AV_CODEC_ID_MPEG4;
    s.width = width;
    s.height = height;
    s.maxPixels = int64_t{4} * width * height;
    s.exportEncodingParameters = true;
    return s;
}

std::vector<uint8_t> extradataOf(const AVCodecContext* c) {
    return c->extradata ? std::vector<uint8_t>(c->extradata, c->extradata + c->extradata_size) : std::vector<uint8_t>{};
}

// AudioSpecificConfigs: AAC LC at 16 kHz mono, and the same in stereo.
const std::vector<uint8_t> kMono16k = {0x14, 0x08};
const std::vector<uint8_t> kStereo16k = {0x14, 0x10};

TEST(KeptDecoderContexts, AKeptContextServesOnlyTheSettingsItWasOpenedWith) {
    fuzz::KeptDecoderContexts supply;
    AVCodecContext* opened = supply.open(aac(kMono16k));
    ASSERT_NE(opened, nullptr);
    AVCodecContext* const kept = opened;
    supply.close(&opened);
    EXPECT_EQ(opened, nullptr);

    DecoderSettings amr;
    amr.codec = AV_CODEC_ID_AMR_NB;
    amr.sampleRate = 8000;
    amr.channels = 1;
    DecoderSettings bigger = mpeg4(352, 288), other = mpeg4(176, 144);
    other.extradata = {0x00, 0x00, 0x01, 0xB0, 0x01};
    const struct {
        std::string what;
        DecoderSettings settings;
    } others[] = {
        {"other configuration bytes", aac(kStereo16k)},
        {"another codec", amr},
        {"a video size", mpeg4(176, 144)},
        {"another video size", bigger},
        {"a video configuration", other},
    };
    AVCodecContext* first = supply.open(aac(kMono16k));
    ASSERT_EQ(first, kept);
    for (const auto& o : others) {
        SCOPED_TRACE(o.what);
        AVCodecContext* c = supply.open(o.settings);
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c, first);
        EXPECT_EQ(c->codec_id, o.settings.codec);
        EXPECT_EQ(extradataOf(c), o.settings.extradata);
        if (o.settings.width > 0) {
            EXPECT_EQ(c->width, o.settings.width);
            EXPECT_EQ(c->max_pixels, o.settings.maxPixels);
        }
        supply.close(&c);
    }
    supply.close(&first);
    // Each of those is kept now too, and each open takes back its own.
    AVCodecContext* again = supply.open(aac(kMono16k));
    EXPECT_EQ(again, kept);
    EXPECT_EQ(extradataOf(again), kMono16k);
    EXPECT_EQ(again->ch_layout.nb_channels, 1);
    AVCodecContext* stereo = supply.open(aac(kStereo16k));
    EXPECT_NE(stereo, again);
    EXPECT_EQ(stereo->ch_layout.nb_channels, 2);
    supply.close(&stereo);
    supply.close(&again);
}

TEST(KeptDecoderContexts, TheSameContextComesBackForEqualSettings) {
    fuzz::KeptDecoderContexts supply;
    AVCodecContext* a = supply.open(aac(kMono16k));
    ASSERT_NE(a, nullptr);
    AVCodecContext* held = a;
    supply.close(&a);
    AVCodecContext* b = supply.open(aac(kMono16k));
    EXPECT_EQ(b, held);
    // While it is taken, an open with the same settings gets a context of its own.
    AVCodecContext* c = supply.open(aac(kMono16k));
    EXPECT_NE(c, b);
    supply.close(&c);
    supply.close(&b);
}

TEST(KeptDecoderContexts, AContextItsStreamChangedIsNotKept) {
    // What a stream does to its context: an in-band layer header of another size, a
    // configuration element with more channels.
    const struct {
        std::string what;
        DecoderSettings settings;
        void (*change)(AVCodecContext*);
    } cases[] = {
        {"picture size", mpeg4(176, 144), [](AVCodecContext* c) { c->width = 352; c->height = 288; }},
        {"channel layout", aac(kMono16k),
         [](AVCodecContext* c) {
             av_channel_layout_uninit(&c->ch_layout);
             av_channel_layout_default(&c->ch_layout, 2);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fuzz::KeptDecoderContexts supply;
        AVCodecContext* c = supply.open(k.settings);
        ASSERT_NE(c, nullptr);
        const int width = c->width, height = c->height, channels = c->ch_layout.nb_channels;
        k.change(c);
        supply.close(&c);
        AVCodecContext* next = supply.open(k.settings);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->width, width);
        EXPECT_EQ(next->height, height);
        EXPECT_EQ(next->ch_layout.nb_channels, channels);
        supply.close(&next);
    }
}

} // namespace
