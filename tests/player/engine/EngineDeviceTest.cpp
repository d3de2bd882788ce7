// Real PortAudio on an ALSA null device: playback through the engine ends and closes without
// hanging, and keeps real time although the device is not paced (it would drain as fast as the
// machine allows).

#include "platform/log/Log.h"
#include "platform/sound/SoundLibraryLog.h"
#include "player/engine/CPlayerEngine.h"
#include "player/media/CAudioOut.h"
#include "player/ui/CCanvas.h"
#include "tests/fixtures/media/MediaFixtures.h"
#include "tests/player/engine/ClockAgainstWall.h"
#include "tests/player/engine/ProgramServices.h"
#include "tests/player/media/audio/NullAlsaHome.h"
#include "tests/support/QuietSound.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

namespace {

// Every case runs in its own process with a null default device.
class EngineNullDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.made()); }

    // Ticks as the playback thread does until the engine reports the end; false on a hang.
    static bool playToEnd(CPlayerEngine& engine, std::chrono::seconds guard)
    {
        const auto giveUp = std::chrono::steady_clock::now() + guard;
        while (engine.tick()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    NullAlsaHome home_;
};

TEST_F(EngineNullDevice, AFileWithSoundPlaysToTheEndAndCloses)
{
    CCanvas canvas(nullptr);
    canvas.setClientSize(352, 288);
    CPlayerEngine engine(enginetest::programServices());
    engine.setWindow(&canvas, 0, 0, 352, 288);
    ASSERT_TRUE(engine.openFile(fixtures::media("mp4v_aac.mp4").c_str()));
    ASSERT_NE(engine.getAudioOut(), nullptr);
    EXPECT_EQ(engine.getSource()->deviceRate, 44100);
    ASSERT_TRUE(engine.play());
    EXPECT_TRUE(playToEnd(engine, std::chrono::seconds(30)));
    EXPECT_GT(engine.getAudioOut()->getPlayedFrames(), 0);
    EXPECT_FALSE(engine.getAudioOut()->isRunning());

    // Played again from the start, stopped half-way, closed while the stream runs.
    ASSERT_TRUE(engine.play());
    for (int i = 0; i < 20 && engine.tick(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(engine.stop());
    ASSERT_TRUE(engine.play());
    engine.tick();
    EXPECT_TRUE(engine.close());
    EXPECT_EQ(engine.getAudioOut(), nullptr);
}

// The device each medium opens is named once a run, with the format the first one asked for;
// nothing is warned.
TEST_F(EngineNullDevice, TheOpenedDeviceIsNamedOnceARun)
{
    sound::routeSoundLibraryLog(lcMedia());
    quietsound::MessageLog log;
    CCanvas canvas(nullptr);
    canvas.setClientSize(352, 288);
    int firstChannels = 0;
    for (const char* name : {"mp4v_aac.mp4", "audio_only.mp4", "mp4v_aac.mp4"}) {
        CPlayerEngine engine(enginetest::programServices());
        engine.setWindow(&canvas, 0, 0, 352, 288);
        ASSERT_TRUE(engine.openFile(fixtures::media(name).c_str())) << name;
        ASSERT_NE(engine.getAudioOut(), nullptr) << name;
        if (!firstChannels)
            firstChannels = engine.getSource()->deviceChannels;
        EXPECT_TRUE(engine.close());
    }
    EXPECT_EQ(log.texts(QtInfoMsg, "player.media"),
              QByteArrayList{"Sound device opened: ALSA \"default\", 44100 Hz, " +
                             (firstChannels == 1 ? QByteArray("1 channel") : QByteArray::number(firstChannels) + " channels") +
                             ", 16 bits"});
    EXPECT_TRUE(log.texts(QtWarningMsg, "player.media").isEmpty());
}

TEST_F(EngineNullDevice, AnAudioOnlyFileAndRepeatKeepGoingUntilStopped)
{
    CCanvas canvas(nullptr);
    canvas.setClientSize(200, 100);
    CPlayerEngine engine(enginetest::programServices());
    engine.setWindow(&canvas, 0, 0, 200, 100);
    std::vector<uint32_t> picture(64 * 48, 0xFF336699);
    engine.setAudioOnlyPicture(64, 48, picture.data());
    ASSERT_TRUE(engine.openFile(fixtures::media("audio_only.mp4").c_str()));
    ASSERT_NE(engine.getAudioOut(), nullptr);
    ASSERT_TRUE(engine.play());
    EXPECT_TRUE(playToEnd(engine, std::chrono::seconds(30)));

    engine.repeat = 1;
    ASSERT_TRUE(engine.openFile(fixtures::media("h263_amrnb.3gp").c_str()));
    ASSERT_TRUE(engine.play());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(engine.tick());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(engine.stop());
}

// A film with sound on the unpaced device: the time display follows the wall over 20 s, and
// closing the medium while the device runs stays within the bound.
TEST_F(EngineNullDevice, AFilmKeepsRealTimeOnAnUnpacedDevice)
{
    char pattern[] = "/tmp/zu-nullclock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    enginetest::PlayingFilm film;
    ASSERT_EQ(film.start(dir), "") << "on the null device";
    CPlayerEngine& engine = film.engine();
    const enginetest::ClockRun run = enginetest::clockAgainstWall(engine, 2.0, 20.0);
    std::cout << "null device: " << run.mediaS << " s of film in " << run.wallS << " s (" << run.rate()
              << "x); device buffers of " << 1000.0 * engine.getAudioOut()->getFramesPerBuffer() / 44100 << " ms\n";
    EXPECT_FALSE(run.ended) << "a 25 s film ended within 22 s";
    EXPECT_NEAR(run.rate(), 1.0, 0.02) << run.mediaS << " s of film in " << run.wallS << " s";

    const auto closing = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine.close());
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(CAudioOut::kCloseWaitMs + 700));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
