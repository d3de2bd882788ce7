// The real program on a virtual X server, driven the way a user drives it: xdotool clicks and
// keys, ffmpeg's x11grab for the screen. No sound device: the medium plays on the process clock.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kPlayer = QStringLiteral(ZU_APP_DIR "/KelvoVU4-3ZErir/KelvoVU4-3ZErir");
const QString kSkin = QStringLiteral(ZU_APP_DIR "/KelvoVU4-3ZErir/skin");
constexpr int kScreenW = 800, kScreenH = 600;

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

class OutsideInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("home");
        QDir(dir.path()).mkpath("config");
        xvfb.setProgram("Xvfb");
        xvfb.setArguments({"-displayfd", "1", "-screen", "0", QStringLiteral("%1x%2x24").arg(kScreenW).arg(kScreenH),
                           "-nolisten", "tcp"});
        xvfb.start();
        ASSERT_TRUE(xvfb.waitForStarted(10000)) << "Xvfb is missing";
        QByteArray number;
        for (int i = 0; i < 200 && !number.contains('\n'); ++i) {
            xvfb.waitForReadyRead(100);
            number += xvfb.readAllStandardOutput();
        }
        ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display";
        display = ":" + QString::fromLatin1(number.trimmed());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("HOME", dir.filePath("home"));   // no sound configuration: no device
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("home"));
        env.remove("QT_QPA_PLATFORM");
        env.insert("LC_ALL", "C.UTF-8");
    }
    void TearDown() override
    {
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(5000);
        }
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }

    QByteArray run(const QString& program, const QStringList& args, int timeoutMs = 30000)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted(10000)) << program.toStdString();
        EXPECT_TRUE(p.waitForFinished(timeoutMs)) << program.toStdString() << " " << args.join(' ').toStdString();
        return p.readAllStandardOutput();
    }
    void xdo(const QStringList& args) { run("xdotool", args); }

    // Waits until the condition holds (polling every 50 ms, at most `tries` times).
    static bool waitFor(const std::function<bool()>& condition, int tries = 200)
    {
        for (int i = 0; i < tries; ++i) {
            if (condition())
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QString findWindow(const QString& name)
    {
        const QByteArray out = run("xdotool", {"search", "--onlyvisible", "--name", name});
        const QList<QByteArray> ids = out.split('\n');
        return ids.isEmpty() ? QString() : QString::fromLatin1(ids.first().trimmed());
    }
    // The player's visible windows (menus that pop up are windows of their own).
    int visibleWindows()
    {
        const QByteArray out = run("xdotool", {"search", "--onlyvisible", "--class", "KelvoVU4-3ZErir"});
        return static_cast<int>(out.trimmed().isEmpty() ? 0 : out.trimmed().split('\n').size());
    }
    // Clicks and waits until a menu has popped up.
    void openMenu(int x, int y, int button)
    {
        const int before = visibleWindows();
        xdo({"mousemove", QString::number(x), QString::number(y)});
        xdo({"click", QString::number(button)});
        EXPECT_TRUE(waitFor([&] { return visibleWindows() > before; })) << "no menu popped up";
    }
    Geometry geometry(const QString& window)
    {
        const QString out = QString::fromLatin1(run("xdotool", {"getwindowgeometry", "--shell", window}));
        Geometry g;
        for (const QString& line : out.split('\n')) {
            const QString value = line.section('=', 1);
            if (line.startsWith("X=")) g.x = value.toInt();
            else if (line.startsWith("Y=")) g.y = value.toInt();
            else if (line.startsWith("WIDTH=")) g.w = value.toInt();
            else if (line.startsWith("HEIGHT=")) g.h = value.toInt();
        }
        return g;
    }
    QImage screenshot()
    {
        const QByteArray raw = run("ffmpeg", {"-v", "error", "-f", "x11grab", "-video_size",
                                              QStringLiteral("%1x%2").arg(kScreenW).arg(kScreenH), "-i", display,
                                              "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        EXPECT_EQ(raw.size(), kScreenW * kScreenH * 3);
        if (raw.size() != kScreenW * kScreenH * 3)
            return {};
        return QImage(reinterpret_cast<const uchar*>(raw.constData()), kScreenW, kScreenH, kScreenW * 3,
                      QImage::Format_RGB888)
            .copy();
    }
    // Share of pixels in the rectangle that differ between two screenshots by more than a little.
    static double changed(const QImage& a, const QImage& b, const QRect& r)
    {
        int differ = 0, total = 0;
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                ++total;
                if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 30)
                    ++differ;
            }
        return total ? double(differ) / total : 0.0;
    }
    // The skin picture found at (x, y) of the screenshot, pixel for pixel (its first `rows`
    // rows: the time text covers part of the bottom-right corner).
    static bool showsSkin(const QImage& shot, int id, int x, int y, int rows = 1 << 20)
    {
        const QImage skin = QImage(kSkin + QStringLiteral("/%1.bmp").arg(id)).convertToFormat(QImage::Format_RGB888);
        if (skin.isNull() || x < 0 || y < 0 || x + skin.width() > shot.width() || y + skin.height() > shot.height())
            return false;
        for (int j = 0; j < std::min(rows, skin.height()); ++j)
            for (int i = 0; i < skin.width(); ++i)
                if (shot.pixel(x + i, y + j) != skin.pixel(i, j))
                    return false;
        return true;
    }
    void click(const Geometry& g, int clientX, int fromBottom, int button = 1)
    {
        xdo({"mousemove", QString::number(g.x + clientX), QString::number(g.y + g.h - fromBottom)});
        xdo({"click", QString::number(button)});
    }

    QTemporaryDir dir;
    QProcess xvfb, player;
    QString display;
    QProcessEnvironment env;
};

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
    QThread::msleep(400);
    QImage b = screenshot();
    EXPECT_GT(changed(a, b, video), 0.01) << "the picture does not move";
    a.save("outside_playing.png");   // left in the test folder to look at

    // Stop: the picture freezes.
    click(g, 44 + 14, 41 - 14);
    QThread::msleep(300);
    a = screenshot();
    QThread::msleep(500);
    b = screenshot();
    EXPECT_EQ(changed(a, b, video), 0.0) << "the picture moves after Stop";

    // Play: it moves again.
    click(g, 15 + 14, 41 - 14);
    QThread::msleep(300);
    a = screenshot();
    QThread::msleep(500);
    b = screenshot();
    EXPECT_GT(changed(a, b, video), 0.01) << "the picture stands after Play";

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
    QThread::msleep(300);
    a = screenshot();
    QThread::msleep(500);
    b = screenshot();
    EXPECT_GT(changed(a, b, QRect(0, 0, kScreenW, kScreenH)), 0.01);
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
    xdo({"key", "alt+o"});
    QThread::msleep(500);
    xdo({"key", "Up", "Right"});
    QThread::msleep(500);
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
