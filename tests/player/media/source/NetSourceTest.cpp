// The network source against real peers on loopback: the GStreamer RTSP server serving an MP4
// file (audio as mpeg4-generic and as MP4A-LATM) and the ffmpeg CLI sending RTP described by its
// SDP file. The source is driven as the engine drives it: pictures and sound until both end,
// no call waiting for the network.
#include "platform/pipexa/CIOStrmPin.h"
#include "player/media/CNetSource.h"
#include "player/net/CRtpFrame.h"
#include "player/net/RtpUnpack.h"
#include "tests/fixtures/media/MediaFixtures.h"
#include "tests/platform/rtp/UdpTestPeer.h"
#include "tests/player/net/FrameSink.h"
#include "tests/player/net/RtspServerFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using nettest::ChildProcess;
namespace fs = std::filesystem;

struct Played {
    int pictures = 0;
    std::vector<int> positions;
    int64_t samples = 0;
    int bufferingFailures = 0;
};

// Plays pictures (YUY2) and sound until both have ended; onPicture runs after each picture.
Played playToEnd(CMediaSource& s, const std::function<void(const Played&)>& onPicture = {})
{
    Played p;
    int audioMs = 0;
    nettest::SourceDrain drain;
    // Sound is asked for at most 200 ms ahead of the pictures, as the engine keeps it.
    drain.wantSound = [&](bool picturesEnded) {
        return picturesEnded || audioMs <= (p.positions.empty() ? 0 : p.positions.back()) + 200;
    };
    drain.picture = [&](const uint8_t*, size_t, int pos) {
        ++p.pictures;
        p.positions.push_back(pos);
        if (onPicture)
            onPicture(p);
    };
    drain.sound = [&](const CAudioBuffer* blocks, int pos) {
        // Decoded sound only: the source pads with silence where sound is missing.
        for (const CAudioBuffer* b = blocks; b; b = b->next)
            if (std::any_of(b->data, b->data + b->size, [](unsigned char c) { return c != 0; }))
                p.samples += b->size / (2 * s.decodedChannels);
        audioMs = pos;
    };
    drain.buffering = [&] { ++p.bufferingFailures; };
    nettest::drainSource(s, drain);
    return p;
}

// Whether some socket is bound to the UDP port, read from the kernel's table: probing by binding
// could take the port from the receiver that is about to bind it.
bool udpPortBound(int port)
{
    std::ifstream table("/proc/net/udp");
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
            return true;
    }
    return false;
}

int64_t probeCount(const std::string& args)
{
    const std::string out = fixtures::run("ffprobe -v error " + args + " -of csv=p=0");
    return out.empty() ? -1 : std::stoll(out);
}

class NetSource : public nettest::RtspServerFixture<NetSource> {
protected:
    static void SetUpTestSuite()
    {
        // Four seconds of a moving 176x144 picture: small pictures that payloaders pack several
        // to a packet. AAC mono at 44100 Hz.
        makeClip("net-source", "176x144", 4, "40k");
        videoPackets = probeCount("-select_streams v -count_packets -show_entries stream=nb_read_packets " + clip);
        audioPackets = probeCount("-select_streams a -count_packets -show_entries stream=nb_read_packets " + clip);
        const auto pcm = fixtures::bytes("ffmpeg -v error -i " + clip + " -map 0:a -f s16le -ac 1 -");
        fileSamples = static_cast<int64_t>(pcm.size() / 2);
    }
    void SetUp() override
    {
        ASSERT_EQ(clipResult, 0) << "ffmpeg could not make the test clip";
        ASSERT_EQ(videoPackets, 100);
        ASSERT_GT(audioPackets, 100);
    }

