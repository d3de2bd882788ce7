// The real program on a virtual X server, driven the way a user drives it: xdotool clicks and
// keys, ffmpeg's x11grab for the screen. No sound device: the medium plays on the process clock.
#include "OutsideDriver.h"

#include <QSet>

namespace {

using namespace outside;

class OutsideInTest : public Driver {};

TEST_F(OutsideInTest, PlaysAndObeysMouseAndKeys)
{
    const QString clip = dir.filePath("walk clip.mp4");
    run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=60", "-f",
                   "lavfi", "-i", "sine=frequency=440:duration=60", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "aac",
                   "-shortest", clip},
        120000);
    ASSERT_TRUE(QFile::exists(clip));

    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(kPlayer, {clip});
    ASSERT_TRUE(player.waitForStarted(10000));
    QString main;
    ASSERT_TRUE(waitFor([&] { return !(main = findWindow("walk clip")).isEmpty(); })) << "no player window";
    Geometry g;
    // 320 x 240 at 100 %: the client is the picture with the frame around it.
    ASSERT_TRUE(waitFor([&] { g = geometry(main); return g.w == 352; }));

    // The skin: the bottom corners and the Play button as generated.
    QImage a;
    ASSERT_TRUE(waitFor([&] {
        a = screenshot();
        return !a.isNull() && showsSkin(a, 136, g.x + g.w - 122, g.y + g.h - 72, 30);
    })) << "the skin is not on the screen";
    EXPECT_TRUE(showsSkin(a, 135, g.x, g.y + g.h - 72));
    const QRect video(g.x + 15, g.y + g.h - 72 - 240, 320, 240);
    // Whether the video area changes between two screenshots half a second apart; a loaded
    // machine draws late, so each look is repeated until it holds, with a bound.
    QImage b;
    auto moves = [&](const QRect& area) {
        a = screenshot();
        QThread::msleep(500);
        b = screenshot();
        return changed(a, b, area) > 0.01;
    };
    auto stands = [&](const QRect& area) {
        a = screenshot();
        QThread::msleep(500);
        b = screenshot();
        return changed(a, b, area) == 0.0;
    };
    EXPECT_TRUE(waitFor([&] { return moves(video); }, 40)) << "the picture does not move";
    a.save("outside_playing.png");   // left in the test folder to look at

    // Stop: the picture freezes.
    click(g, 44 + 14, 41 - 14);
    EXPECT_TRUE(waitFor([&] { return stands(video); }, 40)) << "the picture moves after Stop";

    // Play: it moves again.
    click(g, 15 + 14, 41 - 14);
    EXPECT_TRUE(waitFor([&] { return moves(video); }, 40)) << "the picture stands after Play";

    // Popup 200 %: the picture area doubles.
    openMenu(g.x + 100, g.y + g.h - 150, 3);
    xdo({"key", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(waitFor([&] { g = geometry(main); return g.w == 32 + 640; })) << g.w;
    const int heightAt200 = g.h;

    // Popup Fullscreen: the whole screen is the player's.
    openMenu(g.x + 100, g.y + g.h - 150, 3);
    xdo({"key", "Up", "Return"});
    QString full;
    ASSERT_TRUE(waitFor([&] {
        full = findWindow("^vistrel Player$");
        if (full.isEmpty())
            return false;
        const Geometry f = geometry(full);
        return f.x == 0 && f.y == 0 && f.w == kScreenW && f.h == kScreenH;
    })) << "no fullscreen window";
    EXPECT_TRUE(waitFor([&] { return moves(QRect(0, 0, kScreenW, kScreenH)); }, 40));
    EXPECT_FALSE(showsSkin(a, 135, 0, kScreenH - 72));
    a.save("outside_fullscreen.png");

    // Alt+? opens About from the fullscreen window.
    xdo({"windowfocus", "--sync", full});
    xdo({"key", "alt+question"});
    QString about;
    ASSERT_TRUE(waitFor([&] { return !(about = findWindow("^Info$")).isEmpty(); })) << "no About box";
    xdo({"windowfocus", "--sync", about});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return findWindow("^Info$").isEmpty(); }));

    // Escape returns to the window at its zoom.
    xdo({"windowfocus", "--sync", full});
    xdo({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return findWindow("^vistrel Player$").isEmpty() && !findWindow("walk clip").isEmpty(); }));
    g = geometry(main);
    EXPECT_EQ(g.w, 32 + 640);
    EXPECT_EQ(g.h, heightAt200);

    // Alt+/ opens About from the main window.
    xdo({"windowfocus", "--sync", main});
    xdo({"key", "alt+slash"});
    ASSERT_TRUE(waitFor([&] { return !(about = findWindow("^Info$")).isEmpty(); })) << "no About box";
    xdo({"windowfocus", "--sync", about});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return findWindow("^Info$").isEmpty(); }));

    // File > Exit ends the program, which lists the file in its settings.
    g = geometry(main);
    openMenu(g.x + 15, g.y + 8, 1);
    xdo({"key", "e"});   // "&Exit"
    ASSERT_TRUE(player.waitForFinished(20000)) << "the player did not end";
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player.exitCode(), 0);
    QFile ini(dir.filePath("config/vistrelPlayer.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\SOFTWARE\\Orvantek\\vistrel Player]")) << text.toStdString();
    EXPECT_TRUE(text.contains("MRUName0=" + clip)) << text.toStdString();
    EXPECT_TRUE(text.contains("MRUUrl0=0")) << text.toStdString();
}

