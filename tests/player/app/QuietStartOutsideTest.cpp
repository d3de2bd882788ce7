// The real player on a machine without a sound server, playing an MPEG-4 + AAC clip so that
// PortAudio really probes ALSA and JACK: its outputs hold no line of the sound libraries, and
// say once, in the player's words, that it plays without sound. With its debug lines on, the
// libraries' texts are there, each behind the player's category.
#include "tests/support/QuietSound.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using quietsound::Machine;

const QString kPlayer = QStringLiteral(ZU_APP_DIR "/KelvoVU4-3ZErir/KelvoVU4-3ZErir");
const QByteArray kNoSound = "player.media: No sound device could be opened: playing without sound";

struct Row {
    Machine machine;
    bool debugLines;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << quietsound::machineName(row.machine) << (row.debugLines ? " with debug lines" : "");
}

class PlayerQuietStart : public ::testing::TestWithParam<Row> {};

TEST_P(PlayerQuietStart, SaysOnceThatItPlaysWithoutSoundAndNothingOfTheLibraries)
{
    const Row row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two seconds of MPEG-4 video with AAC sound, as a user's file.
    const QString clip = dir.filePath("clip.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=176x144:rate=15:duration=2",
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:v",
                            "mpeg4", "-c:a", "aac", "-shortest", clip});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_TRUE(QFile::exists(clip)) << ffmpeg.readAllStandardError().toStdString();

    QProcessEnvironment env = quietsound::machineEnvironment(row.machine, dir.filePath("home"));
    if (row.debugLines)
        env.insert("QT_LOGGING_RULES", "player.media.debug=true");
    const quietsound::ProgramOutput run =
        quietsound::runOnXvfb(env, kPlayer, {clip}, kNoSound, dir.path());
    ASSERT_TRUE(run.finished);
    const QByteArray all = run.err + run.out;
    SCOPED_TRACE(all.toStdString());

    EXPECT_EQ(quietsound::foreignLines(all, "player.media: "), QByteArrayList{});
    EXPECT_EQ(quietsound::countLines(run.err, kNoSound), 1);
    if (row.debugLines) {
        // The probe ran, and what the libraries said is kept, behind the player's category.
        EXPECT_TRUE(all.contains("player.media: alsa: ALSA lib "));
        EXPECT_TRUE(all.contains("player.media: jack: "));
    } else {
        for (const QByteArray& line : all.split('\n'))
            EXPECT_FALSE(quietsound::mentionsSoundLibrary(line)) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, PlayerQuietStart,
                         ::testing::Values(Row{Machine::NoAsoundrc, false}, Row{Machine::NoAsoundrc, true},
                                           Row{Machine::DefaultIsUnknownPcm, false},
                                           Row{Machine::DefaultIsUnknownPcm, true},
                                           Row{Machine::PrivateConfigNoCard, false}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(quietsound::machineName(info.param.machine)) +
                                    (info.param.debugLines ? "WithDebugLines" : "");
                         });

} // namespace
