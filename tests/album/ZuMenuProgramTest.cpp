// The real zu under a virtual X server, driven with xdotool: a menu drops down over the slideshow
// when the pointer rests on its title, and choosing a frame changes the frame around the picture.
#include "ZuHome.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// On a 1280 x 1024 screen the window covers the screen from (0, 0); positions are the twips of
// the design divided by 15.
const QRect kSlideshow(144, 80, 800, 600);
const QRect kAlbumList(424, 32, 82, 218);    // list 1 under "相册专辑▼"
const QRect kFrameList(768, 32, 65, 302);    // list 5 under "相框▼"
const QRgb kListColour = qRgb(203, 222, 146);

bool near(QRgb a, QRgb b, int tolerance = 10) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(ZuMenuProgramTest, MenusDropOverTheSlideshowAndAFrameCanBeChosen) {
    for (const char* tool : {"xvfb-run", "ffmpeg", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";

    QTemporaryDir tmp;
    const QString app = tmp.path() + "/app";
    // The delivered application folder, with one album of two large pictures of one colour, so
    // that only the menus and the frame change what is on screen.
    QProcess copy;
    copy.start("cp", {"-a", QString(ZU_APP_DIR), app});
    ASSERT_TRUE(copy.waitForFinished(60000));
    ASSERT_EQ(copy.exitCode(), 0);
    for (const char* name : {"a.png", "b.png"}) {
        QImage img(1024, 768, QImage::Format_RGB32);
        img.fill(qRgb(30, 60, 160));
        ASSERT_TRUE(img.save(app + "/JPG/1/" + name));
    }

    ASSERT_TRUE(writeZuHome(tmp.path()));

    // The script waits for the program and for each step to be drawn; the test asserts on the
    // pictures afterwards.
    const QString steps = QStringLiteral(
        "wait_for test -e \"$app/jpg-s/1-01.bmp\"; sleep 2\n"
        "xdotool mousemove 300 700; sleep 0.3; xdotool mousemove 301 701; sleep 1\n"
        "shot before \"$2\"\n"
        "xdotool mousemove 462 24; sleep 0.3; xdotool mousemove 464 25; sleep 1.5\n"
        "shot menu \"$2\"\n"
        "xdotool mousemove 300 700; sleep 0.3; xdotool mousemove 301 701; sleep 1\n"
        "xdotool mousemove 790 24; sleep 0.3; xdotool mousemove 792 25; sleep 1\n"
        "xdotool mousemove 800 110; sleep 0.3; xdotool mousemove 801 112; sleep 0.5; xdotool click 1\n"
        "sleep 3\n"
        "xdotool mousemove 300 700; sleep 0.3; xdotool mousemove 301 701; sleep 1\n"
        "shot frame \"$2\"\n");
    const QString shots = tmp.path() + "/shots";
    QProcess run;
    startZuScripted(run, tmp.path(), app + "/zu", steps, shots);
    ASSERT_TRUE(run.waitForFinished(360000)) << run.readAllStandardError().toStdString();
    if (!qEnvironmentVariableIsEmpty("ZU_KEEP_SHOTS"))
        for (const char* name : {"before", "menu", "frame"})
            QFile::copy(shots + "/" + name + ".png", qEnvironmentVariable("ZU_KEEP_SHOTS") + "/" + name + ".png");

    const QImage before(shots + "/before.png"), menu(shots + "/menu.png"), frame(shots + "/frame.png");
    ASSERT_EQ(before.size(), QSize(1280, 1024)) << run.readAllStandardError().toStdString();
    ASSERT_EQ(menu.size(), before.size());
    ASSERT_EQ(frame.size(), before.size());

    // The window is up: the slideshow shows the album's picture.
    ASSERT_TRUE(near(before.pixel(kSlideshow.center().x(), kSlideshow.center().y()), qRgb(30, 60, 160), 30))
        << "zu did not show its slideshow in time";

    // The album list hangs over the slideshow in its own colour; before, that area showed the picture.
    int listBefore = 0, listShown = 0, overSlideshow = 0;
    for (int y = kAlbumList.top() + 2; y < kAlbumList.bottom() - 2; ++y)
        for (int x = kAlbumList.left() + 2; x < kAlbumList.right() - 2; ++x) {
            listBefore += near(before.pixel(x, y), kListColour);
            const bool shown = near(menu.pixel(x, y), kListColour);
            listShown += shown;
            overSlideshow += shown && kSlideshow.contains(x, y);
        }
    const int area = (kAlbumList.width() - 4) * (kAlbumList.height() - 4);
    EXPECT_LT(listBefore, area / 20);
    EXPECT_GT(listShown, area / 2) << "the album list did not drop down";
    EXPECT_GT(overSlideshow, area / 4) << "the list is not over the slideshow";

    // The chosen frame replaced the default one around the picture: the band along the picture's
    // edges changed (away from the list, which has closed again).
    int band = 0, changed = 0;
    for (int y = kSlideshow.top(); y < kSlideshow.bottom(); ++y)
        for (int x = kSlideshow.left(); x < kSlideshow.right(); ++x) {
            const bool edge = x < kSlideshow.left() + 40 || x > kSlideshow.right() - 40 || y < kSlideshow.top() + 40 ||
                              y > kSlideshow.bottom() - 40;
            if (!edge || kFrameList.adjusted(-4, 0, 4, 4).contains(x, y))
                continue;
            ++band;
            changed += !near(before.pixel(x, y), frame.pixel(x, y), 24);
        }
    EXPECT_GT(changed, band / 10) << "the frame did not change";
    int listLeft = 0;
    for (int y = kSlideshow.top() + 10; y < kFrameList.bottom() - 4; ++y)
        for (int x = kFrameList.left() + 4; x < kFrameList.right() - 4; ++x)
            listLeft += near(frame.pixel(x, y), kListColour, 2);
    EXPECT_LT(listLeft, 50) << "the frame list stayed open";
}

} // namespace
