// The movie information and the network options of the real program on a virtual X server,
// used the way a user uses them: xdotool for the mouse and keys, x11grab for the screen.
#include "OutsideDriver.h"
#include "tests/platform/rtp/UdpTestPeer.h"

#include <vector>

namespace {

using namespace outside;

// Rows of text: runs of pixel rows with dark (text) pixels, each as [top, bottom].
std::vector<std::pair<int, int>> textRows(const QImage& shot, int x0, int x1, int y0, int y1)
{
    std::vector<std::pair<int, int>> rows;
    int top = -1;
    for (int y = y0; y <= y1; ++y) {
        bool dark = false;
        for (int x = x0; x <= x1 && !dark; ++x)
            dark = qGray(shot.pixel(x, y)) < 90;
        if (dark && top < 0)
            top = y;
        if (!dark && top >= 0) {
            rows.emplace_back(top, y - 1);
            top = -1;
        }
    }
    if (top >= 0)
        rows.emplace_back(top, y1);
    return rows;
}

// Dark pixels in a rectangle given by its corners.
int ink(const QImage& shot, int x0, int x1, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += qGray(shot.pixel(x, y)) < 90;
    return n;
}

class SettingsOutsideTest : public Driver {
protected:
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.closeWriteChannel();   // the server ends when its input closes
            if (!server.waitForFinished(5000)) {
                server.kill();
                server.waitForFinished(5000);
            }
        }
        Driver::TearDown();
    }
    QString makeClip(const QString& name, int seconds)
    {
        const QString clip = dir.filePath(name);
        run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                       QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-c:v",
                       "mpeg4", "-b:v", "300k", "-c:a", "aac", "-b:a", "64k", "-shortest", clip},
            120000);
        EXPECT_TRUE(QFile::exists(clip));
        return clip;
    }
    QString startPlayer(const QStringList& args, const QString& title)
    {
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(kPlayer, args);
        EXPECT_TRUE(player.waitForStarted(10000));
        QString main;
        EXPECT_TRUE(waitFor([&] { return !(main = findWindow(title)).isEmpty(); })) << "no player window";
        return main;
    }
    // File > Movie Info; the window's id.
    QString openMovieInfo(const QString& main)
    {
        const Geometry g = geometry(main);
        openMenu(g.x + 15, g.y + 8, 1);
        xdo({"key", "i"});   // "Movie &Info"
        xdo({"mousemove", QString::number(kScreenW - 1), QString::number(kScreenH - 1)});   // out of the shots
        QString info;
        EXPECT_TRUE(waitFor([&] { return !(info = findWindow("^Movie Info$")).isEmpty(); })) << "no Movie Info window";
        return info;
    }
    // Options > Network Options, focused; the dialog's id.
    QString openNetworkOptions(const QString& main)
    {
        xdo({"windowfocus", "--sync", main});
        xdo({"key", "alt+o"});
        QThread::msleep(500);
        xdo({"key", "n"});   // "&Network Options"
        QString dialog;
        EXPECT_TRUE(waitFor([&] { return !(dialog = findWindow("^Network Options$")).isEmpty(); }))
            << "no Network Options dialog";
        if (!dialog.isEmpty())
            xdo({"windowfocus", "--sync", dialog});
        return dialog;
    }
    // The window's part of a screenshot, once its sections are drawn.
    QImage infoShot(const Geometry& g)
    {
        QImage shot;
        EXPECT_TRUE(waitFor([&] {
            shot = screenshot();
            return !shot.isNull() && !textRows(shot.copy(g.x, g.y, g.w, g.h), 10, 90, 278, 292).empty();
        })) << "the window shows no COPYRIGHT header";
        return shot.isNull() ? shot : shot.copy(g.x, g.y, g.w, g.h);
    }

    QProcess server;
};

TEST_F(SettingsOutsideTest, MovieInfoShowsThePlayingFile)
{
    const QString clip = makeClip("info clip.mp4", 90);
    const QString main = startPlayer({clip}, "info clip");
    ASSERT_FALSE(main.isEmpty());
    const QString info = openMovieInfo(main);
    ASSERT_FALSE(info.isEmpty());
    const Geometry g = geometry(info);
    EXPECT_EQ(g.w, 400);
    EXPECT_EQ(g.h, 460);
    // Beside the main window, whole on the screen: not over the video at (0, 0).
    const Geometry m = geometry(main);
    EXPECT_TRUE(g.x >= m.x + m.w || g.x + g.w <= m.x) << "info at " << g.x << " over the main window at " << m.x
                                                       << ".." << m.x + m.w;
    EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.w <= kScreenW && g.y + g.h <= kScreenH) << g.x << "," << g.y;
    const QImage shot = infoShot(g);
    ASSERT_FALSE(shot.isNull());
    shot.save("outside_movie_info_file.png");   // left in the test folder to look at

    // A value that is "-" leaves a few dark pixels; a real one many more. The rows are found
    // from the labels, right-aligned before each value column.
    struct Section {
        const char* what;
        int labelX0, labelX1, valueX0, valueX1, y0, y1;
        bool known;   // a playing file knows every value of the section
    };
    const Section sections[] = {
        {"GENERAL", 10, 100, 110, 395, 30, 95, true},
        {"VIDEO", 10, 100, 110, 185, 118, 185, true},
        {"AUDIO", 195, 300, 310, 395, 118, 185, true},
        {"STREAMING", 10, 140, 150, 395, 208, 275, false},
    };
    int dash = 0;
    for (const auto& [top, bottom] : textRows(shot, 10, 140, 208, 275))
        dash = std::max(dash, ink(shot, 150, 395, top, bottom));
    EXPECT_GT(dash, 0) << "no \"-\" in the STREAMING rows";
    for (const Section& s : sections) {
        SCOPED_TRACE(s.what);
        const auto rows = textRows(shot, s.labelX0, s.labelX1, s.y0, s.y1);
        ASSERT_EQ(rows.size(), 4u);
        for (const auto& [top, bottom] : rows) {
            const int values = ink(shot, s.valueX0, s.valueX1, top, bottom);
            if (s.known)
                EXPECT_GT(values, 3 * dash) << "row at " << top;
            else
                EXPECT_LE(values, dash) << "row at " << top;
        }
    }
    // The codecs beside the VIDEO and AUDIO headers: "MPEG-4" and "AAC".
    EXPECT_GT(ink(shot, 50, 185, 96, 110), 3 * dash);
    EXPECT_GT(ink(shot, 235, 395, 96, 110), 3 * dash);

    // The window keeps its fixed size and shows the same file a few refreshes later.
    QThread::msleep(2500);
    const QImage later = infoShot(g);
    EXPECT_EQ(changed(shot, later, QRect(0, 0, 400, 460)), 0.0);
    EXPECT_EQ(geometry(info).w, 400);
}

