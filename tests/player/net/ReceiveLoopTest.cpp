// The receive loop fed with crafted RTP and RTCP packets on loopback, in SDP-only mode.
#include "player/net/CStreamSession.h"
#include "platform/rtp/RTPSession.h"
#include "tests/platform/rtp/UdpTestPeer.h"
#include "tests/player/net/FrameSink.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <random>
#include <string>

namespace {

using nettest::Bytes;
using nettest::FrameSink;
using nettest::rtpPacket;
using nettest::waitFor;

// The sender reports below name these same sources, so each report and its stream's packets share
// one SSRC.
constexpr uint32_t kVideoSsrc = 0x1111;
constexpr uint32_t kAudioSsrc = 0x2222;

// Each instance builds and owns one session, so the loop-driven tests can make a fresh one per
// case. The fields after the methods are set before start() to vary the description.
struct LoopHarness {
    // Runs when the harness goes out of scope, so each case's session is destroyed before the next
    // case's harness is built.
    ~LoopHarness() { CStreamSession::destroyInstance(session); }

    // Video (payload 96, MP4V-ES) on the first pair, audio (audioPayloadType) on the second;
    // the description lists audio first when audioFirst is set. With perMedium each node has
    // its own frame callback, so frames are told apart without their payload types.
    void start(const std::string& videoRtpmap = "MP4V-ES/90000", const std::string& audioRtpmap = "mpeg4-generic/44100/2",
               const std::string& connection = "127.0.0.1")
    {
        // A port set in advance is kept, so a test can occupy part of that pair before the session
        // is built.
        if (videoPort == 0)
            videoPort = nettest::freeEvenPortPair(2);
        ASSERT_GT(videoPort, 0);
        // Audio takes the pair right after video's, so both pairs must be free. These ports go
        // into the m= lines, and the sends go to them.
        audioPort = videoPort + 2;
        const std::string apt = std::to_string(audioPayloadType);
        const std::string videoMedium = "m=video " + std::to_string(videoPort) + " RTP/AVP 96\r\na=rtpmap:96 " +
                                        videoRtpmap + "\r\na=fmtp:96 config=000001B0\r\n";
        const std::string audioMedium =
            "m=audio " + std::to_string(audioPort) + " RTP/AVP " + apt + "\r\na=rtpmap:" + apt + " " + audioRtpmap + "\r\n";
        std::string sdp = "buff://v=0\r\nc=IN IP4 " + connection + "\r\n" +
                          (audioFirst ? audioMedium + videoMedium : videoMedium + audioMedium);
        // Every callback points at the one sink, which the tests then read.
        ASSERT_EQ(CStreamSession::createInstance(&session, FrameSink::onFrame, FrameSink::onAlloc, FrameSink::onData,
                                                 &sink),
                  0);
        session->setReleaseCallback(FrameSink::onRelease);
        ASSERT_EQ(session->openSdp(sdp.c_str(), 0), 0);
        // The node list follows the order of the description, so the first node is audio when
        // audioFirst is set.
        CMediaNode* n = nullptr;
        session->getMediaList(&n);
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n->next, nullptr);
        video = audioFirst ? n->next : n;
        audio = audioFirst ? n : n->next;
        if (perMedium) {
            video->setFrameCallback(FrameSink::onVideoFrame);
            audio->setFrameCallback(FrameSink::onAudioFrame);
        }
        // Both nodes are added before setup.
        ASSERT_EQ(session->addStream(n), 0);
        ASSERT_EQ(session->addStream(n->next), 0);
        // The result is kept rather than asserted so the failure tests can compare the code.
        // play() runs only after a successful setup.
        setupResult = session->setup(nullptr);
        if (setupResult != 0)
            return;
        ASSERT_EQ(session->play(), 0);
    }
    // Payload type 96 matches the video m= line. target is loopback unless a test points it at a
    // multicast group.
    void sendVideo(uint16_t seq, uint32_t ts, bool marker, const Bytes& payload = {0xAA})
    {
        ASSERT_TRUE(sender.send(rtpPacket(96, seq, ts, kVideoSsrc, marker, payload), videoPort, target));
    }
    void sendAudio(uint16_t seq, uint32_t ts, bool marker, const Bytes& payload = {0xBB})
    {
        ASSERT_TRUE(sender.send(rtpPacket(uint8_t(audioPayloadType), seq, ts, kAudioSsrc, marker, payload), audioPort,
                                target));
    }
    // A marked packet on the video stream whose frame shows that everything before it was taken.
    void flushVideo(uint16_t seq, uint32_t ts = 0)
    {
        // Only type-96 frames are counted, so audio frames arriving in the meantime cannot end the
        // wait early.
        size_t before = sink.countOf(96);
        sendVideo(seq, ts, true);
        ASSERT_TRUE(waitFor([&] { return sink.countOf(96) > before; }));
    }