    std::unique_ptr<CMediaSource> openUrl(const std::string& mount, int udpPort, int bufferMs, int timeoutMs,
                                          const std::string& videoES = "", const std::string& audioES = "")
    {
        const std::string base = "rtsp://127.0.0.1:" + port;
        return std::unique_ptr<CMediaSource>(CMediaSource::createInstance(
            base.c_str(), mount.c_str(), OF_YUY2, 0, udpPort, bufferMs, timeoutMs, videoES.c_str(), audioES.c_str(),
            "", "", 0, 64, 48, nullptr));
    }
    void expectWholeClip(const Played& p)
    {
        EXPECT_EQ(p.pictures, videoPackets);
        for (size_t i = 1; i < p.positions.size(); ++i)
            ASSERT_GT(p.positions[i], p.positions[i - 1]) << "picture " << i;
        EXPECT_NEAR(static_cast<double>(p.samples), static_cast<double>(fileSamples), 1024.0);
    }
    void playMount(const std::string& mount, const char* encoding);

    static int64_t videoPackets, audioPackets, fileSamples;
};

int64_t NetSource::videoPackets = 0, NetSource::audioPackets = 0, NetSource::fileSamples = 0;

void NetSource::playMount(const std::string& mount, const char* encoding)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const std::string videoES = (dir / (mount + ".m4v")).string(), audioES = (dir / (mount + ".aac")).string();
    auto s = openUrl(mount, udp, 500, 1000, videoES, audioES);
    ASSERT_NE(s, nullptr);
    auto* net = dynamic_cast<CNetSource*>(s.get());
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(std::string(s->name), "rtsp://127.0.0.1:" + port + "/" + mount);
    EXPECT_TRUE(s->isNetwork);
    EXPECT_TRUE(s->hasVideo);
    EXPECT_TRUE(s->hasAudio) << encoding;
    EXPECT_EQ(s->pictureWidth, 176);
    EXPECT_EQ(s->pictureHeight, 144);
    EXPECT_EQ(s->displayWidth, 176);
    EXPECT_EQ(s->decodedRate, 44100);
    EXPECT_EQ(s->decodedChannels, 1);
    EXPECT_EQ(net->bufferingLimitMs(), 1500);

    const Played p = playToEnd(*s);
    expectWholeClip(p);
    EXPECT_GT(s->getVideoRecvCount(), 0);
    EXPECT_LT(s->getVideoRecvCount(), videoPackets) << "pictures packed several to a packet";
    EXPECT_EQ(s->getVideoLostCount(), 0);
    // One unit to a packet from this server.
    const int64_t units = s->getAudioRecvCount();
    EXPECT_GT(units, 100);
    EXPECT_EQ(s->getAudioLostCount(), 0);
    s.reset();

    // The saved streams play from their first byte.
    EXPECT_EQ(probeCount("-f m4v -count_frames -show_entries stream=nb_read_frames " + videoES), p.pictures);
    EXPECT_EQ(fixtures::run("ffprobe -v error -show_entries format=format_name -of csv=p=0 " + audioES), "aac\n");
    EXPECT_EQ(probeCount("-count_packets -show_entries stream=nb_read_packets " + audioES), units);
}

TEST_F(NetSource, GStreamerServerWithMpeg4GenericAudio) { playMount("generic", "MPEG4-GENERIC"); }

TEST_F(NetSource, GStreamerServerWithLatmAudio) { playMount("latm", "MP4A-LATM"); }

