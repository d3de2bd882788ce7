// The self-running program as the batch makes it and as a user meets it: a movie converted by
// vencode, packed by arcpk into a copy of the player's module, copied alone into an empty
// folder and run on a virtual X server. The player it carries must open on the movie's first
// picture. xdotool finds the window, ffmpeg's x11grab takes the screen.
#include "tests/player/app/OutsideDriver.h"
#include "tests/support/HermeticSound.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kAppDir = QStringLiteral(ZU_APP_DIR);
const QString kPlayerDir = kAppDir + QStringLiteral("/KelvoVU4-3ZErir");
constexpr int kMovieW = 800, kMovieH = 600;
// The player's window around the picture at 100 %: the left edge, both edges, the control bar.
constexpr int kLeft = 15, kEdges = 32, kBar = 72;

using outside::Geometry;
using outside::showsSkin;
using outside::waitFor;

enum class Shows { Red, Blue, Other };

class SelfRunningPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"movie", "alone", "home", "config", "runtime", "tmp"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(sub));
        QFile::setPermissions(at("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", at("home"));
        // No sound device, and nothing of the machine's sound set-up.
        for (const auto& [name, value] : testsound::makeSoundSetUp(at("sound").toStdString(), testsound::noDevice()))
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        env.insert("XDG_CONFIG_HOME", at("config"));
        env.insert("XDG_RUNTIME_DIR", at("runtime"));
        env.insert("TMPDIR", at("tmp"));
        env.insert("PATH", "/usr/bin:/bin");   // no player to be found but the one in the payload
        env.insert("LC_ALL", "C.UTF-8");
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(10000))
                program.kill();
            program.waitForFinished(5000);
        }
    }

    QString at(const QString& name) const { return dir.filePath(name); }

    struct Ran {
        int status = -1;
        QByteArray out;
    };
    Ran run(const QString& exe, const QStringList& args, const QString& cwd = {}, int timeoutMs = 120000)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (!cwd.isEmpty())
            p.setWorkingDirectory(cwd);
        p.start(exe, args);
        if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
            return {-1, exe.toUtf8() + " did not end normally: " + p.readAll()};
        return {p.exitCode(), p.readAll()};
    }
    void tool(const QString& exe, const QStringList& args, const QString& cwd = {})
    {
        const Ran r = run(exe, args, cwd);
        ASSERT_EQ(r.status, 0) << exe.toStdString() << ": " << r.out.toStdString();
    }
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Every file below the folder with its size and whether it is executable.
    static QStringList tree(const QString& folder)
    {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            out << QDir(folder).relativeFilePath(f.filePath()) + QStringLiteral(" %1 %2").arg(f.size()).arg(f.isExecutable());
        }
        out.sort();
        return out;
    }

    QString window()
    {
        const QList<QByteArray> ids = run("xdotool", {"search", "--onlyvisible", "--name", "z\\.mp4$"}).out.split('\n');
        return ids.isEmpty() ? QString() : QString::fromLatin1(ids.first().trimmed());
    }
    // The player's visible windows (a menu that pops up is a window of its own).
    int visibleWindows()
    {
        const QByteArray out = run("xdotool", {"search", "--onlyvisible", "--class", "KelvoVU4-3ZErir"}).out.trimmed();
        return out.isEmpty() ? 0 : int(out.split('\n').size());
    }
    Geometry geometry(const QString& id)
    {
        Geometry g;
        for (const QByteArray& line : run("xdotool", {"getwindowgeometry", "--shell", id}).out.split('\n')) {
            const int value = line.mid(line.indexOf('=') + 1).toInt();
            if (line.startsWith("X=")) g.x = value;
            else if (line.startsWith("Y=")) g.y = value;
            else if (line.startsWith("WIDTH=")) g.w = value;
            else if (line.startsWith("HEIGHT=")) g.h = value;
        }
        return g;
    }
    QImage screenshot()
    {
        const QList<QByteArray> size = run("xdotool", {"getdisplaygeometry"}).out.trimmed().split(' ');
        if (size.size() != 2)
            return {};
        const int w = size[0].toInt(), h = size[1].toInt();
        const Ran r = run("ffmpeg", {"-v", "error", "-f", "x11grab", "-video_size", QStringLiteral("%1x%2").arg(w).arg(h),
                                     "-i", env.value("DISPLAY"), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        if (r.status != 0 || r.out.size() != w * h * 3)
            return {};
        return QImage(reinterpret_cast<const uchar*>(r.out.constData()), w, h, w * 3, QImage::Format_RGB888).copy();
    }
    // What the picture area shows: one colour over (nearly) all of it, or something else.
    static Shows shows(const QImage& shot, const Geometry& g)
    {
        const QRect area(g.x + kLeft, g.y + g.h - kBar - kMovieH, kMovieW, kMovieH);
        int red = 0, blue = 0, total = 0;
        for (int y = area.top() + 8; y < area.bottom() - 8; y += 8)
            for (int x = area.left() + 8; x < area.right() - 8; x += 8) {
                const QRgb p = shot.pixel(x, y);
                ++total;
                if (qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90)
                    ++red;
                else if (qBlue(p) > 180 && qRed(p) < 90 && qGreen(p) < 90)
                    ++blue;
            }
        if (total && red > total * 99 / 100)
            return Shows::Red;
        if (total && blue > total * 99 / 100)
            return Shows::Blue;
        return Shows::Other;
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
    QProcess program;
};

TEST_F(SelfRunningPlayerTest, RunAloneItOpensTheCarriedPlayerOnTheFirstPictureAndCleansUp)
{
    // The writer's AVI: 8 s of red pictures, then 4 s of blue ones; 20 s of music.
    tool("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=800x600:r=6:d=8", "-f", "lavfi",
                    "-i", "color=c=blue:s=800x600:r=6:d=4", "-filter_complex", "[0][1]concat=n=2:v=1:a=0", "-c:v",
                    "mjpeg", "-q:v", "3", at("movie/z.avi")});
    tool("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=20",
                    at("movie/music.wav")});
    // The batch's steps: MP4 conversion, a copy of the module, packing from the movie's folder.
    tool(kAppDir + "/vencode", {"-i", at("movie/music.wav"), "-i", at("movie/z.avi"), "-ab", "64000", "-ar", "16000",
                                "-ac", "1", "-b", "3700000", "-sc_threshold", "1000000000", "-s", "800*600",
                                at("movie/z.mp4")});
    tool("cp", {"--", kPlayerDir + "/VU4-3ZErir.sfx", at("movie/z.exe")});
    tool(kAppDir + "/arcpk", {"a", "-m1", "-r", "z.exe", "z.mp4"}, at("movie"));
    tool("unzip", {"-tqq", at("movie/z.exe")});
    const Ran packed = run("unzip", {"-p", at("movie/z.exe"), "z.mp4"});
    EXPECT_TRUE(packed.out == read(at("movie/z.mp4"))) << "z.mp4 is not byte-identical in z.exe";
    tool("cp", {"--", at("movie/z.exe"), at("alone/z.exe")});
    ASSERT_EQ(entries(at("alone")), QStringList{"z.exe"});

    program.setProcessEnvironment(env);
    program.setWorkingDirectory(at("alone"));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(at("alone/z.exe"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QString id;
    ASSERT_TRUE(waitFor([&] { return !(id = window()).isEmpty(); }, 600))
        << "no player window: " << program.readAll().toStdString();

    // The window is the payload's player, started by z.exe from its extraction folder, which
    // holds the player's folder as delivered (names, sizes, executable bits) and the movie.
    const QString pid = QString::fromLatin1(run("xdotool", {"getwindowpid", id}).out.trimmed());
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    const QStringList extracted = entries(at("tmp"));
    ASSERT_EQ(extracted.size(), 1) << extracted.join(' ').toStdString();
    const QString folder = at("tmp/" + extracted.first());
    EXPECT_EQ(exe, folder + "/KelvoVU4-3ZErir/KelvoVU4-3ZErir");
    const QList<QByteArray> stat = read(QStringLiteral("/proc/%1/stat").arg(pid)).split(' ');
    ASSERT_GT(stat.size(), 3);
    EXPECT_EQ(stat[3].toLongLong(), program.processId());
    QStringList delivered = tree(kPlayerDir).filter(QRegularExpression("^(?!VU4-3ZErir\\.sfx )"));
    for (QString& line : delivered)
        line.prepend("KelvoVU4-3ZErir/");
    EXPECT_EQ(tree(folder), (QStringList(delivered) << QStringLiteral("z.mp4 %1 0").arg(QFileInfo(at("movie/z.mp4")).size())));
    EXPECT_TRUE(read(folder + "/z.mp4") == read(at("movie/z.mp4")));

    // 800 x 600 at 100 %: the picture with the frame and the control bar around it.
    Geometry g;
    ASSERT_TRUE(waitFor([&] { g = geometry(id); return g.w == kMovieW + kEdges; }, 400)) << g.w;

    // The first picture that appears is the movie's first: red, with the skin around it; no
    // blue picture may come before it.
    QImage first;
    bool blueFirst = false;
    ASSERT_TRUE(waitFor([&] {
        first = screenshot();
        if (first.isNull())
            return false;
        const Shows now = shows(first, g);
        blueFirst = blueFirst || now == Shows::Blue;
        return now == Shows::Red;
    }, 400)) << "the picture area never showed the first picture";
    EXPECT_FALSE(blueFirst);
    first.save("selfrunning_first_picture.png");   // left in the test's build folder to look at
    EXPECT_TRUE(showsSkin(first, 135, g.x, g.y + g.h - kBar, kBar)) << "the skin's bottom-left corner is missing";
    EXPECT_TRUE(showsSkin(first, 136, g.x + g.w - 122, g.y + g.h - kBar, 30)) << "the skin's bottom-right corner is missing";

    // It plays on: the blue pictures follow.
    QImage later;
    EXPECT_TRUE(waitFor([&] {
        later = screenshot();
        return !later.isNull() && shows(later, g) == Shows::Blue;
    }, 600)) << "the movie did not play on";
    later.save("selfrunning_playing.png");

    // File > Exit: the player ends, z.exe ends with status 0 and its folder has gone.
    const int before = visibleWindows();
    run("xdotool", {"mousemove", QString::number(g.x + 15), QString::number(g.y + 8)});
    run("xdotool", {"click", "1"});
    EXPECT_TRUE(waitFor([&] { return visibleWindows() > before; }, 400)) << "the File menu did not open";
    run("xdotool", {"key", "e"});   // "&Exit"
    ASSERT_TRUE(program.waitForFinished(30000)) << "z.exe did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
    EXPECT_TRUE(entries(at("tmp")).isEmpty()) << entries(at("tmp")).join(' ').toStdString();
    EXPECT_EQ(entries(at("alone")), QStringList{"z.exe"});
}

} // namespace
