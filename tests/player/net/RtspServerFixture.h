#pragma once
// A test suite that serves one clip over RTSP on loopback: the clip is made once per suite, each
// test starts the GStreamer server on it and reads its port, and picks free UDP ports for the
// receiving side. Suite is the fixture itself, so that each suite keeps its own clip.
#include "tests/platform/rtp/UdpTestPeer.h"
#include "tests/player/net/ServedClip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace nettest {

template <class Suite>
class RtspServerFixture : public ::testing::Test {
protected:
    // Makes the suite's clip as clip.mp4 in a folder of the build tree named after the suite and
    // this process; see makeServedClip.
    static void makeClip(const std::string& folder, const std::string& size, int seconds,
                         const std::string& videoBitrate, int encoderThreads = 0)
    {
        dir = std::filesystem::path(ZU_TEST_BINARY_DIR) / (folder + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        clip = (dir / "clip.mp4").string();
        clipResult = makeServedClip(clip, size, seconds, videoBitrate, encoderThreads);
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }

    // The GStreamer server on the clip, with its port read, and a pair of UDP ports to receive on.
    void startServer(int audioPayloadType = 97)
    {
        server = std::make_unique<ChildProcess>(rtspServerCommand(clip, audioPayloadType));
        ASSERT_TRUE(server->started());
        // Python with GStreamer took 14 s to start on two cores shared with two other test runs.
        port = server->readLine(60000);
        ASSERT_FALSE(port.empty()) << "the RTSP server did not start";
        pickUdpPorts();
    }
    // Two even-numbered pairs of free UDP ports from udp on: video's RTP and RTCP, then audio's.
    void pickUdpPorts()
    {
        udp = freeEvenPortPair(2);
        ASSERT_GT(udp, 0);
    }

    inline static std::filesystem::path dir;
    inline static std::string clip;
    inline static int clipResult = -1;
    std::unique_ptr<ChildProcess> server;
    std::string port;
    int udp = 0;
};

} // namespace nettest