TEST_F(NetSource, FfmpegSenderWithSeveralAudioUnitsPerPacket)
{
    ASSERT_NO_FATAL_FAILURE(pickUdpPorts());
    const std::string sdp = (dir / ("ffmpeg-" + std::to_string(udp) + ".sdp")).string();
    auto sender = [&](bool whole) { return nettest::rtpSenderCommand(clip, udp, sdp, whole); };
    // A short first run writes the description.
    ASSERT_EQ(ChildProcess::run(sender(false)), 0);
    ASSERT_TRUE(fs::exists(sdp));

    // The source waits for its buffer in its constructor: the sender starts once it listens.
    std::unique_ptr<CMediaSource> s;
    std::thread opener([&] {
        s.reset(CMediaSource::createInstance(nullptr, sdp.c_str(), OF_YUY2, 0, 0, 500, 3000, "", "", "", "", 0, 64,
                                             48, nullptr));
    });
    const bool listening = nettest::waitFor([&] { return udpPortBound(udp) && udpPortBound(udp + 2); }, 10000);
    ChildProcess run(sender(true));
    opener.join();
    ASSERT_TRUE(listening);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->name), sdp);
    EXPECT_TRUE(s->hasVideo);
    EXPECT_TRUE(s->hasAudio);
    EXPECT_EQ(s->duration, 2000000000);
    const Played p = playToEnd(*s);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(p.pictures, videoPackets);
    for (size_t i = 1; i < p.positions.size(); ++i)
        ASSERT_GT(p.positions[i], p.positions[i - 1]) << "picture " << i;
    // Several units to a packet, every one decoded. The sender never sends the units it still
    // holds when its input ends (it sends a packet only when the next unit comes), so up to one
    // packet's worth is missing at the end.
    const int64_t packets = s->getAudioRecvCount();
    EXPECT_LT(packets * 4, audioPackets);
    EXPECT_EQ(s->getAudioLostCount(), 0);
    EXPECT_LE(p.samples, fileSamples + 1024);
    EXPECT_GE(p.samples, fileSamples - 1024 * (audioPackets / packets + 1));
}

TEST_F(NetSource, StopThenPlayReopensOnTheSamePort)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    for (int round = 0; round < 2; ++round) {
        auto s = openUrl("generic", udp, 300, 1000);
        ASSERT_NE(s, nullptr) << "round " << round;
        std::vector<uint8_t> frame(176 * 144 * 2);
        int pos = 0, shown = 0;
        ASSERT_TRUE(nettest::waitFor([&] {
            if (s->getVideoFrame(FM_NEXT, 352, nullptr, 0, 0, frame.data(), &pos))
                ++shown;
            return shown >= 10;
        }, 10000)) << "round " << round;
    }
}

TEST_F(NetSource, AStallBuffersAndResumes)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    auto s = openUrl("generic", udp, 1000, 4000);
    ASSERT_NE(s, nullptr);
    int failuresWhileStopped = -1, shownInStall = 0;
    bool stopped = false;
    const Played p = playToEnd(*s, [&](const Played& now) {
        if (now.pictures != 20)
            return;
        // The server stops for three seconds: once the buffered pictures are shown every call
        // returns at once with the buffering state, and playing goes on afterwards.
        ::kill(server->pid(), SIGSTOP);
        stopped = true;
        std::vector<uint8_t> frame(176 * 144 * 2);
        int pos = 0, failures = 0;
        for (int calls = 0; calls < 200 && failures < 5; ++calls) {
            if (s->getVideoFrame(FM_NEXT, s->pictureWidth * 2, nullptr, 0, 0, frame.data(), &pos)) {
                ++shownInStall;
                continue;
            }
            if (!s->isBuffering())
                break;
            ++failures;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
        failuresWhileStopped = failures;
        ::kill(server->pid(), SIGCONT);
    });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(failuresWhileStopped, 5) << "a call waited or ended instead of buffering";
    EXPECT_EQ(p.pictures + shownInStall, videoPackets) << "playing did not go on after the stall";
    EXPECT_GT(p.bufferingFailures, 0);
}

TEST_F(NetSource, AStallPastTheLimitEndsTheStream)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    auto s = openUrl("latm", udp, 300, 700);
    ASSERT_NE(s, nullptr);
    const Played p = playToEnd(*s, [&](const Played& now) {
        if (now.pictures == 10)
            ::kill(server->pid(), SIGSTOP);
    });
    EXPECT_LT(p.pictures, videoPackets);
    EXPECT_FALSE(s->isBuffering());
    s.reset();   // TEARDOWN to a server that does not answer: no hang
    ::kill(server->pid(), SIGCONT);
}

