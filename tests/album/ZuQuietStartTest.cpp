// The real zu on a machine without a sound server, with an album whose start turns the music
// on, so that FluidSynth really opens its sound drivers: its outputs hold no line of the sound
// libraries, and say once, in zu's words, that the album plays without music, or which device
// it plays on where one opened. With its debug lines on, the libraries' texts are there, each
// behind zu's category.
#include "ZuHome.h"
#include "tests/support/QuietSound.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray kNoMusic = "zu.album: No sound device could be opened: the album plays without music";

class ZuQuietStart : public ::testing::TestWithParam<quietsound::StartRow> {};

TEST_P(ZuQuietStart, SaysOnceThatItPlaysWithoutMusicAndNothingOfTheLibraries)
{
    const quietsound::StartRow row = GetParam();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // zu, the first track and one picture: an album with a picture starts its music.
    const QString app = tmp.filePath("app");
    ASSERT_TRUE(QDir().mkpath(app + "/mid") && QDir().mkpath(app + "/JPG/1"));
    ASSERT_TRUE(QFile::copy(QString(ZU_APP_DIR) + "/zu", app + "/zu"));
    QFile(app + "/zu").setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(QFile::copy(QString(ZU_APP_DIR) + "/mid/1.mid", app + "/mid/1.mid"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(qRgb(200, 60, 40));
    ASSERT_TRUE(picture.save(app + "/JPG/1/a.png"));

    const QString home = tmp.filePath("home");
    ASSERT_TRUE(writeZuHome(home));   // the version check goes to a closed local port
    QProcessEnvironment env = quietsound::machineEnvironment(row.machine, home);
    if (row.debugLines)
        env.insert("QT_LOGGING_RULES", "zu.album.debug=true");
    const quietsound::ProgramOutput run =
        quietsound::runOnXvfb(env, app + "/zu", {}, quietsound::startReports("zu.album: ", kNoMusic), tmp.path());
    // FluidSynth's first driver (JACK) never finds its server; ALSA speaks when its default fails.
    quietsound::expectQuietStart(run, "zu.album: ", kNoMusic, row, {"zu.album: fluidsynth: "},
                                 {"zu.album: alsa: ALSA lib "});
}

INSTANTIATE_TEST_SUITE_P(Machines, ZuQuietStart, quietsound::startRows(), quietsound::startRowName);

} // namespace
