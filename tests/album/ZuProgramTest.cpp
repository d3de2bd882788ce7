// Starts the real zu program on a generated application folder under a virtual X server and
// records the screen while its slideshow runs.
#include "ZuHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The slideshow box on a 1280 x 1024 screen: the window covers the screen from (0, 0).
const QRect kBox(144, 80, 800, 600);

bool near(QRgb a, QRgb b, int tolerance = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

void savePicture(const QString& path, QRgb colour, int w, int h) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(path));
}

TEST(ZuProgramTest, ShowsTheAlbumsPicturesWithTransitions) {
    for (const char* tool : {"xvfb-run", "ffmpeg", "xdotool"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_FAIL() << tool << " is not installed";

    QTemporaryDir tmp;
    const QString app = tmp.path() + "/app";
    QDir().mkpath(app);
    ASSERT_TRUE(QFile::copy(QString(ZU_APP_DIR) + "/zu", app + "/zu"));
    QFile(app + "/zu").setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QRgb red = qRgb(220, 30, 30), blue = qRgb(30, 30, 220);
    savePicture(app + "/JPG/1/a.png", red, 1024, 768);    // large: covers the whole box
    savePicture(app + "/JPG/1/b.png", blue, 1024, 768);
    QFile name(app + "/JPG/1/t.txt");
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("测试");
    name.close();

    // Settings and sound in the temporary folder: no network peer, a silent sound device.
    ASSERT_TRUE(writeZuHome(tmp.path()));

    // zu runs under its own X server; once its window is up (which takes long on a loaded
    // machine), ffmpeg records the slideshow box at 10 pictures a second.
    const QString script = QStringLiteral(
        "\"$1\" & zu=$!\n"
        "for i in $(seq 600); do xdotool search --onlyvisible --name '^zu$' >/dev/null 2>&1 && break; sleep 0.2; done\n"
        "ffmpeg -loglevel error -f x11grab -framerate 10 -video_size 1280x1024 -i \"$DISPLAY\" -t 16 "
        "-vf crop=800:600:144:80 \"$2/shot-%03d.png\"\n"
        "kill $zu\n");
    QDir().mkpath(tmp.path() + "/shots");
    QProcess run;
    run.setProcessEnvironment(zuEnvironment(tmp.path()));
    run.start("xvfb-run", {"-a", "-s", "-screen 0 1280x1024x24 -noreset -ardelay 30000 -arinterval 30000", "sh", "-c", script, "sh", app + "/zu", tmp.path() + "/shots"});
    ASSERT_TRUE(run.waitForFinished(120000)) << run.readAllStandardError().toStdString();

    const QStringList shots = QDir(tmp.path() + "/shots").entryList({"shot-*.png"}, QDir::Files, QDir::Name);
    ASSERT_GT(shots.size(), 100) << run.readAllStandardError().toStdString();

    // In order: the second picture (composed on the first round), then album 1's first picture.
    // Between two shots of different whole pictures lie shots that are neither: a transition on
    // screen. A mosaic has no pauses and can pass between two shots, so any change of picture
    // in the recording counts, not only the first.
    int firstBlue = -1, firstRedAfterBlue = -1, mixed = 0, changes = 0;
    char last = 0;   // the last whole picture: 'r' or 'b'
    int between = 0; // shots that were neither since then
    for (int i = 0; i < shots.size(); ++i) {
        const QImage shot(tmp.path() + "/shots/" + shots[i]);
        ASSERT_EQ(shot.size(), kBox.size());
        int reds = 0, blues = 0;
        for (int y = 10; y < 600; y += 40)
            for (int x = 10; x < 800; x += 40) {
                reds += near(shot.pixel(x, y), red);
                blues += near(shot.pixel(x, y), blue);
            }
        const int samples = 15 * 20;
        if (blues == samples && firstBlue < 0)
            firstBlue = i;
        if (reds == samples && firstBlue >= 0 && firstRedAfterBlue < 0)
            firstRedAfterBlue = i;
        const char whole = blues == samples ? 'b' : reds == samples ? 'r' : 0;
        if (!whole) {
            ++between;
        } else {
            if (last && whole != last) {
                ++changes;
                mixed += between;
            }
            last = whole;
            between = 0;
        }
    }
    EXPECT_GE(firstBlue, 0) << "album 1's second picture never filled the box";
    EXPECT_GT(firstRedAfterBlue, firstBlue) << "album 1's first picture never followed";
    EXPECT_GT(mixed, 0) << "no transition was seen in " << changes << " changes of picture";
    // The slideshow composed and kept the standard pictures.
    EXPECT_TRUE(QFile::exists(app + "/jpg-s/1-01.bmp"));
    EXPECT_TRUE(QFile::exists(app + "/jpg-s/1-02.bmp"));
}

} // namespace
