// The streaming session against real peers on loopback: the GStreamer RTSP server
// serving an MP4 file, and the ffmpeg CLI sending RTP described by its SDP file.
#include "player/net/CStreamSession.h"
#include "tests/platform/rtp/UdpTestPeer.h"
#include "tests/player/net/FrameSink.h"
#include "tests/player/net/RtspServerFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using nettest::ChildProcess;
using nettest::FrameSink;
using nettest::ReceivedFrame;

namespace fs = std::filesystem;

class RealPeers : public nettest::RtspServerFixture<RealPeers> {
protected:
    static void SetUpTestSuite()
    {
        // Four seconds of MPEG-4 Visual video at 25 frames/s and AAC, the same bytes on every
        // machine (one encoder thread). Its I pictures take several packets; some P pictures are
        // small enough that the server's payloader puts two of them into one packet.
        makeClip("net-peers", "352x288", 4, "1M", 1);
    }
    void SetUp() override { ASSERT_EQ(clipResult, 0) << "ffmpeg could not make the test clip"; }
    void TearDown() override { CStreamSession::destroyInstance(session); }

    void create()
    {
        ASSERT_EQ(CStreamSession::createInstance(&session, FrameSink::onFrame, FrameSink::onAlloc, FrameSink::onData,
                                                 &sink),
                  0);
    }
    void addAll(std::vector<CMediaNode*>& out)
    {
        CMediaNode* n = nullptr;
        session->getMediaList(&n);
        for (; n; n = n->next) {
            out.push_back(n);
            ASSERT_EQ(session->addStream(n), 0);
        }
    }
    std::vector<ReceivedFrame> framesOf(uint8_t pt)
    {
        std::vector<ReceivedFrame> out;
        for (auto& f : sink.frames())
            if (f.payloadType == pt)
                out.push_back(f);
        return out;
    }
    // The session hands over a frame per marker bit: one packet may carry several pictures, each
    // behind its own VOP start code.
    static size_t picturesIn(const ReceivedFrame& f)
    {
        size_t n = 0;
        for (size_t i = 0; i + 3 < f.bytes.size(); ++i)
            n += f.bytes[i] == 0 && f.bytes[i + 1] == 0 && f.bytes[i + 2] == 1 && f.bytes[i + 3] == 0xB6;
        return n;
    }
    size_t picturesOf(uint8_t pt)
    {
        size_t n = 0;
        for (const auto& f : framesOf(pt))
            n += picturesIn(f);
        return n;
    }
    static bool startsWithStartCode(const ReceivedFrame& f)
    {
        return f.bytes.size() > 4 && f.bytes[0] == 0 && f.bytes[1] == 0 && f.bytes[2] == 1;
    }
    // An mpeg4-generic packet: 16 bits of AU headers, one 13-bit size, the unit.
    static bool wellFormedGeneric(const ReceivedFrame& f)
    {
        if (f.bytes.size() < 4)
            return false;
        size_t headerBits = (size_t(f.bytes[0]) << 8) | f.bytes[1];
        size_t headerBytes = (headerBits + 7) / 8;
        if (2 + headerBytes > f.bytes.size())
            return false;
        size_t total = 0;
        for (size_t i = 0; i + 2 <= headerBytes; i += 2)
            total += ((size_t(f.bytes[2 + i]) << 8) | f.bytes[3 + i]) >> 3;
        return headerBits % 16 == 0 && 2 + headerBytes + total == f.bytes.size();
    }
    // A MP4A-LATM packet: PayloadLengthInfo bytes and subframes filling it exactly.
    static bool wellFormedLatm(const ReceivedFrame& f)
    {
        size_t pos = 0;
        while (pos < f.bytes.size()) {
            size_t length = 0;
            while (pos < f.bytes.size() && f.bytes[pos] == 255)
                length += f.bytes[pos++];
            if (pos >= f.bytes.size())
                return false;
            length += f.bytes[pos++];
            pos += length;
        }
        return pos == f.bytes.size() && !f.bytes.empty();
    }
    void playFromServer(const std::string& mount, const char* audioEncoding,
                        bool (*wellFormedAudio)(const ReceivedFrame&));

    FrameSink sink;
    CStreamSession* session = nullptr;
};

