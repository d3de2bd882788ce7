// Real PortAudio without any device: every medium with sound plays on the process clock, and
// the engine says so once a run, however many media are opened, with nothing of the sound
// libraries on the process's outputs.

#include "platform/log/Log.h"
#include "platform/sound/SoundLibraryLog.h"
#include "player/engine/CPlayerEngine.h"
#include "player/ui/CCanvas.h"
#include "tests/fixtures/media/MediaFixtures.h"
#include "tests/player/engine/ProgramServices.h"
#include "tests/support/QuietSound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

const QByteArray kNoSound = "No sound device could be opened: playing without sound";

// The process runs under the test's private set-up without a device (tests/support).
TEST(EngineWithoutDevice, SaysOnceARunThatItPlaysWithoutSound)
{
    sound::routeSoundLibraryLog(lcMedia());
    quietsound::MessageLog log;
    CCanvas canvas(nullptr);
    canvas.setClientSize(352, 288);
    // What each open gave: opened, without an audio output, playing. Checked once the
    // process's outputs are its own again.
    struct Open {
        const char* name;
        bool opened, silent, playing;
    };
    std::vector<Open> opens;
    quietsound::CapturedOutput output;
    {
        CPlayerEngine engine(enginetest::programServices());
        engine.setWindow(&canvas, 0, 0, 352, 288);
        std::vector<uint32_t> picture(64 * 48, 0xFF336699);
        engine.setAudioOnlyPicture(64, 48, picture.data());
        for (const char* name : {"mp4v_aac.mp4", "h263_amrnb.3gp", "audio_only.mp4", "mp4v_aac.mp4"}) {
            const bool opened = engine.openFile(fixtures::media(name).c_str());
            const bool silent = engine.getAudioOut() == nullptr;
            opens.push_back({name, opened, silent, opened && engine.play()});
        }
    }
    // The next engine of the same run says nothing more either.
    {
        CPlayerEngine second(enginetest::programServices());
        second.setWindow(&canvas, 0, 0, 352, 288);
        const bool opened = second.openFile(fixtures::media("mp4v_aac.mp4").c_str());
        opens.push_back({"mp4v_aac.mp4", opened, second.getAudioOut() == nullptr, opened && second.play()});
    }
    const QByteArray printed = output.take();

    for (const Open& open : opens) {
        EXPECT_TRUE(open.opened) << open.name;
        EXPECT_TRUE(open.silent) << open.name;
        EXPECT_TRUE(open.playing) << open.name;
    }
    for (const QByteArray& line : printed.split('\n'))
        EXPECT_FALSE(quietsound::mentionsSoundLibrary(line)) << line.toStdString();
    EXPECT_EQ(log.texts(QtWarningMsg, "player.media").count(kNoSound), 1);
    EXPECT_TRUE(log.texts(QtInfoMsg, "player.media").isEmpty()) << "no device was opened";
}

} // namespace
