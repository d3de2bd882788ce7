#include "platform/midi/FluidSynthMidi.h"
#include "tests/support/HermeticSound.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

namespace {

// A Standard MIDI File, type 0, around a track: 120 beats a minute at 96 ticks a beat.
QByteArray midiFile(const QByteArray& track) {
    QByteArray file("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
    file += "MTrk";
    const quint32 n = static_cast<quint32>(track.size());
    file.append(static_cast<char>(n >> 24)).append(static_cast<char>(n >> 16)).append(static_cast<char>(n >> 8)).append(static_cast<char>(n));
    return file + track;
}

// One piano chord held for `seconds`.
QByteArray heldChord(int seconds) {
    QByteArray track;
    auto event = [&track](std::initializer_list<int> bytes) {
        for (int b : bytes)
            track.append(static_cast<char>(b));
    };
    event({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    event({0x00, 0xC0, 0x00});
    for (int note : {60, 64, 67})
        event({0x00, 0x90, note, 0x60});
    const int ticks = seconds * 192;   // as a variable-length number, two bytes
    event({0x80 | (ticks >> 7), ticks & 0x7F, 0x80, 60, 0x40});
    event({0x00, 0x80, 64, 0x40, 0x00, 0x80, 67, 0x40});
    event({0x00, 0xFF, 0x2F, 0x00});
    return midiFile(track);
}

// A Standard MIDI File, type 0: a few piano notes, about half a second.
QByteArray shortTune() {
    QByteArray track;
    auto event = [&track](std::initializer_list<int> bytes) {
        for (int b : bytes)
            track.append(static_cast<char>(b));
    };
    event({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});   // 120 beats a minute
    event({0x00, 0xC0, 0x00});                           // piano
    for (int note : {60, 64, 67}) {
        event({0x00, 0x90, note, 0x60});
        event({0x40, 0x80, note, 0x40});                 // 64 ticks later
    }
    event({0x00, 0xFF, 0x2F, 0x00});
    return midiFile(track);
}

// CPU time of this process so far, in seconds.
double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

class FluidSynthMidiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One silent ALSA device that FluidSynth can open on a machine without sound hardware,
        // and no server or plugin of the machine's (its pulseaudio and jack drivers find nothing).
        ASSERT_TRUE(sound.made());
        qputenv("HOME", home.path().toUtf8());
        QFile tune(home.path() + "/tune.mid");
        ASSERT_TRUE(tune.open(QIODevice::WriteOnly));
        tune.write(shortTune());
    }
    testsound::ScopedSound sound{testsound::nullDevice()};
    QTemporaryDir home;
};

TEST_F(FluidSynthMidiTest, PlaysATrackToItsEndOnARealSynth) {
    if (midi::FluidSynthMidi::defaultSoundFont().isEmpty())
        GTEST_FAIL() << "no General MIDI sound font installed";
    midi::FluidSynthMidi device;
    EXPECT_EQ(device.mode(), midi::MidiDevice::NotOpen);

    device.setFileName(home.path() + "/TUNE.MID");   // names are matched without regard to case
    device.command("open");
    ASSERT_EQ(device.mode(), midi::MidiDevice::Stopped);
    device.command("play");
    QElapsedTimer waited;
    waited.start();
    while (device.mode() != midi::MidiDevice::Stopped && waited.elapsed() < 30000)
        QThread::msleep(20);
    EXPECT_EQ(device.mode(), midi::MidiDevice::Stopped);   // the end of the track is seen as stopped

    // Again from the start, then stopped by command; closing leaves nothing open.
    device.command("CLOSE");
    EXPECT_EQ(device.mode(), midi::MidiDevice::NotOpen);
    device.command("open");
    device.command("play");
    device.command("stop");
    EXPECT_EQ(device.mode(), midi::MidiDevice::Stopped);
    device.command("close");
    EXPECT_EQ(device.mode(), midi::MidiDevice::NotOpen);
}

// The null device takes sound as fast as it is made; the music still plays at its own pace, and
// the sound thread does not take a core for itself meanwhile.
TEST_F(FluidSynthMidiTest, AnUnpacedDevicePlaysInRealTimeWithoutSpinning) {
    if (midi::FluidSynthMidi::defaultSoundFont().isEmpty())
        GTEST_FAIL() << "no General MIDI sound font installed";
    QFile tune(home.path() + "/held.mid");
    ASSERT_TRUE(tune.open(QIODevice::WriteOnly));
    tune.write(heldChord(4));
    tune.close();
    midi::FluidSynthMidi device;
    device.setFileName(tune.fileName());
    device.command("open");
    ASSERT_EQ(device.mode(), midi::MidiDevice::Stopped);
    const double cpuBefore = processCpu();
    QElapsedTimer played;
    played.start();
    device.command("play");
    while (device.mode() == midi::MidiDevice::Playing && played.elapsed() < 30000)
        QThread::msleep(20);
    const double wall = played.elapsed() / 1000.0, cpu = processCpu() - cpuBefore;
    EXPECT_EQ(device.mode(), midi::MidiDevice::Stopped);
    std::printf("held track: %.2f s played, %.2f s of CPU\n", wall, cpu);
    EXPECT_GT(wall, 3.5) << "a 4 s track ended early: rendered faster than it plays";
    EXPECT_LT(wall, 15.0);
    EXPECT_LT(cpu, wall / 2) << "the sound thread spun: " << cpu << " s of CPU in " << wall << " s";
    device.command("close");
}

TEST_F(FluidSynthMidiTest, MissingOrBrokenFilesLeaveTheDeviceClosed) {
    QFile broken(home.path() + "/broken.mid");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a midi file");
    broken.close();
    midi::FluidSynthMidi device;
    for (const QString& name : {home.path() + "/missing.mid", home.path() + "/broken.mid", QString()}) {
        device.setFileName(name);
        device.command("open");
        device.command("play");
        EXPECT_EQ(device.mode(), midi::MidiDevice::NotOpen) << name.toStdString();
    }
}

TEST_F(FluidSynthMidiTest, NoSoundFontMeansNoMusic) {
    midi::FluidSynthMidi device(home.path() + "/none.sf2");
    device.setFileName(home.path() + "/tune.mid");
    device.command("open");
    EXPECT_EQ(device.mode(), midi::MidiDevice::NotOpen);
}

} // namespace
