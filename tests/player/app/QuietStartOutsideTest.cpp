// The real player on a machine without a sound server, playing an MPEG-4 + AAC clip so that
// PortAudio really probes ALSA and JACK: its outputs hold no line of the sound libraries, and
// say once, in the player's words, that it plays without sound, or which device it plays on
// where one opened. With its debug lines on, the libraries' texts are there, each behind the
// player's category.
#include "tests/support/QuietSound.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kPlayer = QStringLiteral(ZU_APP_DIR "/KelvoVU4-3ZErir/KelvoVU4-3ZErir");
const QByteArray kNoSound = "player.media: No sound device could be opened: playing without sound";

class PlayerQuietStart : public ::testing::TestWithParam<quietsound::StartRow> {};

TEST_P(PlayerQuietStart, SaysOnceThatItPlaysWithoutSoundAndNothingOfTheLibraries)
{
    const quietsound::StartRow row = GetParam();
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
        quietsound::runOnXvfb(env, kPlayer, {clip}, quietsound::startReports("player.media: ", kNoSound), dir.path());
    // PortAudio's JACK host never finds its server; ALSA speaks when no device of it opens.
    quietsound::expectQuietStart(run, "player.media: ", kNoSound, row, {"player.media: jack: "},
                                 {"player.media: alsa: ALSA lib "});
}

INSTANTIATE_TEST_SUITE_P(Machines, PlayerQuietStart, quietsound::startRows(), quietsound::startRowName);

} // namespace
