// The real zu under a virtual X server, driven with xdotool: a caption typed through the caption
// menu is burnt under the picture, and the enlarged view shows it.
#include "ZuHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QRgb kPicture = qRgb(30, 60, 160);

int whiteIn(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xffffff) == 0xffffff;
    return n;
}

TEST(ZuCaptionProgramTest, TypedCaptionAppearsUnderThePicture) {
    for (const char* tool : {"xvfb-run", "ffmpeg", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";

    QTemporaryDir tmp;
    const QString app = tmp.path() + "/app";
    QProcess copy;
    copy.start("cp", {"-a", QString(ZU_APP_DIR), app});
    ASSERT_TRUE(copy.waitForFinished(60000));
    ASSERT_EQ(copy.exitCode(), 0);
    QImage img(1024, 768, QImage::Format_RGB32);
    img.fill(kPicture);
    ASSERT_TRUE(img.save(app + "/JPG/1/a.png"));
    ASSERT_TRUE(writeZuHome(tmp.path()));

    // The caption menu's title lies at (650, 24) on a 1280 x 1024 screen, its first entry under it.
    // Each step waits for what it needs: the slideshow's prepared picture, the input box having
    // the keyboard; the short sleeps let a menu that drops on a resting pointer drop.
    const QString steps = QStringLiteral(
        "wait_for test -e \"$app/jpg-s/1-01.bmp\"; sleep 1\n"
        "xdotool mousemove 300 700; sleep 0.3; xdotool mousemove 301 701; sleep 1\n"
        "xdotool mousemove 650 24; sleep 0.3; xdotool mousemove 652 25; sleep 1.5\n"
        "xdotool mousemove 650 40; sleep 0.3; xdotool mousemove 651 41; sleep 0.3; xdotool click 1\n"
        "wait_for box_has_keys\n"
        "xdotool type --delay 50 'HELLO 2026'; sleep 0.5; xdotool key Return\n"
        "for i in $(seq 100); do xdotool search --onlyvisible --name '大Kelvo' >/dev/null 2>&1 && break; sleep 0.2; done\n"
        "sleep 2\n"
        "shot view \"$2\"\n");
    const QString shots = tmp.path() + "/shots";
    QProcess run;
    startZuScripted(run, tmp.path(), app + "/zu", steps, shots);
    ASSERT_TRUE(run.waitForFinished(240000)) << run.readAllStandardError().toStdString();
    if (!qEnvironmentVariableIsEmpty("ZU_KEEP_SHOTS"))
        QFile::copy(shots + "/view.png", qEnvironmentVariable("ZU_KEEP_SHOTS") + "/caption-view.png");

    // The standard picture holds the caption at (296, 456) and is still a 24-bit 800 x 600 BMP.
    QFile bmp(app + "/jpg-s/1-01.bmp");
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    const QByteArray head = bmp.read(54);
    ASSERT_EQ(head.size(), 54);
    EXPECT_EQ(uchar(head[28]), 24);
    const QImage standard(app + "/jpg-s/1-01.bmp");
    ASSERT_EQ(standard.size(), QSize(800, 600));
    EXPECT_GT(whiteIn(standard, QRect(296, 456, 110, 24)), 40);
    EXPECT_EQ(whiteIn(standard, QRect(0, 0, 800, 440)), 0);

    // The view at the top-left corner shows it: its picture box starts at (32, 40).
    const QImage view(shots + "/view.png");
    ASSERT_EQ(view.size(), QSize(1280, 1024)) << run.readAllStandardError().toStdString();
    EXPECT_GT(whiteIn(view, QRect(32 + 296, 40 + 456, 110, 24)), 40) << "no caption on screen";
    EXPECT_EQ(view.pixel(32 + 400, 40 + 200) & 0xffffff, kPicture & 0xffffff);
}

} // namespace
