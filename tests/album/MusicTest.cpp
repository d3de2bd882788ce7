/*
 * Tests how the autoplay and music switches and the music watchdog timer drive the slideshow timer
 * and the MIDI device, checking each device command in the recorded midi log. started() writes one
 * album picture, starts the form and clears the log, so each test sees only the commands it causes
 * itself. MusicTrack holds the number of the next track to open from the mid folder.
 */
#include "AlbumFixture.h"

namespace {

class MusicTest : public AlbumFixture {
protected:
    Form1& started() {
        writePicture("JPG/1/a.png", 8, 8, qRgb(0, 0, 0));
        Form1& f = start();
        // Start-up has already opened and played a track, and clearing the log hides those
        // commands.
        midi.log.clear();
        return f;
    }
    // Builds the expected open line for a track number, so track(5) gives "open " followed by the
    // full path of mid/5.mid.
    QString track(int n) { return "open " + path(QString("mid/%1.mid").arg(n)); }
};

TEST_F(MusicTest, AutoplaySwitchDrivesTheSlideshowTimer) {
    Form1& f = started();
    f.Check1.setValue(1);   // the same value: nothing runs
    EXPECT_EQ(f.Timer2.Interval(), 2666);
    f.Check1.setValue(0);
    EXPECT_EQ(f.Timer2.Interval(), 0);
    EXPECT_FALSE(f.Timer2.Enabled());
    EXPECT_FALSE(f.Timer2.Running());
    f.Check1.fireClick();   // the user's click ticks it again
    EXPECT_EQ(f.Check1.Value(), 1);
    EXPECT_EQ(f.Timer2.Interval(), 2666);
    EXPECT_TRUE(f.Timer2.Running());
    f.Check1.setValue(2);   // any other value changes nothing
    EXPECT_EQ(f.Timer2.Interval(), 2666);
    EXPECT_TRUE(f.Timer2.Running());
}

TEST_F(MusicTest, SwitchingOffAndOnPlaysTheNextTrack) {
    Form1& f = started();
    // MusicTrack names the track to open next. Turning music back on opens 5.mid and moves the
    // counter to 6.
    f.MusicTrack = 5;   // 4.mid is playing
    f.Check2.setValue(0);
    EXPECT_EQ(midi.log, QStringList{"stop"});
    EXPECT_FALSE(f.MusicTimer.Running());
    f.Check2.setValue(1);
    EXPECT_EQ(midi.log, (QStringList{"stop", "CLOSE", track(5), "play"}));
    EXPECT_EQ(f.MusicTrack, 6);
    EXPECT_EQ(f.MusicTimer.Interval(), 1111);
    EXPECT_TRUE(f.MusicTimer.Running());
}

TEST_F(MusicTest, WatchdogMovesOnOnlyWhenStoppedAndWrapsAfterTrack19) {
    Form1& f = started();
    // A counter of 1 means the last track played was 19.mid, so the next tick shows the wrap back
    // to 1.mid.
    f.MusicTrack = 1;   // 19.mid is playing
    midi.currentMode = midi::MidiDevice::Playing;
    f.MusicTimer_Timer();
    EXPECT_TRUE(midi.log.isEmpty());

    midi.currentMode = midi::MidiDevice::NotOpen;   // a track that could not be opened: no retries
    f.MusicTimer_Timer();
    EXPECT_TRUE(midi.log.isEmpty());

    midi.currentMode = midi::MidiDevice::Stopped;
    f.MusicTimer_Timer();
    EXPECT_EQ(midi.log, (QStringList{"stop", "CLOSE", track(1), "play"}));
    EXPECT_EQ(f.MusicTrack, 2);
    EXPECT_TRUE(f.MusicTimer.Running());

    // Music off: a stopped device is left alone.
    f.Check2.setValue(0);
    midi.log.clear();
    midi.currentMode = midi::MidiDevice::Stopped;
    f.MusicTimer_Timer();
    EXPECT_TRUE(midi.log.isEmpty());
}

TEST_F(MusicTest, TracksRunOneToNineteenThenAgain) {
    Form1& f = started();
    QStringList opened;
    for (int i = 0; i < 21; ++i) {
        // Set before every tick, because the watchdog only moves on when it finds the device
        // stopped.
        midi.currentMode = midi::MidiDevice::Stopped;
        f.MusicTimer_Timer();
    }
    for (const QString& line : midi.log)
        if (line.startsWith("open "))
            opened << QFileInfo(line.mid(5)).fileName();
    QStringList expected;
    for (int i = 0; i < 21; ++i)
        expected << QString("%1.mid").arg((i + 1) % 19 + 1);
    EXPECT_EQ(opened, expected);   // start-up played 1.mid, so the watchdog goes on with 2.mid
}

} // namespace
