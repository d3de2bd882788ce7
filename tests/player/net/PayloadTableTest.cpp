// The payload formats by the names servers put in their rtpmap lines, and each row's unpacking.
#include "player/net/PayloadTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using rtppayload::Decoder;

TEST(PayloadTable, FormatByMediumAndEncodingName)
{
    struct Case {
        const char* media;
        const char* name;
        bool found;
        int kind;
        Decoder decoder;
    };
    constexpr int kVideo = CMediaNode::KIND_VIDEO, kAudio = CMediaNode::KIND_AUDIO;
    const Case cases[] = {
        {"video", "MP4V-ES", true, kVideo, Decoder::Mpeg4Visual},         // ffmpeg CLI, GStreamer, VLC
        {"video", "mp4v-es", true, kVideo, Decoder::Mpeg4Visual},
        {"audio", "mpeg4-generic", true, kAudio, Decoder::AacGeneric},    // ffmpeg CLI, VLC
        {"audio", "MPEG4-GENERIC", true, kAudio, Decoder::AacGeneric},    // GStreamer
        {"audio", "MP4A-LATM", true, kAudio, Decoder::AacLatm},           // GStreamer, ffmpeg CLI
        {"audio", "mp4a-latm", true, kAudio, Decoder::AacLatm},           // VLC
        // MPEG-4 audio by its name, but neither framing a decoder here takes.
        {"audio", "MP4A-ADTS", true, kAudio, Decoder::None},
        {"audio", "mpeg4-generic-x", true, kAudio, Decoder::None},
        {"audio", "MP4A-LATM-X", true, kAudio, Decoder::None},
        {"video", "H263-1998", false, 0, Decoder::None},
        {"audio", "PCMU", false, 0, Decoder::None},
        {"audio", "MP4V-ES", false, 0, Decoder::None},
        {"video", "MP4A-LATM", false, 0, Decoder::None},
        {"Video", "MP4V-ES", false, 0, Decoder::None},   // the medium is compared as written
        {"video", "", false, 0, Decoder::None},
        {"video", nullptr, false, 0, Decoder::None},
        {nullptr, "MP4V-ES", false, 0, Decoder::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.media ? c.media : "(null)") + " " + (c.name ? c.name : "(null)"));
        const rtppayload::Format* f = rtppayload::find(c.media, c.name);
        ASSERT_EQ(f != nullptr, c.found);
        if (!f)
            continue;
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->decoder, c.decoder);
        EXPECT_EQ(f->unpack != nullptr, c.decoder != Decoder::None);
    }
}

// Each format's unpacking takes its own payloads and refuses the other audio framing's.
TEST(PayloadTable, EachFormatUnpacksItsOwnPayload)
{
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* media;
        const char* name;
        Bytes payload;
        bool ok;
        std::vector<rtpunpack::Unit> units;
        int firstIntra;
    };
    // 16 bits of AU headers (size 3, index 0), then the unit.
    const Bytes generic = {0x00, 0x10, 0x00, 0x18, 0xAA, 0xBB, 0xCC};
    // One PayloadLengthInfo byte, then the subframe.
    const Bytes latm = {0x03, 0xAA, 0xBB, 0xCC};
    // An I-VOP and a P-VOP in one frame.
    const Bytes vops = {0x00, 0x00, 0x01, 0xB6, 0x00, 0xAA, 0x00, 0x00, 0x01, 0xB6, 0x40, 0xAA};
    const Case cases[] = {
        {"audio", "MPEG4-GENERIC", generic, true, {{4, 3, 0}}, -1},
        {"audio", "MPEG4-GENERIC", latm, false, {}, -1},
        {"audio", "MP4A-LATM", latm, true, {{1, 3, 0}}, -1},
        {"audio", "MP4A-LATM", generic, false, {}, -1},
        {"video", "MP4V-ES", vops, true, {{0, 6, 0}, {6, 6, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.payload.size()) + " bytes");
        const rtppayload::Format* f = rtppayload::find(c.media, c.name);
        ASSERT_TRUE(f && f->unpack);
        rtppayload::Unpacking state;
        state.auLayout = rtpunpack::parseAuHeaderLayout("sizelength=13;indexlength=3;indexdeltalength=3");
        std::vector<rtpunpack::Unit> units;
        EXPECT_EQ(f->unpack(c.payload.data(), c.payload.size(), state, units), c.ok);
        ASSERT_EQ(units.size(), c.units.size());
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i].offset, c.units[i].offset) << "unit " << i;
            EXPECT_EQ(units[i].size, c.units[i].size) << "unit " << i;
            EXPECT_EQ(units[i].delta, c.units[i].delta) << "unit " << i;
        }
        EXPECT_EQ(state.firstIntra, c.firstIntra);
    }
}

}  // namespace
