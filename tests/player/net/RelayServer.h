#pragma once
// An RTSP relay on loopback (the npm package rtsp-streaming-server, installed by the project's
// install script) with the ffmpeg CLI publishing a clip to it by ANNOUNCE/RECORD, in a loop and
// in real time. The relay passes ffmpeg's description on as it is: no Content-Base, no
// session-level control, relative controls ("streamid=0"); and it keeps one RTSP session only for
// SETUPs that carry the Session header.
#include "ChildProcess.h"
#include "tests/platform/rtp/UdpTestPeer.h"
#include "tests/player/net/VlcServer.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class RelayServer {
public:
    // latm: ffmpeg sends AAC as MP4A-LATM instead of mpeg4-generic.
    RelayServer(const std::string& clip, bool latm)
    {
        const int publish = freeTcpPort(), play = freeTcpPort(), rtp = freeEvenPortPair(20);
        if (publish <= 0 || play <= 0 || publish == play || rtp <= 0) {
            error_ = "no free ports for the relay";
            return;
        }
        play_ = play;
        relay_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "node", std::string(ZU_TEST_SOURCE_DIR) + "/tests/player/net/relay/relay.js", std::to_string(publish),
            std::to_string(play), std::to_string(rtp)});
        if (!relay_->started() || relay_->readLine(20000) != "ready") {
            error_ = "the relay did not start (scripts/install-deps installs it)";
            return;
        }
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-re", "-stream_loop", "-1", "-i", clip,
                                      "-c", "copy"};
        if (latm)
            argv.insert(argv.end(), {"-rtpflags", "latm"});
        argv.insert(argv.end(), {"-f", "rtsp", "rtsp://127.0.0.1:" + std::to_string(publish) + "/" + kName});
        publisher_ = std::make_unique<ChildProcess>(argv);
        if (!publisher_->started()) {
            error_ = "ffmpeg could not be started";
            return;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!describesBothMedia(play_, base() + "/" + kName)) {
            if (std::chrono::steady_clock::now() > end) {
                error_ = "the relay did not describe ffmpeg's stream";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Empty when it serves.
    const std::string& error() const { return error_; }
    std::string base() const { return "rtsp://127.0.0.1:" + std::to_string(play_); }
    static constexpr const char* kName = "x";

private:
    int play_ = -1;
    std::unique_ptr<ChildProcess> relay_;
    std::unique_ptr<ChildProcess> publisher_;   // stopped first: declared last
    std::string error_;
};

} // namespace nettest