// The first picture goes through OpenGL: the window the user saw come up stays the same X
// window (one made anew would vanish and come back, and anything holding its id loses it).
TEST_F(OutsideInTest, TheWindowIsMadeOnce)
{
    const QString clip = dir.filePath("once.mp4");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZU_TEST_BINARY_DIR "/fixtures/media/mp4v_aac.mp4"), clip));
    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(kPlayer, {"-zoom", "200", clip});
    ASSERT_TRUE(player.waitForStarted(10000));
    QSet<QByteArray> seen;
    int afterPicture = 0;
    for (int i = 0; i < 2000 && afterPicture < 20; ++i) {
        ASSERT_FALSE(player.waitForFinished(1)) << "the player ended: exit " << player.exitCode() << ", "
                                                << (player.exitStatus() == QProcess::CrashExit ? "crashed" : "normal");
        // Top-level windows only: the OpenGL video window inside is a native child of the same class.
        const QByteArray ids =
            run("xdotool", {"search", "--maxdepth", "1", "--onlyvisible", "--class", "KelvoVU4-3ZErir"}).trimmed();
        for (const QByteArray& id : ids.split('\n'))
            if (!id.isEmpty())
                seen.insert(id);
        if (!findWindow("once.mp4").isEmpty())
            ++afterPicture;
    }
    ASSERT_EQ(afterPicture, 20) << "no player window";
    EXPECT_EQ(seen.size(), 1) << "windows: " << QList<QByteArray>(seen.begin(), seen.end()).join(' ').toStdString();
}

// CPU time of the process's threads whose name starts with prefix, in clock ticks.
long threadTicks(qint64 pid, const QByteArray& prefix)
{
    long ticks = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm")), stat(tasks.filePath(tid + "/stat"));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields[11].toLong() + fields[12].toLong();   // utime, stime
    }
    return ticks;
}

