// The movie information of a live stream: an rtsp:// URL served by the GStreamer RTSP server on
// loopback, opened through the shell, its packet counts rising from one refresh to the next.
#include "LangTestHelpers.h"

#include "player/app/CMovieInfo.h"
#include "player/app/CPlayerCtrl.h"
#include "player/app/ResourceModule.h"
#include "player/engine/CPlayerEngine.h"
#include "player/media/CSpinLock.h"
#include "tests/platform/rtp/UdpTestPeer.h"
#include "tests/player/net/ServedClip.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <mutex>

namespace {

using namespace res;

class MovieInfoStreamTest : public langtest::ShellFixture {
protected:
    void SetUp() override
    {
        clip = home.filePath("served.mp4");
        // Not QProcess (see MovieInfoTest): its vfork-style child upsets ThreadSanitizer.
        ASSERT_EQ(nettest::ChildProcess::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc=size=176x144:rate=25", "-f", "lavfi", "-i",
                                              "sine=frequency=440:sample_rate=44100", "-t", "30", "-c:v", "mpeg4",
                                              "-b:v", "60k", "-c:a", "aac", "-b:a", "64k", "-shortest",
                                              clip.toStdString()}),
                  0);
        server = std::make_unique<nettest::ChildProcess>(nettest::rtspServerCommand(clip.toStdString()));
        ASSERT_TRUE(server->started());
        port = server->readLine(20000);
        ASSERT_FALSE(port.empty()) << "the RTSP server did not start";
    }
    void TearDown() override
    {
        ShellFixture::TearDown();
        server.reset();
    }

    // Runs the event loop until the condition holds, at most ms milliseconds.
    static bool waitFor(const std::function<bool()>& condition, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        return true;
    }
    bool hasSource()
    {
        std::lock_guard<CSpinLock> guard(shell->controller()->lock());
        return shell->controller()->engine()->getSource() != nullptr;
    }
    const CMovieInfo::Texts& texts() { return shell->movieInfoWindow()->info().texts(); }
    static long long count(const char* field) { return QByteArray(field).toLongLong(); }
    // One refresh of the window: the 100 ms timer's eleven steps.
    void refresh()
    {
        for (int i = 0; i < 11; ++i)
            shell->timerStep();
    }

    QString clip;
    std::unique_ptr<nettest::ChildProcess> server;
    std::string port;
};

TEST_F(MovieInfoStreamTest, PacketCountsRiseBetweenRefreshes)
{
    PlayerShell& s = start();
    const int udp = nettest::freeEvenPortPair(2);
    ASSERT_GT(udp, 0);
    {
        std::lock_guard<CSpinLock> guard(s.controller()->lock());
        s.controller()->engine()->setUdpPort(udp);
    }
    EXPECT_TRUE(s.command(IDM_MOVIEINFO));
    const QString url = QString::fromStdString("rtsp://127.0.0.1:" + port + "/generic");
    s.openMediaUrl(url);
    // Opening may finish later than the call: wait until the engine holds the stream.
    ASSERT_TRUE(waitFor([&] { return hasSource(); }, 30000)) << "the stream did not open";
    EXPECT_TRUE(prompter.shown.empty()) << "an error was shown";

    // Wait for the first packets of both media, refreshing as the timer does.
    ASSERT_TRUE(waitFor(
        [&] {
            refresh();
            return count(texts().recvVideo) > 0 && count(texts().recvAudio) > 0;
        },
        20000))
        << "no packets: video " << texts().recvVideo << ", audio " << texts().recvAudio;
    const long long video = count(texts().recvVideo), audio = count(texts().recvAudio);

    // A second later the next refresh shows more of both.
    QElapsedTimer second;
    second.start();
    waitFor([&] { return second.elapsed() >= 1100; }, 5000);
    refresh();
    EXPECT_GT(count(texts().recvVideo), video);
    EXPECT_GT(count(texts().recvAudio), audio);
    // Nothing is lost on loopback, and a stream knows no duration, size or bit rate.
    EXPECT_STREQ(texts().lostVideo, "0");
    EXPECT_STREQ(texts().lostAudio, "0");
    for (const char* f : {texts().duration, texts().fileSize, texts().bitrate, texts().videoBitrate,
                          texts().audioBitrate, texts().videoCodec})
        EXPECT_STREQ(f, "-");
    EXPECT_STREQ(texts().audioCodec, "AAC");
    EXPECT_EQ(s.movieInfoWindow()->info().name(), url);
}

} // namespace
