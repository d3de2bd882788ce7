// The sound libraries' own messages reach the chosen category at debug level with their text,
// and nothing of them reaches the process's outputs; the no-device warning is given once.
#include "platform/sound/SoundLibraryLog.h"
#include "tests/support/QuietSound.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <portaudio.h>

namespace {

Q_LOGGING_CATEGORY(lcTestSound, "test.sound")

using quietsound::CapturedOutput;
using quietsound::MessageLog;

// Every case runs in a process of its own (CTest runs the cases one by one), under the
// test's private sound set-up without a device.
class SoundLibraryLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QString());
        sound::routeSoundLibraryLog(lcTestSound());
    }
};

TEST_F(SoundLibraryLog, AlsasErrorKeepsItsTextAsADebugLine)
{
    MessageLog log;
    CapturedOutput output;
    snd_pcm_t* pcm = nullptr;
    const int opened = snd_pcm_open(&pcm, "nowhere", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    EXPECT_EQ(output.take(), QByteArray());
    EXPECT_LT(opened, 0);
    const QByteArrayList lines = log.texts(QtDebugMsg, "test.sound");
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    // As ALSA's own handler prints it: file, line and function, then the message.
    EXPECT_TRUE(QRegularExpression(R"(^alsa: ALSA lib pcm\.c:\d+:\(snd_pcm_open_noupdate\) Unknown PCM nowhere$)")
                    .match(QString::fromUtf8(lines.first()))
                    .hasMatch())
        << lines.first().toStdString();
    EXPECT_TRUE(log.texts(QtWarningMsg, "test.sound").isEmpty());
}

TEST_F(SoundLibraryLog, PortAudiosProbesPrintNothing)
{
    MessageLog log;
    CapturedOutput output;
    const PaError first = Pa_Initialize();
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    Pa_Terminate();
    // A second start probes again: still nothing.
    const PaError second = Pa_Initialize();
    Pa_Terminate();
    EXPECT_EQ(output.take(), QByteArray());
    EXPECT_EQ(first, paNoError);
    EXPECT_EQ(second, paNoError);
    EXPECT_EQ(device, paNoDevice);
    // libjack found no server, and said so into the category, twice over.
    const QByteArrayList lines = log.texts(QtDebugMsg, "test.sound");
    EXPECT_EQ(lines.count("jack: jack server is not running or cannot be started"), 2) << lines.join('\n').toStdString();
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line.startsWith("alsa: ALSA lib ") || line.startsWith("jack: ")) << line.toStdString();
}

TEST_F(SoundLibraryLog, WithDebugLinesOffNothingIsLoggedOrPrinted)
{
    QLoggingCategory::setFilterRules(QStringLiteral("test.sound.debug=false"));
    MessageLog log;
    CapturedOutput output;
    snd_pcm_t* pcm = nullptr;
    const int opened = snd_pcm_open(&pcm, "nowhere", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    const PaError started = Pa_Initialize();
    Pa_Terminate();
    sound::libraryMessage("fluidsynth", "Failed to open the \"default\" audio device");
    EXPECT_EQ(output.take(), QByteArray());
    EXPECT_LT(opened, 0);
    EXPECT_EQ(started, paNoError);
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(SoundLibraryLog, ASeriousLibraryMessageIsAWarning)
{
    MessageLog log;
    sound::libraryMessage("fluidsynth", "out of memory\n", true);
    EXPECT_EQ(log.texts(QtWarningMsg, "test.sound"), QByteArrayList{"fluidsynth: out of memory"});
}

TEST_F(SoundLibraryLog, NoDeviceIsSaidOnceARun)
{
    MessageLog log;
    EXPECT_TRUE(sound::warnNoSoundDevice(lcTestSound(), "playing without sound"));
    EXPECT_FALSE(sound::warnNoSoundDevice(lcTestSound(), "playing without sound"));
    EXPECT_FALSE(sound::warnNoSoundDevice(lcTestSound(), "the album plays without music"));
    EXPECT_EQ(log.texts(QtWarningMsg, "test.sound"),
              QByteArrayList{"No sound device could be opened: playing without sound"});
}

TEST_F(SoundLibraryLog, TheOpenedDeviceIsNamedOnceARun)
{
    MessageLog log;
    EXPECT_TRUE(sound::noteSoundDevice(lcTestSound(), QStringLiteral("ALSA \"default\", 44100 Hz")));
    EXPECT_FALSE(sound::noteSoundDevice(lcTestSound(), QStringLiteral("ALSA \"hw:1,0\", 48000 Hz")));
    EXPECT_EQ(log.texts(QtInfoMsg, "test.sound"), QByteArrayList{"Sound device opened: ALSA \"default\", 44100 Hz"});
    EXPECT_TRUE(log.texts(QtWarningMsg, "test.sound").isEmpty());
}

} // namespace