void RealPeers::playFromServer(const std::string& mount, const char* audioEncoding,
                               bool (*wellFormedAudio)(const ReceivedFrame&))
{
    ASSERT_NO_FATAL_FAILURE(startServer());

    create();
    std::string url = "rtsp://127.0.0.1:" + port + "/" + mount;
    ASSERT_EQ(session->openUrl(url.c_str(), static_cast<uint16_t>(udp)), 0);
    std::vector<CMediaNode*> nodes;
    addAll(nodes);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->getMediaKind(), 0);
    EXPECT_EQ(nodes[1]->getMediaKind(), 1);
    const char* name = nullptr;
    nodes[1]->getEncodingName(&name);
    EXPECT_STREQ(name, audioEncoding);
    EXPECT_GT(nodes[0]->getConfigLength(), 0);
    EXPECT_GT(nodes[1]->getConfigLength(), 0);
    ASSERT_TRUE(session->isAggregateAvailable());
    ASSERT_EQ(session->setAggregate(1), 0);
    ASSERT_EQ(session->setup(nullptr), 0);
    ASSERT_EQ(session->play(), 0);

    ASSERT_TRUE(nettest::waitFor([&] { return picturesOf(96) >= 100 && sink.countOf(97) >= 20; }, 60000))
        << "video " << picturesOf(96) << " pictures in " << sink.countOf(96) << " frames, audio "
        << sink.countOf(97);
    EXPECT_EQ(nodes[0]->getLostCount(), 0);
    EXPECT_EQ(nodes[1]->getLostCount(), 0);
    auto video = framesOf(96);
    auto audio = framesOf(97);
    EXPECT_EQ(picturesOf(96), 100u);   // every picture of the clip
    // The clip is made so: a frame that holds two pictures is part of what this test covers.
    EXPECT_LT(video.size(), 100u) << "no packet carried two pictures";
    EXPECT_GE(nodes[0]->getRecvCount(), 100);
    for (const auto& f : video) {
        EXPECT_EQ(f.discontinuity, 0);
        EXPECT_TRUE(startsWithStartCode(f)) << "video frame " << f.sequenceNumber;
        EXPECT_GE(picturesIn(f), 1u) << "video frame " << f.sequenceNumber;
    }
    for (size_t i = 0; i < audio.size(); ++i) {
        EXPECT_EQ(audio[i].discontinuity, 0);
        EXPECT_TRUE(wellFormedAudio(audio[i])) << "audio frame " << audio[i].sequenceNumber;
        if (i > 0) {
            EXPECT_GE(audio[i].timestamp, audio[i - 1].timestamp);
        }
    }
    EXPECT_GT(audio.back().timestamp, audio.front().timestamp);
    EXPECT_EQ(session->close(), 0);
}

TEST_F(RealPeers, GStreamerServerWithMpeg4GenericAudio)
{
    playFromServer("generic", "MPEG4-GENERIC", wellFormedGeneric);
}

TEST_F(RealPeers, GStreamerServerWithLatmAudio)
{
    playFromServer("latm", "MP4A-LATM", wellFormedLatm);
}

TEST_F(RealPeers, FfmpegSenderDescribedByItsSdpFile)
{
    ASSERT_NO_FATAL_FAILURE(pickUdpPorts());
    std::string sdp = (dir / ("ffmpeg-" + std::to_string(udp) + ".sdp")).string();
    auto sender = [&](bool whole) { return nettest::rtpSenderCommand(clip, udp, sdp, whole); };
    // A short first run writes the description; the receiver then listens before the real run.
    ASSERT_EQ(ChildProcess::run(sender(false)), 0);
    ASSERT_TRUE(fs::exists(sdp));

    create();
    ASSERT_EQ(session->openSdp(sdp.c_str(), 0), 0);
    EXPECT_TRUE(session->isSdpOnly());
    EXPECT_EQ(session->getServerAddress(), 0x7F000001u);
    std::vector<CMediaNode*> nodes;
    addAll(nodes);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->getMediaKind(), 0);
    EXPECT_EQ(nodes[1]->getMediaKind(), 1);
    EXPECT_GT(nodes[0]->getConfigLength(), 10);
    ASSERT_EQ(session->setup(nullptr), 0);
    ASSERT_EQ(session->play(), 0);

    ASSERT_EQ(ChildProcess::run(sender(true)), 0);
    ASSERT_TRUE(nettest::waitFor([&] { return sink.countOf(96) == 100; }, 10000)) << sink.countOf(96);
    EXPECT_EQ(nodes[0]->getLostCount(), 0);
    EXPECT_EQ(nodes[1]->getLostCount(), 0);
    EXPECT_GT(sink.countOf(97), 0u);
    for (const auto& f : framesOf(96)) {
        EXPECT_EQ(f.discontinuity, 0);
        EXPECT_TRUE(startsWithStartCode(f));
    }
    for (const auto& f : framesOf(97))
        EXPECT_TRUE(wellFormedGeneric(f)) << f.sequenceNumber;
}

} // namespace
