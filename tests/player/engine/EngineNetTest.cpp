// rtsp:// URLs played through the engine against the GStreamer RTSP server on loopback: the real
// source factory, the network source and the GDI renderer on a windowless canvas, with the sound
// device and the clock in virtual time kept in step with the wall clock (the network is real).
#include "tests/fixtures/media/MediaFixtures.h"
#include "tests/player/engine/EngineFakes.h"
#include "tests/player/net/RtspServerFixture.h"

#include "player/media/CNetSource.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace enginetest;
using Verdict = CPlayerEngine::Timing::Verdict;

namespace {

struct Playback {
    std::vector<int> shown;      // positions of the pictures shown
    int bufferingTicks = 0;
    bool ended = false;          // tick() said playback is over
};

class EngineNet : public nettest::RtspServerFixture<EngineNet> {
protected:
    static void SetUpTestSuite()
    {
        makeClip("engine-net", "176x144", 4, "40k");
        const std::string n = fixtures::run("ffprobe -v error -select_streams v -count_packets -show_entries "
                                            "stream=nb_read_packets -of csv=p=0 " + clip);
        videoPackets = n.empty() ? -1 : std::stoi(n);
    }
    void SetUp() override
    {
        ASSERT_EQ(clipResult, 0);
        ASSERT_EQ(videoPackets, 100);
        ASSERT_NO_FATAL_FAILURE(startServer());
        h.engine->setUdpPort(udp);
    }
    std::string url(const char* mount) const { return "rtsp://127.0.0.1:" + port + "/" + mount; }

    // The playback thread: a tick per wall-clock millisecond (fewer when ticks are slow), until
    // playback ends; onTick may act on the wall clock between ticks.
    Playback playToEnd(const std::function<void(const Playback&)>& onTick = {})
    {
        Playback r;
        const auto start = std::chrono::steady_clock::now();
        int64_t virtualMs = 0;
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const int64_t wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
            if (wallMs > 60000) {
                ADD_FAILURE() << "playback did not end";
                return r;
            }
            if (virtualMs >= wallMs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // Virtual time is the wall clock's at every tick, as the source's stall clock is.
            for (; virtualMs < wallMs; ++virtualMs)
                h.step();
            if (!h.engine->tick()) {
                r.ended = true;
                return r;
            }
            const auto& t = h.engine->getTiming();
            if (t.verdict == Verdict::Due)
                r.shown.push_back(t.dueMs);
            if (t.verdict == Verdict::Buffering)
                ++r.bufferingTicks;
            if (onTick)
                onTick(r);
        }
    }

