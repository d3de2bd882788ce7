#pragma once
// Drives the real player on a virtual X server the way a user does: xdotool clicks and keys,
// ffmpeg's x11grab for the screen. No sound device: media play on the process clock.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/support/HermeticSound.h"

#include <functional>

namespace outside {

inline const QString kPlayer = QStringLiteral(ZU_APP_DIR "/KelvoVU4-3ZErir/KelvoVU4-3ZErir");
inline const QString kSkin = QStringLiteral(ZU_APP_DIR "/KelvoVU4-3ZErir/skin");
constexpr int kScreenW = 800, kScreenH = 600;

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

// Waits until the condition holds (polling every 50 ms, at most `tries` times).
inline bool waitFor(const std::function<bool()>& condition, int tries = 200)
{
    for (int i = 0; i < tries; ++i) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Whether the skin bitmap `id` lies on the shot at (x, y), pixel for pixel (its first rows).
inline bool showsSkin(const QImage& shot, int id, int x, int y, int rows = 1 << 20)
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

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("home");
        QDir(dir.path()).mkpath("config");
        xvfb.setProgram("Xvfb");
        // -noreset: by default the server resets whenever its last client leaves, and throws out a
        // client still setting up its connection then (the player starting while xdotool ends).
        // No key repeat: under load a key held between xdotool's press and release would repeat.
        xvfb.setArguments({"-displayfd", "1", "-screen", "0", QStringLiteral("%1x%2x24").arg(kScreenW).arg(kScreenH),
                           "-nolisten", "tcp", "-noreset", "-ardelay", "30000", "-arinterval", "30000"});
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
        env.insert("HOME", dir.filePath("home"));
        // No sound device, and nothing of the machine's sound set-up.
        for (const auto& [name, value] : testsound::makeSoundSetUp(dir.filePath("sound").toStdString(), testsound::noDevice()))
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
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

} // namespace outside
