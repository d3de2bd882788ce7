// The network source playing an MP4 file (MPEG-4 Visual and AAC made by the ffmpeg CLI) served
// over RTSP by servers nobody here wrote: VLC, which gives video and audio the same payload type,
// the GStreamer RTSP server with the same and with distinct payload types, and a relay that
// passes on what ffmpeg publishes to it (no base URL, relative controls, a session per SETUP
// without the Session header). Each must give moving pictures and the file's tone.
#include "player/media/CAudioBuffer.h"
#include "player/media/CMediaSource.h"
#include "tests/player/net/FrameSink.h"
#include "tests/player/net/RelayServer.h"
#include "tests/player/net/RtspServerFixture.h"
#include "tests/player/net/VlcServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 176, kHeight = 144;
constexpr int kToneHz = 440;

enum class Server { Vlc, GStreamer, Relay };

struct Peer {
    const char* name;
    Server server;
    bool latm;              // AAC as MP4A-LATM, else mpeg4-generic
    int audioPayloadType;   // video is 96 from every server
};

const Peer kPeers[] = {
    {"VlcMpeg4Generic", Server::Vlc, false, 96},
    {"VlcLatm", Server::Vlc, true, 96},
    {"GStreamerSharedPayloadType", Server::GStreamer, false, 96},
    {"GStreamerLatmSharedPayloadType", Server::GStreamer, true, 96},
    {"GStreamerDistinctPayloadTypes", Server::GStreamer, false, 97},
    {"RelayOfFfmpegRecord", Server::Relay, false, 97},
    {"RelayOfFfmpegRecordLatm", Server::Relay, true, 97},
};

void PrintTo(const Peer& peer, std::ostream* os) { *os << peer.name; }

// What the source gave: pictures (YUY2) and decoded sound.
struct Heard {
    int pictures = 0;
    int bright = 0;              // pictures whose mean luma is well above black
    bool moving = false;         // a bright picture that differs from the first bright one
    int64_t soundSamples = 0;    // samples of blocks that carry the tone
    int64_t risingCrossings = 0; // of the first channel, within those blocks
};

double meanLuma(const uint8_t* yuy2, size_t bytes)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; i += 2)
        sum += yuy2[i];
    return double(sum) / double(bytes / 2);
}

// Pulls pictures and sound as the engine does, without waiting in the source, until enough of
// both has come or the stream ends.
Heard pull(CMediaSource& s, int pictures, int64_t samples)
{
    Heard h;
    std::vector<uint8_t> first;
    const int channels = s.decodedChannels > 0 ? s.decodedChannels : 1;
    int16_t previous = 0;
    nettest::SourceDrain drain;
    drain.giveUpMs = 30000;
    drain.wantPicture = [&] { return h.pictures < pictures; };
    drain.wantSound = [&](bool) { return h.soundSamples < samples; };
    drain.picture = [&](const uint8_t* frame, size_t bytes, int) {
        ++h.pictures;
        if (meanLuma(frame, bytes) > 60.0) {
            ++h.bright;
            if (first.empty())
                first.assign(frame, frame + bytes);
            else if (!std::equal(first.begin(), first.end(), frame))
                h.moving = true;
        }
    };
    drain.sound = [&](const CAudioBuffer* blocks, int) {
        for (const CAudioBuffer* b = blocks; b; b = b->next) {
            const auto* pcm = reinterpret_cast<const int16_t*>(b->data);
            const size_t n = b->size / (2 * size_t(channels));
            int peak = 0;
            for (size_t i = 0; i < n * channels; ++i)
                peak = std::max(peak, std::abs(int(pcm[i])));
            // Not the source's fill for missing sound, nor the decoder's quiet first
            // frame: the tone is at about -18 dBFS.
            if (peak < 1000)
                continue;
            for (size_t i = 0; i < n; ++i) {
                const int16_t v = pcm[i * channels];
                h.risingCrossings += previous < 0 && v >= 0;
                previous = v;
            }
            h.soundSamples += int64_t(n);
        }
    };
    nettest::drainSource(s, drain);
    return h;
}

class PeerPlayback : public nettest::RtspServerFixture<PeerPlayback>, public ::testing::WithParamInterface<Peer> {
protected:
    static void SetUpTestSuite()
    {
        // Outside the build tree: VLC runs as nobody, who must be able to read the clip.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zu-net-peers-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return;
        dir = pattern;
        ::chmod(dir.c_str(), 0755);
        clip = (dir / "clip.mp4").string();
        // Ten seconds: VLC streams live from its start, and the source must find enough left.
        clipResult = nettest::makeServedClip(clip, std::to_string(kWidth) + "x" + std::to_string(kHeight), 10, "200k");
        ::chmod(clip.c_str(), 0644);
    }
    void SetUp() override { ASSERT_EQ(clipResult, 0) << "ffmpeg could not make the test clip"; }
};

TEST_P(PeerPlayback, PicturesAndSoundOfTheServedFile)
{
    const Peer& peer = GetParam();
    std::unique_ptr<nettest::VlcRtspServer> vlc;
    std::unique_ptr<nettest::RelayServer> relay;
    std::string base, name;
    if (peer.server == Server::Relay) {
        relay = std::make_unique<nettest::RelayServer>(clip, peer.latm);
        ASSERT_EQ(relay->error(), "");
        base = relay->base();
        name = nettest::RelayServer::kName;
        ASSERT_NO_FATAL_FAILURE(pickUdpPorts());
    } else if (peer.server == Server::Vlc) {
        vlc = std::make_unique<nettest::VlcRtspServer>(clip, dir, peer.latm);
        ASSERT_EQ(vlc->error(), "");
        base = vlc->base();
        name = nettest::VlcRtspServer::kName;
        ASSERT_NO_FATAL_FAILURE(pickUdpPorts());
    } else {
        ASSERT_NO_FATAL_FAILURE(startServer(peer.audioPayloadType));
        base = "rtsp://127.0.0.1:" + port;
        name = peer.latm ? "latm" : "generic";
    }
    std::unique_ptr<CMediaSource> s(CMediaSource::createInstance(base.c_str(), name.c_str(), OF_YUY2, 0, udp, 500,
                                                                 3000, "", "", "", "", 0, 64, 48, nullptr));
    ASSERT_NE(s, nullptr) << "the stream could not be opened";
    ASSERT_TRUE(s->hasVideo);
    ASSERT_TRUE(s->hasAudio);
    EXPECT_EQ(s->pictureWidth, kWidth);
    EXPECT_EQ(s->pictureHeight, kHeight);
    EXPECT_EQ(s->decodedRate, 44100);

    const Heard h = pull(*s, 50, 44100);
    EXPECT_EQ(h.pictures, 50);
    // The first pictures may be black until a key picture comes (VLC and the relay join
    // mid-stream).
    EXPECT_GE(h.bright, 35) << "of " << h.pictures << " pictures";
    EXPECT_TRUE(h.moving);
    ASSERT_GE(h.soundSamples, 44100) << "a second of decoded sound";
    const double hz = double(h.risingCrossings) * s->decodedRate / double(h.soundSamples);
    EXPECT_NEAR(hz, kToneHz, kToneHz * 0.05) << "the tone of the file";
    EXPECT_EQ(s->getVideoLostCount(), 0);
    EXPECT_EQ(s->getAudioLostCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, PeerPlayback, ::testing::ValuesIn(kPeers),
                         [](const ::testing::TestParamInfo<Peer>& info) { return std::string(info.param.name); });

} // namespace