    static int videoPackets;
    Harness h{false};
};

int EngineNet::videoPackets = 0;

class EngineNetMounts : public EngineNet, public ::testing::WithParamInterface<const char*> {};

TEST_P(EngineNetMounts, AUserOpensAUrlAndSeesAndHearsItToTheEnd)
{
    h.engine->setBufferMs(500);
    h.engine->setTimeoutMs(1000);
    const std::string videoES = (dir / (std::string(GetParam()) + ".m4v")).string();
    h.engine->setVideoESFile(videoES.c_str());
    ASSERT_TRUE(h.engine->openUrl(url(GetParam()).c_str()));
    CMediaSource* source = h.engine->getSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(std::string(source->name), url(GetParam()));
    EXPECT_TRUE(source->hasVideo);
    EXPECT_TRUE(source->hasAudio);
    ASSERT_NE(h.engine->getRenderer(), nullptr);
    ASSERT_NE(h.engine->getAudioOut(), nullptr);
    ASSERT_TRUE(h.engine->play());
    const Playback r = playToEnd();
    EXPECT_TRUE(r.ended);
    ASSERT_FALSE(r.shown.empty());
    // Every picture the file holds, the first one shown at open included. A sanitizer build
    // runs several times slower on a loaded machine: slow ticks let the pictures fall behind the
    // sound, and the stream closes once its sound has ended, with the last few pictures unshown
    // (6 of 100 seen in CI). A tenth is still far from a stream that stops being shown.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    EXPECT_GE(static_cast<int>(r.shown.size()) + 1, videoPackets - videoPackets / 10);
    EXPECT_LE(static_cast<int>(r.shown.size()) + 1, videoPackets);
#else
    EXPECT_EQ(static_cast<int>(r.shown.size()) + 1, videoPackets);
#endif
    for (size_t i = 1; i < r.shown.size(); ++i)
        EXPECT_GT(r.shown[i], r.shown[i - 1]) << "picture " << i;
    EXPECT_EQ(h.engine->getSource(), nullptr) << "the stream was not closed at its end";
    EXPECT_EQ(std::stoi(fixtures::run("ffprobe -v error -f m4v -count_frames -show_entries stream=nb_read_frames "
                                      "-of csv=p=0 " + videoES)),
              videoPackets);
}

INSTANTIATE_TEST_SUITE_P(Mounts, EngineNetMounts, ::testing::Values("generic", "latm"));

TEST_F(EngineNet, AStallHoldsThePictureAndResumes)
{
    h.engine->setBufferMs(1000);
    h.engine->setTimeoutMs(4000);
    ASSERT_TRUE(h.engine->openUrl(url("generic").c_str()));
    ASSERT_TRUE(h.engine->play());
    bool stopped = false, continued = false;
    std::chrono::steady_clock::time_point stoppedAt;
    size_t shownBeforeContinue = 0;
    int bufferingWhileStopped = 0;
    const Playback r = playToEnd([&](const Playback& now) {
        if (!stopped && now.shown.size() == 20) {
            ::kill(server->pid(), SIGSTOP);
            stopped = true;
            stoppedAt = std::chrono::steady_clock::now();
        }
        if (stopped && !continued) {
            bufferingWhileStopped += h.engine->getTiming().verdict == Verdict::Buffering;
            if (std::chrono::steady_clock::now() - stoppedAt >= std::chrono::seconds(3)) {
                ::kill(server->pid(), SIGCONT);
                continued = true;
                shownBeforeContinue = now.shown.size();
            }
        }
    });
    ASSERT_TRUE(continued);
    EXPECT_GT(bufferingWhileStopped, 0) << "the stall was not noticed";
    EXPECT_GT(r.shown.size(), shownBeforeContinue + 20) << "playing did not resume";
    EXPECT_EQ(static_cast<int>(r.shown.size()) + 1, videoPackets);
}

TEST_F(EngineNet, AStallPastTheLimitClosesTheStream)
{
    h.engine->setBufferMs(300);
    h.engine->setTimeoutMs(700);
    ASSERT_TRUE(h.engine->openUrl(url("latm").c_str()));
    ASSERT_TRUE(h.engine->play());
    const Playback r = playToEnd([&](const Playback& now) {
        if (now.shown.size() == 10 && now.bufferingTicks == 0)
            ::kill(server->pid(), SIGSTOP);
    });
    EXPECT_TRUE(r.ended);
    EXPECT_LT(static_cast<int>(r.shown.size()), videoPackets);
    EXPECT_GT(r.bufferingTicks, 0);
    EXPECT_EQ(h.engine->getSource(), nullptr);
    ::kill(server->pid(), SIGCONT);
}

TEST_F(EngineNet, StopThenPlayReopensOnTheSamePort)
{
    h.engine->setBufferMs(300);
    h.engine->setTimeoutMs(1000);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(h.engine->openUrl(url("generic").c_str())) << "round " << round;
        ASSERT_TRUE(h.engine->play());
        EXPECT_EQ(h.engine->getUdpPort(), udp);
        int shown = 0;
        const auto start = std::chrono::steady_clock::now();
        while (shown < 10 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            h.step();
            ASSERT_TRUE(h.engine->tick());
            shown += h.engine->getTiming().verdict == Verdict::Due;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(shown, 10) << "round " << round;
        ASSERT_TRUE(h.engine->stop());
        ASSERT_TRUE(h.engine->close());
    }
}

}  // namespace
