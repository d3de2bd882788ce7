// The real zu on a machine without a sound server, with an album whose start turns the music
// on, so that FluidSynth really opens its sound drivers: its outputs hold no line of the sound
// libraries, and say once, in zu's words, that the album plays without music. With its debug
// lines on, the libraries' texts are there, each behind zu's category.
#include "ZuHome.h"
#include "tests/support/QuietSound.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using quietsound::Machine;

const QByteArray kNoMusic = "zu.album: No sound device could be opened: the album plays without music";

struct Row {
    Machine machine;
    bool debugLines;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << quietsound::machineName(row.machine) << (row.debugLines ? " with debug lines" : "");
}

class ZuQuietStart : public ::testing::TestWithParam<Row> {};

TEST_P(ZuQuietStart, SaysOnceThatItPlaysWithoutMusicAndNothingOfTheLibraries)
{
    const Row row = GetParam();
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
    const quietsound::ProgramOutput run = quietsound::runOnXvfb(env, app + "/zu", {}, kNoMusic, tmp.path());
    ASSERT_TRUE(run.finished);
    const QByteArray all = run.err + run.out;
    SCOPED_TRACE(all.toStdString());

    EXPECT_EQ(quietsound::foreignLines(all, "zu.album: "), QByteArrayList{});
    EXPECT_EQ(quietsound::countLines(run.err, kNoMusic), 1);
    if (row.debugLines) {
        // FluidSynth's drivers tried, and what they and ALSA said is kept behind zu's category.
        EXPECT_TRUE(all.contains("zu.album: fluidsynth: "));
        EXPECT_TRUE(all.contains("zu.album: alsa: ALSA lib "));
    } else {
        for (const QByteArray& line : all.split('\n'))
            EXPECT_FALSE(quietsound::mentionsSoundLibrary(line)) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, ZuQuietStart,
                         ::testing::Values(Row{Machine::NoAsoundrc, false}, Row{Machine::NoAsoundrc, true},
                                           Row{Machine::DefaultIsUnknownPcm, false},
                                           Row{Machine::DefaultIsUnknownPcm, true},
                                           Row{Machine::PrivateConfigNoCard, false}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(quietsound::machineName(info.param.machine)) +
                                    (info.param.debugLines ? "WithDebugLines" : "");
                         });

} // namespace
