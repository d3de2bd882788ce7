// The program ends on a close request, whatever is in flight: a "Cannot open" box for the file on
// the command line, ALSA's unpaced null device as the sound output, a live stream that has ended.
// The request is what a window manager sends (WM_DELETE_WINDOW), sent from outside to the real
// program on a virtual X server. How soon it ends is a speed figure, measured by
// bench_player_close on a quiet machine; here a program that stays (a lost request, a GUI thread
// waiting on a device) fails, on any load.
#include "OutsideDriver.h"
#include "tests/player/net/ServedClip.h"
#include "tests/support/XCloseRequest.h"

#include "tests/player/net/ChildProcess.h"


#include <cstdlib>
namespace {

using namespace outside;

class CloseOutsideTest : public Driver {
protected:
    bool sendDelete(const QString& window)
    {
        return xclose::sendCloseRequest(display.toLatin1().constData(), window.toULong());
    }
    void startPlayer(const QStringList& args)
    {
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::MergedChannels);
        player.start(kPlayer, args);
        ASSERT_TRUE(player.waitForStarted(10000));
    }
    QString waitForWindow(const QString& title)
    {
        QString id;
        EXPECT_TRUE(waitFor([&] { return !(id = findWindow(title)).isEmpty(); }, 600)) << "no window " << title.toStdString();
        return id;
    }
    // Sends the close and waits for the program to end; one that stays is reported with its
    // threads' stacks.
    void closeAndExpectTheEnd(const QString& window)
    {
        EXPECT_TRUE(sendDelete(window));
        if (!player.waitForFinished(30000)) {
            ADD_FAILURE() << "the player stayed after the close request sent to window " << window.toStdString();
            dumpStacks();
        }
    }
    // Where every thread of a player that stayed is, and what it logged, for the failure's report.
    void dumpStacks()
    {
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start("gdb", {"-p", QString::number(player.processId()), "-batch", "-nx", "-ex", "thread apply all bt 30"});
        if (gdb.waitForStarted(5000) && gdb.waitForFinished(60000))
            ADD_FAILURE() << "the player's threads:\n" << gdb.readAll().toStdString();
        ADD_FAILURE() << "windows:\n" << run("xwininfo", {"-root", "-tree"}).toStdString();
        log_ += player.readAll();
        ADD_FAILURE() << "the player's log:\n" << log_.toStdString();
    }
    // The program's log so far (it logs with QT_LOGGING_RULES) holds the line.
    bool logged(const QByteArray& line)
    {
        // Without an event loop the process's output is only read while waiting for it.
        player.waitForReadyRead(10);
        log_ += player.readAll();
        return log_.contains(line);
    }
    QString makeClip(const QString& name, int seconds)
    {
        const QString clip = dir.filePath(name);
        EXPECT_EQ(nettest::makeServedClip(clip.toStdString(), "320x240", seconds, "300k"), 0);
        return clip;
    }
    QByteArray log_;
};

// Sent as the main window appears (the box comes a moment later and Qt would drop the request
// while it blocks the window), or once the box shows: either way the program ends.
TEST_F(CloseOutsideTest, CloseDuringTheRefusalOfTheCommandLinesFile)
{
    for (bool boxShown : {false, true}) {
        SCOPED_TRACE(boxShown ? "box shown" : "as the window appears");
        const QString bad = dir.filePath("not a movie.mp4");
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is text, not a movie\n");
        f.close();
        log_.clear();
        startPlayer({bad});
        const QString main = waitForWindow("^vistrel Player$");
        ASSERT_FALSE(main.isEmpty());
        if (boxShown) {
            ASSERT_FALSE(waitForWindow("^Error$").isEmpty());
        }
        closeAndExpectTheEnd(main);
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(5000);
        }
    }
}

// ALSA's default device is the null device, which takes buffers as fast as they come.
TEST_F(CloseOutsideTest, CloseWhilePlayingOnTheUnpacedNullDevice)
{
    const QString clip = makeClip("null device.mp4", 30);
    // The process's private sound set-up, with the null device as its default.
    for (const auto& [name, value] : testsound::makeSoundSetUp(dir.filePath("null-sound").toStdString(), testsound::nullDevice()))
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    env.insert("QT_LOGGING_RULES", "player.media.debug=true;player.app.debug=true");
    startPlayer({clip});
    const QString main = waitForWindow("null device");
    ASSERT_FALSE(main.isEmpty());
    // Playing with sound: the clock has moved on (the time display would say so too).
    const Geometry g = geometry(main);
    QImage first = screenshot();
    ASSERT_TRUE(waitFor([&] { return changed(first, screenshot(), QRect(g.x + 16, g.y + 30, g.w - 32, g.h / 2)) > 0.0; }, 200))
        << "the picture never moved";
    EXPECT_FALSE(logged("no sound output")) << "the null device was not used";
    closeAndExpectTheEnd(main);
}

// A live stream from the GStreamer RTSP server on loopback plays to its end (the server's clip
// runs out and the program closes the stream), then the close request comes.
TEST_F(CloseOutsideTest, CloseAfterALiveStreamHasEnded)
{
    const QString clip = makeClip("served.mp4", 2);
    nettest::ChildProcess server(nettest::rtspServerCommand(clip.toStdString()));
    const std::string port = server.readLine(20000);
    ASSERT_FALSE(port.empty()) << "the RTSP server did not start";
    env.insert("QT_LOGGING_RULES", "player.*.debug=true");
    startPlayer({QStringLiteral("rtsp://127.0.0.1:%1/generic").arg(QString::fromStdString(port))});
    const QString main = waitForWindow("vistrel Player|generic");
    ASSERT_FALSE(main.isEmpty());
    EXPECT_EQ(server.readLine(20000), "media") << "the program never set the stream up";
    ASSERT_TRUE(waitFor([&] { return logged("the stream is closed"); }, 1200))
        << "the stream never ended: " << log_.toStdString();
    closeAndExpectTheEnd(main);
}

} // namespace