// With the GDI-style renderer asked for on the command line, the windows are never readied
// for OpenGL: while pictures play, Mesa's threads do no work (Qt would otherwise compose every
// repaint of the window through OpenGL).
TEST_F(OutsideInTest, GdiPlaybackDrawsNothingThroughOpenGL)
{
    const QString clip = dir.filePath("gdi.mp4");
    // Long enough to be still playing after the screenshots of a starved machine (seconds each).
    run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=300", "-c:v",
                   "mpeg4", "-q:v", "31", clip},
        300000);
    ASSERT_TRUE(QFile::exists(clip));
    player.setProcessEnvironment(env);
    player.start(kPlayer, {"-directx", "0", clip});
    ASSERT_TRUE(player.waitForStarted(10000));
    QString main;
    ASSERT_TRUE(waitFor([&] { return !(main = findWindow("gdi.mp4")).isEmpty(); })) << "no player window";
    Geometry g;
    ASSERT_TRUE(waitFor([&] { g = geometry(main); return g.w == 352; }));
    const QRect video(g.x + 15, g.y + g.h - 72 - 240, 320, 240);
    QImage a = screenshot();
    const long before = threadTicks(player.processId(), "llvmpipe");
    // A good many pictures go by: the picture changes on screen, and again, and again.
    for (int i = 0; i < 4; ++i) {
        QImage b;
        ASSERT_TRUE(waitFor([&] { b = screenshot(); return changed(a, b, video) > 0.01; })) << "the picture stands";
        a = b;
    }
    EXPECT_EQ(threadTicks(player.processId(), "llvmpipe"), before);
    player.terminate();
    ASSERT_TRUE(player.waitForFinished(20000));
}

TEST_F(OutsideInTest, EndedBySignalStillSavesTheRecentList)
{
    const QString clip = dir.filePath(QString::fromUtf8("中文 clip.mp4"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZU_TEST_BINARY_DIR "/fixtures/media/mp4v_aac.mp4"), clip));
    player.setProcessEnvironment(env);
    player.start(kPlayer, {"-zoom", "200", clip});
    ASSERT_TRUE(player.waitForStarted(10000));
    QString main;
    ASSERT_TRUE(waitFor([&] { return !(main = findWindow("clip.mp4")).isEmpty(); })) << "no player window";
    EXPECT_TRUE(waitFor([&] { return geometry(main).w == 32 + 352; }));
    player.terminate();
    ASSERT_TRUE(player.waitForFinished(20000));
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    QFile ini(dir.filePath("config/vistrelPlayer.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(ini.readAll()).contains("MRUName0=" + clip));
}

} // namespace

namespace {

TEST_F(OutsideInTest, NewUserPicksChineseAndTheChoiceHoldsAfterARestart)
{
    const QRect menuBar(0, 0, 240, 20);
    auto startPlayer = [&](const QString& title) {
        player.setProcessEnvironment(env);
        player.start(kPlayer, {});
        EXPECT_TRUE(player.waitForStarted(10000));
        QString main;
        EXPECT_TRUE(waitFor([&] { return !(main = findWindow(title)).isEmpty(); })) << "no player window";
        xdo({"windowfocus", "--sync", main});
        QThread::msleep(500);
        return main;
    };
    auto stopPlayer = [&] {
        player.terminate();
        EXPECT_TRUE(player.waitForFinished(20000));
    };
    startPlayer("vistrel Player");
    const QImage english = screenshot();
    // Options > Language (the last item) > the second language.
    // Each key waits for the menu it opens: keys sent before it is up go to the window.
    const int windows = visibleWindows();
    xdo({"key", "alt+o"});
    ASSERT_TRUE(waitFor([&] { return visibleWindows() > windows; }, 600)) << "no Options menu";
    xdo({"key", "Up", "Right"});
    ASSERT_TRUE(waitFor([&] { return visibleWindows() > windows + 1; }, 600)) << "no language submenu";
    xdo({"key", "Down", "Return"});
    QImage chinese;
    EXPECT_TRUE(waitFor([&] {
        chinese = screenshot();
        return changed(english, chinese, menuBar) > 0.01;
    })) << "the menu bar kept its texts";
    stopPlayer();
    QFile ini(dir.filePath("config/vistrelPlayer.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(ini.readAll()).contains(QString::fromUtf8("Language=vistrelPlayer_简体中文.so")));

    startPlayer("vistrel Player");
    QImage again;
    EXPECT_TRUE(waitFor([&] {
        again = screenshot();
        return changed(chinese, again, menuBar) < 0.005;
    })) << "the choice did not hold";
    EXPECT_GT(changed(english, again, menuBar), 0.01);
    stopPlayer();
}

} // namespace