TEST_F(SettingsOutsideTest, MovieInfoCountsTheReceivedPacketsOfAStream)
{
    const QString clip = makeClip("served.mp4", 60);
    server.setProgram("/usr/bin/python3");
    server.setArguments({QStringLiteral(ZU_TEST_SOURCE_DIR "/tests/player/net/rtsp_server.py"), clip});
    server.start();
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray port;
    for (int i = 0; i < 200 && !port.contains('\n'); ++i) {
        server.waitForReadyRead(100);
        port += server.readAllStandardOutput();
    }
    ASSERT_TRUE(port.contains('\n')) << "the RTSP server did not start";
    const QString url = "rtsp://127.0.0.1:" + QString::fromLatin1(port.trimmed()) + "/generic";
    const int udp = nettest::freeEvenPortPair(2);
    ASSERT_GT(udp, 0);

    QString main = startPlayer({}, "vistrel Player");
    ASSERT_FALSE(main.isEmpty());
    // Options > Network Options: a free first UDP port (the third field), then OK.
    QString dialog = openNetworkOptions(main);
    ASSERT_FALSE(dialog.isEmpty());
    xdo({"key", "Tab", "Tab", "ctrl+a"});
    xdo({"type", QString::number(udp)});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return findWindow("^Network Options$").isEmpty(); })) << "the port was refused";
    // File > Open URL.
    xdo({"windowfocus", "--sync", main});
    xdo({"key", "alt+f"});
    QThread::msleep(500);
    xdo({"key", "u"});
    ASSERT_TRUE(waitFor([&] { return !(dialog = findWindow("^Open URL$")).isEmpty(); })) << "no Open URL dialog";
    xdo({"windowfocus", "--sync", dialog});
    xdo({"key", "ctrl+a"});
    xdo({"type", url});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !(main = findWindow("^rtsp://")).isEmpty(); }, 600)) << "the stream did not open";
    EXPECT_FALSE(nettest::udpPortFree(udp)) << "the stream is not received on the port set";
    const QString info = openMovieInfo(main);
    ASSERT_FALSE(info.isEmpty());
    const Geometry g = geometry(info);
    // The counts rise: the "Recv." rows differ between screenshots two seconds apart, while
    // the labels and the "Lost" rows stay as they are.
    QImage a = infoShot(g);
    ASSERT_FALSE(a.isNull());
    const auto rows = textRows(a, 10, 140, 208, 275);
    ASSERT_EQ(rows.size(), 4u);
    auto row = [&](int i) { return QRect(150, rows[i].first, 245, rows[i].second - rows[i].first + 1); };
    QImage b;
    EXPECT_TRUE(waitFor([&] {
        QThread::msleep(2000);
        b = infoShot(g);
        return changed(a, b, row(1)) > 0 && changed(a, b, row(3)) > 0;
    }, 5)) << "the received counts do not move";
    a.save("outside_movie_info_stream_a.png");
    b.save("outside_movie_info_stream_b.png");
    EXPECT_EQ(changed(a, b, QRect(5, 208, 140, 70)), 0.0);   // labels
    EXPECT_EQ(changed(a, b, row(0)), 0.0);                    // nothing lost on loopback
    EXPECT_EQ(changed(a, b, row(2)), 0.0);
}

TEST_F(SettingsOutsideTest, NetworkOptionsRefusesABufferOf61AndStaysOpen)
{
    const QString main = startPlayer({}, "vistrel Player");
    ASSERT_FALSE(main.isEmpty());
    const QString dialog = openNetworkOptions(main);
    ASSERT_FALSE(dialog.isEmpty());
    // The buffer field has the focus: 61 seconds, then OK (the default button).
    xdo({"key", "ctrl+a"});
    xdo({"type", "61"});
    xdo({"key", "Return"});
    QString error;
    ASSERT_TRUE(waitFor([&] { return !(error = findWindow("^Error$")).isEmpty(); })) << "no Error box";
    screenshot().save("outside_net_options_error.png");
    xdo({"windowfocus", "--sync", error});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return findWindow("^Error$").isEmpty(); }));
    // The dialog is still open; its Cancel button (bottom right) closes it.
    QThread::msleep(300);
    ASSERT_FALSE(findWindow("^Network Options$").isEmpty()) << "the dialog closed on a wrong value";
    const Geometry d = geometry(dialog);
    xdo({"mousemove", QString::number(d.x + d.w - 45), QString::number(d.y + d.h - 25)});
    xdo({"click", "1"});
    EXPECT_TRUE(waitFor([&] { return findWindow("^Network Options$").isEmpty(); })) << "Cancel left the dialog open";
    EXPECT_EQ(player.state(), QProcess::Running);
}

} // namespace