// Frames handed to the source's frame callback as the receive thread hands them: the VOPs of
// the clip's video, with a source described by SDP text alone (buffer time and time-out 0, so
// nothing is waited for and what arrived is decoded to the end).
class FedFrames : public NetSource {
protected:
    void SetUp() override
    {
        NetSource::SetUp();
        // The stream with its headers in front of each intra picture, as the server sends it.
        es = fixtures::bytes("ffmpeg -v error -i " + clip + " -map 0:v -c copy -bsf:v dump_extra -f m4v -");
        ASSERT_GT(es.size(), 100u);
        const uint8_t vop[] = {0, 0, 1, 0xB6};
        const auto first = std::search(es.begin(), es.end(), std::begin(vop), std::end(vop));
        ASSERT_NE(first, es.end());
        std::string hex;
        for (auto it = es.begin(); it != first; ++it) {
            char b[3];
            std::snprintf(b, sizeof b, "%02X", *it);
            hex += b;
        }
        int resolution = 0;
        rtpunpack::splitVops(es.data(), es.size(), resolution, units);
        ASSERT_EQ(units.size(), 100u);
        const int videoPort = nettest::freeEvenPortPair(1);
        ASSERT_GT(videoPort, 0);
        const std::string sdp = "buff://v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=fed\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                "m=video " + std::to_string(videoPort) + " RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n"
                                "a=fmtp:96 profile-level-id=1;config=" + hex + "\r\n";
        source.reset(CMediaSource::createInstance(nullptr, sdp.c_str(), OF_YUY2, 0, 0, 0, 0, "", "", "", "", 0, 0, 0,
                                                  nullptr));
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->hasVideo);
    }
    void feed(size_t unit, bool discontinuous)
    {
        auto* frame = new CRtpFrame;
        const auto& u = units[unit];
        ASSERT_EQ(CIOStrmPin::allocateBufferElem(&frame->element, static_cast<int>(u.size)), 0);
        std::memcpy(frame->element->data(), es.data() + u.offset, u.size);
        frame->timestamp = unit * 3600;
        frame->discontinuity = discontinuous ? 1 : 0;
        CNetSource::videoFrameCallback(frame, source.get());
    }
    // Every picture until the video ends.
    std::vector<std::vector<uint8_t>> pictures()
    {
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> frame(176 * 144 * 2);
        int pos = 0;
        while (source->getVideoFrame(FM_NEXT, 352, nullptr, 0, 0, frame.data(), &pos) || source->isBuffering())
            if (!source->isBuffering())
                out.push_back(frame);
        return out;
    }

    std::vector<uint8_t> es;
    std::vector<rtpunpack::Unit> units;
    std::unique_ptr<CMediaSource> source;
};

TEST_F(FedFrames, ADiscontinuousFrameNeverReachesTheDecoder)
{
    for (size_t i = 0; i < 6; ++i)
        feed(i, i == 2);
    EXPECT_EQ(pictures().size(), 5u);
}

TEST_F(FedFrames, PicturesBeforeTheFirstShowableOneAreBlackYuy2)
{
    // Joining inside a group of pictures: four predicted pictures, then the next intra one.
    size_t intra = 1;
    while (intra < units.size() && (es[units[intra].offset + 4] >> 6) != 0)
        ++intra;
    ASSERT_LT(intra + 1, units.size());
    for (size_t i : {size_t(1), size_t(2), size_t(3), size_t(4), intra, intra + 1})
        feed(i, false);
    const auto shown = pictures();
    ASSERT_GE(shown.size(), 2u);
    std::vector<uint8_t> black(176 * 144 * 2);
    for (size_t i = 0; i < black.size(); ++i)
        black[i] = (i & 1) ? 0x80 : 0x00;
    size_t blacks = 0;
    while (blacks < shown.size() && shown[blacks] == black)
        ++blacks;
    EXPECT_GE(blacks, 1u) << "a picture decoded without its reference was shown";
    EXPECT_EQ(shown.size() - blacks, 2u) << "the intra picture and the one after it are shown";
}

