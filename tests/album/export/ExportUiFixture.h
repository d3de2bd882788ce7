#pragma once
// The export on a real X server as a new user meets it: a fresh copy of the application folder
// with settings in a temporary home, three photos in album 1, the real main window, and the
// export window shown where the screenshots expect it.
#include "album/export/Form5.h"
#include "ExportFixture.h"
#include "tests/album/NewUser.h"
#include "tests/album/XDriver.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

class ExportUiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(xdriver::setUpProblem(), "");
        ASSERT_TRUE(user.copyApplication());
    }

    // Album 1's photos a, b and c, 1024 x 768 in three colours; with discs, each holds a lighter
    // disc, so that frames made of them show more than a flat colour.
    void writePhotos(bool discs) {
        writePhoto(app + "/JPG/1/a.png", qRgb(200, 60, 40), discs);
        writePhoto(app + "/JPG/1/b.png", qRgb(40, 120, 200), discs);
        writePhoto(app + "/JPG/1/c.png", qRgb(60, 170, 80), discs);
    }

    // Waits until the slideshow has prepared album 1's three standard pictures, as it leaves them
    // after its first round: the export list needs them. False when it did not in time.
    bool waitForStandardPictures() {
        return xdriver::waitFor([&] { return user.standardPicturesMade(1, 3); }, 40000);
    }

    // Shows the export window at (200, 100), active, and waits until it is visible.
    static void showExportWindow(Form5& w) {
        w.Show();
        w.window()->move(200, 100);
        w.window()->raise();
        w.window()->activateWindow();
        ASSERT_TRUE(xdriver::waitFor([&] { return w.window()->isVisible(); }, 5000));
    }

    NewUser user;
    const QString app = user.app;

private:
    static void writePhoto(const QString& path, QRgb c, bool disc) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage img(1024, 768, QImage::Format_RGB32);
        img.fill(c);
        if (disc)
            for (int y = 0; y < 768; ++y)
                for (int x = 0; x < 1024; ++x)
                    if ((x - 512) * (x - 512) + (y - 384) * (y - 384) < 200 * 200)
                        img.setPixel(x, y, qRgb(qRed(c) / 2 + 120, qGreen(c) / 2 + 120, qBlue(c) / 2 + 120));
        ASSERT_TRUE(img.save(path));
    }
};