    FrameSink sink;
    nettest::UdpSender sender;
    CStreamSession* session = nullptr;
    CMediaNode* video = nullptr;
    CMediaNode* audio = nullptr;
    int videoPort = 0;
    int audioPort = 0;
    // Starts nonzero: an ASSERT inside start() returns only from start(), and a start() that
    // stopped before setup still fails the test's ASSERT_EQ(setupResult, 0).
    int setupResult = -1;
    uint32_t target = INADDR_LOOPBACK;
    // Set to 96 to give both media the same payload type.
    int audioPayloadType = 97;
    bool audioFirst = false;
    bool perMedium = false;
};

class ReceiveLoop : public ::testing::Test, public LoopHarness {};

TEST_F(ReceiveLoop, PacketsUpToTheMarkerMakeOneFrame)
{
    start();
    ASSERT_EQ(setupResult, 0);
    // Three packets share timestamp 5000 up to the marked one and are joined in arrival order.
    sendVideo(100, 5000, false, {1, 2});
    sendVideo(101, 5000, false, {3});
    sendVideo(102, 5000, true, {4, 5, 6});
    sendVideo(103, 8000, true, {7});   // one packet with the marker is a frame by itself
    ASSERT_TRUE(waitFor([&] { return sink.count() == 2; }));
    auto f = sink.frames();
    EXPECT_EQ(f[0].bytes, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(f[0].sequenceNumber, 100u);
    EXPECT_EQ(f[0].timestamp, 0u);   // counted from the first packet of the medium
    EXPECT_EQ(f[0].payloadType, 96);
    EXPECT_EQ(f[0].discontinuity, 0);
    EXPECT_EQ(f[1].bytes, (Bytes{7}));
    EXPECT_EQ(f[1].sequenceNumber, 103u);
    // 8000 less the first packet's 5000.
    EXPECT_EQ(f[1].timestamp, 3000u);
    // Counts packets, not frames; the audio node saw none.
    EXPECT_EQ(video->getRecvCount(), 4);
    EXPECT_EQ(video->getLostCount(), 0);
    EXPECT_EQ(audio->getRecvCount(), 0);
}

TEST_F(ReceiveLoop, LostPacketDropsTheHeldOnesAndMarksTheNextFrame)
{
    start();
    ASSERT_EQ(setupResult, 0);
    // Seq 101 never arrives, so held packet 100 is dropped and the frame beginning at 102 is
    // flagged.
    sendVideo(100, 1000, false, {1});
    sendVideo(102, 1000, true, {2});
    sendVideo(103, 2000, true, {3});
    ASSERT_TRUE(waitFor([&] { return sink.count() == 2; }));
    auto f = sink.frames();
    EXPECT_EQ(f[0].bytes, Bytes{2});
    EXPECT_EQ(f[0].sequenceNumber, 102u);
    EXPECT_EQ(f[0].discontinuity, 1);
    EXPECT_EQ(f[1].discontinuity, 0);
    EXPECT_EQ(video->getLostCount(), 1);
    // Four, not three: received runs from the first number to the highest, 100 to 103, and the
    // missing one shows as lost.
    EXPECT_EQ(video->getRecvCount(), 4);
}

struct SequenceCase {
    const char* name;
    std::vector<uint16_t> sequence;
    int64_t received;
    int64_t lost;
};

// In this table, received is the highest extended number less the first, plus one, and lost is
// that less the packets that arrived. "one lost": 13-10+1 = 4, less 3 = 1. "late packet": 12
// becomes the highest, so 3, less 4 = -1. "loss across the wrap": 65534 to 65537 is 4, less 2 = 2.
TEST(ReceiveLoopCounts, ReceivedAndLostCounts)
{
    const SequenceCase cases[] = {
        {"none", {}, 0, 0},
        {"in order", {5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, 5009}, 10, 0},
        {"one lost", {10, 11, 13}, 4, 1},
        // A late packet takes the highest number back and counts against the loss.
        {"late packet", {10, 11, 13, 12}, 3, -1},
        {"late packet then next", {10, 11, 13, 12, 14}, 5, 0},
        {"16-bit wrap", {65534, 65535, 0, 1}, 4, 0},
        {"loss across the wrap", {65534, 1}, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case starts each count from that case's first packet.
        LoopHarness run;
        run.start();
        ASSERT_EQ(run.setupResult, 0);
        EXPECT_EQ(run.video->getRecvCount(), 0);
        for (uint16_t seq : c.sequence)
            run.sendVideo(seq, 0, false);
        // An empty sequence has nothing to wait for, since the count is already 0.
        if (!c.sequence.empty()) {
            // Each sequence reaches its expected received count only with its last packet (for
            // "late packet" the count runs 1, 2, 4, 3), so the wait ends once every packet was
            // handled.
            int64_t last = c.received;
            ASSERT_TRUE(waitFor([&] { return run.video->getRecvCount() == last; }));
        }
        EXPECT_EQ(run.video->getRecvCount(), c.received);
        EXPECT_EQ(run.video->getLostCount(), c.lost);
    }
}

TEST_F(ReceiveLoop, PlayResetsTheSequenceStateButKeepsTheLostCount)
{
    start();
    ASSERT_EQ(setupResult, 0);
    for (uint16_t seq = 10; seq < 15; ++seq)
        sendVideo(seq, 0, false);
    // Packets 10 to 14 and then 20: received is 20-10+1 = 11, and lost is 11 less 6 = 5.
    flushVideo(20);
    EXPECT_EQ(video->getRecvCount(), 11);
    EXPECT_EQ(video->getLostCount(), 5);
    // play() starts a new sequence base, so the jump from 20 to 30 adds no loss.
    ASSERT_EQ(session->play(), 0);
    EXPECT_EQ(video->getRecvCount(), 0);
    EXPECT_EQ(video->getLostCount(), 5);
    sendVideo(30, 0, false);
    flushVideo(31);
    // Only 30 and 31 are counted since play().
    EXPECT_EQ(video->getRecvCount(), 2);
    EXPECT_EQ(video->getLostCount(), 5);
}

TEST_F(ReceiveLoop, UnknownPayloadTypeChangesNothing)
{
    start();
    ASSERT_EQ(setupResult, 0);
    // Payload type 100 is in neither m= line, so these marked packets make no frame.
    for (uint16_t seq = 1; seq <= 3; ++seq)
        ASSERT_TRUE(sender.send(rtpPacket(100, seq, 0, kVideoSsrc, true, {9}), videoPort));
    flushVideo(4);
    EXPECT_EQ(sink.count(), 1u);
    // One: the ignored packets set no sequence base, so seq 4 counts from itself.
    EXPECT_EQ(video->getRecvCount(), 1);
    EXPECT_EQ(video->getLostCount(), 0);
}

// Payload types are unique only within one RTP session: servers may give video and audio the
// same one, each on its own socket pair, in either order in the description.
TEST(ReceiveLoopSharedPayloadType, EachSocketPairFeedsItsOwnStream)
{
    for (bool audioFirst : {false, true}) {
        SCOPED_TRACE(audioFirst ? "audio described first" : "video described first");
        LoopHarness run;
        // Audio shares payload type 96 with video. Each node gets its own callback, so the sink
        // can split frames by medium.
        run.audioPayloadType = 96;
        run.audioFirst = audioFirst;
        run.perMedium = true;
        run.start();
        ASSERT_EQ(run.setupResult, 0);
        run.sendVideo(10, 9000, true, {1});
        run.sendAudio(500, 1024, true, {2});
        run.sendVideo(11, 12600, false, {3});
        run.sendVideo(12, 12600, true, {4});
        run.sendAudio(501, 2048, true, {5});
        ASSERT_TRUE(waitFor([&] { return run.sink.count() == 4; })) << run.sink.count();
        // The video node reports through onVideoFrame and the audio node through onAudioFrame;
        // index 0 is read here as video and 1 as audio.
        const auto video = run.sink.framesOfMedium(0);
        const auto audio = run.sink.framesOfMedium(1);
        ASSERT_EQ(video.size(), 2u);
        ASSERT_EQ(audio.size(), 2u);
        EXPECT_EQ(video[0].bytes, Bytes{1});
        EXPECT_EQ(video[1].bytes, (Bytes{3, 4}));
        // 12600 less 9000.
        EXPECT_EQ(video[1].timestamp, 3600u);   // from the first video packet
        EXPECT_EQ(audio[0].bytes, Bytes{2});
        EXPECT_EQ(audio[1].bytes, Bytes{5});
        // 2048 less 1024.
        EXPECT_EQ(audio[1].timestamp, 1024u);   // from the first audio packet
        for (const auto& f : run.sink.frames()) {
            EXPECT_EQ(f.payloadType, 96);
            EXPECT_EQ(f.discontinuity, 0);
        }
        // Three video packets and two audio ones: each socket pair counts only its own.
        EXPECT_EQ(run.video->getRecvCount(), 3);
        EXPECT_EQ(run.audio->getRecvCount(), 2);
        EXPECT_EQ(run.video->getLostCount(), 0);
        EXPECT_EQ(run.audio->getLostCount(), 0);
    }
}

// With distinct payload types, a packet that carries the other medium's type on a socket pair is
// no packet of either stream.
TEST_F(ReceiveLoop, OtherMediumsPayloadTypeOnASocketPairIsDropped)
{
    perMedium = true;
    start();
    ASSERT_EQ(setupResult, 0);
    // Type 97 arrives on the video pair and type 96 on the audio pair, each carrying the other
    // medium's type.
    ASSERT_TRUE(sender.send(rtpPacket(97, 700, 0, kVideoSsrc, true, {9}), videoPort));
    ASSERT_TRUE(sender.send(rtpPacket(96, 800, 0, kAudioSsrc, true, {8}), audioPort));
    sendAudio(1, 0, true, {2});
    flushVideo(1);
    ASSERT_TRUE(waitFor([&] { return sink.count() == 2; }));
    EXPECT_EQ(sink.framesOfMedium(0).at(0).bytes, Bytes{0xAA});
    EXPECT_EQ(sink.framesOfMedium(1).at(0).bytes, Bytes{2});
    // One each, so neither crossed packet was counted or set a sequence base.
    EXPECT_EQ(video->getRecvCount(), 1);
    EXPECT_EQ(audio->getRecvCount(), 1);
    EXPECT_EQ(video->getLostCount(), 0);
    EXPECT_EQ(audio->getLostCount(), 0);
}

TEST_F(ReceiveLoop, TimestampWrapIsCounted)
{
    start();
    ASSERT_EQ(setupResult, 0);
    // The second timestamp is below the first, so the 32-bit wrap must be carried into the frame
    // time.
    sendVideo(1, 0xFFFFFF00u, true);
    sendVideo(2, 0x100u, true);
    ASSERT_TRUE(waitFor([&] { return sink.count() == 2; }));
    auto f = sink.frames();
    EXPECT_EQ(f[0].timestamp, 0u);
    EXPECT_EQ(f[1].timestamp, 0x200u);   // 1 00000100 less the base FFFFFF00
}

TEST_F(ReceiveLoop, FullHeldTableIsDroppedLikeASequenceJump)
{
    start();
    ASSERT_EQ(setupResult, 0);
    // 501 unmarked packets, 1000 to 1500, one payload byte each, are enough to fill the held
    // table.
    for (int i = 0; i < 501; ++i)
        sendVideo(static_cast<uint16_t>(1000 + i), 0, false, {uint8_t(i)});
    sendVideo(1501, 0, true, {0xFE});
    ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
    auto f = sink.frames();
    // Of the held packets only 1500 is kept with the marked one. The earlier ones are dropped as
    // after a gap, and the frame is flagged.
    EXPECT_EQ(f[0].bytes, (Bytes{uint8_t(500), 0xFE}));
    EXPECT_EQ(f[0].sequenceNumber, 1500u);
    EXPECT_EQ(f[0].discontinuity, 1);
    // No number is missing, so nothing counts as lost; 1000 to 1501 is 502 received.
    EXPECT_EQ(video->getLostCount(), 0);
    EXPECT_EQ(video->getRecvCount(), 502);
    sendVideo(1502, 0, true);
    ASSERT_TRUE(waitFor([&] { return sink.count() == 2; }));
    EXPECT_EQ(sink.frames()[1].discontinuity, 0);
}

TEST_F(ReceiveLoop, FrameWithoutMemoryIsDroppedAndTheLoopGoesOn)
{
    start();
    ASSERT_EQ(setupResult, 0);
    // Allocation fails for this one-packet frame; the loop must still take the packets after it.
    sink.failAlloc = true;
    sendVideo(1, 0, true);
    ASSERT_TRUE(waitFor([&] { return sink.allocCalls == 1; }));
    sink.failAlloc = false;
    // Allocation now succeeds but the data callback fails, so the allocated element must come back
    // through the release callback.
    sink.failData = true;
    sendVideo(2, 0, false);
    sendVideo(3, 0, true);
    ASSERT_TRUE(waitFor([&] { return sink.released == 1; }));   // the element came back
    sink.failData = false;
    sendVideo(4, 0, true, {4});
    ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
    EXPECT_EQ(sink.frames()[0].bytes, Bytes{4});
    // One allocation per completed frame: packet 1, then 2 and 3 together, then 4.
    EXPECT_EQ(sink.allocCalls, 3);
    // Packets 1 to 4 are counted even though their frames were dropped.
    EXPECT_EQ(video->getRecvCount(), 4);
}

TEST_F(ReceiveLoop, SenderReportsPutVideoOnTheAudioTimeLine)
{
    start();
    ASSERT_EQ(setupResult, 0);
    // Before any report the video frame counts from its own first packet.
    sendVideo(1, 1000, true);
    ASSERT_TRUE(waitFor([&] { return sink.countOf(96) == 1; }));
    EXPECT_EQ(sink.frames()[0].timestamp, 0u);

    // Audio: the report maps RTP 441000 to wall clock 100000 s; the first audio packet is
    // 100 ms later, at 100000.1 s.
    ASSERT_TRUE(sender.send(nettest::rtcpSenderReport(kAudioSsrc, 100000, 0, 441000), audioPort + 1));
    // 445410 less 441000 is 4410 units, which at 44100 Hz is 0.1 s after the report's point.
    sendAudio(1, 445410, true);
    ASSERT_TRUE(waitFor([&] { return sink.countOf(97) == 1; }));

    // Video: the report maps RTP 1800000 to wall clock 100000.5 s.
    ASSERT_TRUE(sender.send(nettest::rtcpSenderReport(kVideoSsrc, 100000, 0x80000000u, 1800000), videoPort + 1));
    // The report's own point, 100000.5 s, since 0x80000000 is half of the 32-bit fraction.
    sendVideo(2, 1800000, true);
    // 9000 units at 90 kHz is the 0.1 s step.
    sendVideo(3, 1809000, true);
    ASSERT_TRUE(waitFor([&] { return sink.countOf(96) == 3; }));
    std::vector<uint64_t> videoTimes;
    for (const auto& f : sink.frames())
        if (f.payloadType == 96)
            videoTimes.push_back(f.timestamp);
    // 0.4 s (36000 units at 90 kHz) after the first audio packet, then 0.1 s later.
    EXPECT_EQ(videoTimes[1], 36000u);
    EXPECT_EQ(videoTimes[2], 45000u);
}

TEST_F(ReceiveLoop, ZeroClockRateSkipsReportsAndAlignment)
{
    // The video rtpmap has no rate, so video's clock rate is zero. Its report below is skipped,
    // and its frames keep counting from the first video packet.
    start("MP4V-ES", "mpeg4-generic/44100/2");
    ASSERT_EQ(setupResult, 0);
    ASSERT_TRUE(sender.send(nettest::rtcpSenderReport(kAudioSsrc, 100000, 0, 441000), audioPort + 1));
    sendAudio(1, 445410, true);
    ASSERT_TRUE(waitFor([&] { return sink.countOf(97) == 1; }));
    ASSERT_TRUE(sender.send(nettest::rtcpSenderReport(kVideoSsrc, 100000, 0, 1800000), videoPort + 1));
    sendVideo(1, 1000, true);
    sendVideo(2, 4000, true);
    ASSERT_TRUE(waitFor([&] { return sink.countOf(96) == 2; }));
    std::vector<uint64_t> videoTimes;
    for (const auto& f : sink.frames())
        if (f.payloadType == 96)
            videoTimes.push_back(f.timestamp);
    EXPECT_EQ(videoTimes[0], 0u);
    // 4000 less 1000, with no shift from either report.
    EXPECT_EQ(videoTimes[1], 3000u);
}

TEST_F(ReceiveLoop, MulticastGroupWithTtlIsJoined)
{
    std::mt19937 rng(std::random_device{}());
    // The low bit is forced on, so the last octet is odd and never 0.
    uint32_t group = 0xEFFF0000u | (rng() & 0xFFFE) | 1;   // 239.255.x.y
    std::string text = std::to_string(group >> 24) + "." + std::to_string((group >> 16) & 255) + "." +
                       std::to_string((group >> 8) & 255) + "." + std::to_string(group & 255);
    // The "/1" after the group is the TTL in the c= line.
    start("MP4V-ES/90000", "mpeg4-generic/44100/2", text + "/1");
    EXPECT_EQ(session->getServerAddress(), group);
    // A refused join fails the test with the group named instead of a bare code.
    if (setupResult == 13000000 + ERR_RTP_MULTICASTJOINFAILED)
        GTEST_FAIL() << "this machine refuses to join " << text;
    ASSERT_EQ(setupResult, 0);
    int loop = 1;
    // Without loopback on the sending socket, this host would not receive its own multicast
    // packets.
    setsockopt(sender.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    // Sends now go to the group instead of loopback.
    target = group;
    sendVideo(7, 0, true, {0x42});
    ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
    EXPECT_EQ(sink.frames()[0].bytes, Bytes{0x42});
}

TEST_F(ReceiveLoop, SdpOnlyPortInUseFailsTheSetUp)
{
    // Set before start(), so the harness uses this pair and puts audio on videoPort + 2, which
    // holder binds first.
    videoPort = nettest::freeEvenPortPair(2);
    ASSERT_GT(videoPort, 0);
    RTPSession holder;
    ASSERT_EQ(holder.Create(videoPort + 2, 0, 0), 0);   // the audio port, without address reuse
    start();
    // setup() must fail when binding the audio port.
    EXPECT_EQ(setupResult, 13000000 + ERR_RTP_CANTBINDSOCKET);
}

} // namespace