TEST(NetSourceFactory, NamesAndUrls)
{
    std::string url;
    EXPECT_TRUE(CNetSource::joinUrl("rtsp://10.0.0.5/media", "clip", url));
    EXPECT_EQ(url, "rtsp://10.0.0.5/media/clip");
    const std::string base = "rtsp://10.0.0.5/" + std::string(230, 'm');
    EXPECT_TRUE(CNetSource::joinUrl(base.c_str(), std::string(255 - base.size() - 1, 'c').c_str(), url));
    EXPECT_EQ(url.size(), 255u);
    EXPECT_FALSE(CNetSource::joinUrl(base.c_str(), std::string(256 - base.size() - 1, 'c').c_str(), url));
    // Only "rtsp:" URLs; a URL too long for the name field is refused before any connection.
    for (const char* b : {"RTSP://127.0.0.1:1/m", "http://127.0.0.1:1/m"})
        EXPECT_EQ(CMediaSource::createInstance(b, "clip", 5, 0, 0, 0, 0, "", "", "", "", 0, 0, 0, nullptr), nullptr) << b;
    EXPECT_EQ(CMediaSource::createInstance(base.c_str(), std::string(40, 'c').c_str(), 5, 0, 0, 0, 0, "", "", "", "",
                                           0, 0, 0, nullptr),
              nullptr);
}

// An SDP text longer than the name field reaches the session whole: an audio-only stream of a
// MP4A-LATM medium whose picture carries the sound's position.
TEST(NetSourceSdp, LongSdpTextAndAudioOnly)
{
    const int udp = nettest::freeEvenPortPair(2);
    ASSERT_GT(udp, 0);
    std::string sdp = "buff://v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=" + std::string(300, 'x') +
                      "\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\na=range:npt=0-60\r\nm=audio " + std::to_string(udp) +
                      " RTP/AVP 97\r\na=rtpmap:97 MP4A-LATM/44100/1\r\n"
                      "a=fmtp:97 profile-level-id=15;object=2;cpresent=0;config=400024103FC0\r\n";
    ASSERT_GT(sdp.size(), 255u);
    uint32_t pixels[4 * 2];
    for (int i = 0; i < 8; ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    // Buffer time 0: nothing needs to have arrived.
    std::unique_ptr<CMediaSource> s(
        CMediaSource::createInstance(nullptr, sdp.c_str(), OF_RGB32, 0, 0, 0, 0, "", "", "", "", 0, 4, 2, pixels));
    ASSERT_NE(s, nullptr);
    auto* net = dynamic_cast<CNetSource*>(s.get());
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->mediaText(), sdp);
    EXPECT_EQ(std::string(s->name), sdp.substr(0, 255));
    EXPECT_FALSE(s->hasVideo);
    EXPECT_TRUE(s->hasAudio);
    EXPECT_EQ(s->duration, 60000);
    EXPECT_EQ(s->displayWidth, 4);
    EXPECT_EQ(s->displayHeight, 2);
    EXPECT_EQ(s->decodedRate, 44100);
    uint32_t out[8] = {};
    int pos = -1;
    EXPECT_TRUE(s->getVideoFrame(FM_NEXT, 16, nullptr, 0, 0, reinterpret_cast<uint8_t*>(out), &pos));
    EXPECT_EQ(pos, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], pixels[i]);
    // Nothing arrives: with buffer time and time-out 0 the sound ends at once.
    CAudioBuffer* blocks = nullptr;
    EXPECT_FALSE(s->getAudioFrame(FM_NEXT, &blocks, &pos));
    EXPECT_FALSE(s->isBuffering());
}

}  // namespace
