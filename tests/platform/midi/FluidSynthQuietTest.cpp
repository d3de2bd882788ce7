// FluidSynth without a sound device or without a sound font: what its drivers say goes into
// the album's log at debug level, the album says once what it means, and nothing reaches the
// process's outputs.
#include "platform/log/Log.h"
#include "platform/midi/FluidSynthMidi.h"
#include "platform/sound/SoundLibraryLog.h"
#include "tests/support/HermeticSound.h"
#include "tests/support/QuietSound.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A valid Standard MIDI File without notes: enough for FluidSynth to take it.
QByteArray emptyTune()
{
    QByteArray file("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xFF\x2F\0", 26);
    return file;
}

class FluidSynthQuiet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile tune(dir.filePath("tune.mid"));
        ASSERT_TRUE(tune.open(QIODevice::WriteOnly));
        tune.write(emptyTune());
        tune.close();
        QLoggingCategory::setFilterRules(QStringLiteral("zu.album.debug=true"));
        sound::routeSoundLibraryLog(lcAlbum());
    }
    // Opens the tune twice on each of `devices` new devices; returns how often it opened
    // (it should not: checked by the caller once the outputs are its own again).
    int openOn(int devices, const QString& font = {})
    {
        int opened = 0;
        for (int i = 0; i < devices; ++i) {
            midi::FluidSynthMidi device(font);
            for (int track = 0; track < 2; ++track) {
                device.setFileName(dir.filePath("tune.mid"));
                device.command("open");
                device.command("play");
                opened += device.mode() != midi::MidiDevice::NotOpen;
            }
        }
        return opened;
    }
    QTemporaryDir dir;
};

// The process has the test's private set-up without a device (tests/support).
TEST_F(FluidSynthQuiet, NoDeviceIsSaidOnceAndTheDriversMessagesAreKept)
{
    quietsound::MessageLog log;
    quietsound::CapturedOutput output;
    const int opened = openOn(2);
    const QByteArray printed = output.take();
    EXPECT_EQ(opened, 0);
    for (const QByteArray& line : printed.split('\n'))
        EXPECT_FALSE(quietsound::mentionsSoundLibrary(line)) << line.toStdString();
    EXPECT_EQ(log.texts(QtWarningMsg, "zu.album"),
              QByteArrayList{"No sound device could be opened: the album plays without music"});
    const QByteArrayList debug = log.texts(QtDebugMsg, "zu.album");
    EXPECT_TRUE(std::any_of(debug.begin(), debug.end(),
                            [](const QByteArray& line) { return line.startsWith("fluidsynth: Failed to "); }))
        << debug.join('\n').toStdString();
    EXPECT_TRUE(log.texts(QtInfoMsg, "zu.album").isEmpty());
}

// A device that opens (ALSA's, past FluidSynth's JACK and PulseAudio drivers, which find no
// server) is named once, however many devices and tracks follow, and nothing is warned.
TEST_F(FluidSynthQuiet, AnOpenedDeviceIsNamedOnce)
{
    testsound::ScopedSound null(testsound::nullDevice());
    ASSERT_TRUE(null.made());
    quietsound::MessageLog log;
    quietsound::CapturedOutput output;
    const int opened = openOn(2);
    const QByteArray printed = output.take();
    EXPECT_EQ(opened, 4);
    for (const QByteArray& line : printed.split('\n'))
        EXPECT_FALSE(quietsound::mentionsSoundLibrary(line)) << line.toStdString();
    EXPECT_EQ(log.texts(QtInfoMsg, "zu.album"), QByteArrayList{"Sound device opened: FluidSynth's alsa driver"});
    EXPECT_TRUE(log.texts(QtWarningMsg, "zu.album").isEmpty());
}

TEST_F(FluidSynthQuiet, AFontThatCannotBeReadIsSaidInTheAlbumsWords)
{
    testsound::ScopedSound null(testsound::nullDevice());
    ASSERT_TRUE(null.made());
    quietsound::MessageLog log;
    quietsound::CapturedOutput output;
    const QString font = dir.filePath("none.sf2");
    const int opened = openOn(1, font);
    const QByteArray printed = output.take();
    EXPECT_EQ(opened, 0);
    for (const QByteArray& line : printed.split('\n'))
        EXPECT_FALSE(quietsound::mentionsSoundLibrary(line)) << line.toStdString();
    EXPECT_EQ(log.texts(QtWarningMsg, "zu.album"),
              QByteArrayList{"No General MIDI sound font could be read " + font.toUtf8() +
                             " - the album plays without music"});
}

} // namespace
