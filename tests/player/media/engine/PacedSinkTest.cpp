// Real PortAudio on a sink that plays at real time (a private PulseAudio null sink read by
// parec): every codec and rate the player takes lasts as long as the clip, with sound coming
// from the real MP4/3GP source through the engine and the real audio output. A device whose
// buffers are too short for a busy machine underruns and the clip lasts longer.

#include "player/media/CAudioOut.h"
#include "player/media/CMediaSource.h"
#include "player/media/CPlayerEngine.h"
#include "player/ui/CCanvas.h"
#include "tests/fixtures/media/MediaFixtures.h"
#include "tests/player/media/audio/PacedSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Clip {
    const char* file;
    int rate;
    int channels;
};

void PrintTo(const Clip& c, std::ostream* os) { *os << c.file; }

class PacedSinkPlay : public ::testing::TestWithParam<Clip> {};

TEST_P(PacedSinkPlay, LastsAsLongAsTheClip)
{
    const Clip clip = GetParam();
    PacedSink sink;
    ASSERT_TRUE(sink.ready()) << "no private PulseAudio server (pulseaudio, pulseaudio-utils)";
    sink.useInThisProcess();

    // As the player shows sound alone: its picture in a window, through the GDI renderer.
    CCanvas canvas(nullptr);
    canvas.setClientSize(200, 100);
    CPlayerEngine engine;
    engine.setDirectX(0);
    engine.setWindow(&canvas, 0, 0, 200, 100);
    std::vector<uint32_t> picture(64 * 48, 0xFF336699);
    engine.setAudioOnlyPicture(64, 48, picture.data());
    ASSERT_TRUE(engine.openFile(fixtures::media(clip.file).c_str()));
    ASSERT_NE(engine.getAudioOut(), nullptr) << "the paced device was not found";
    ASSERT_EQ(engine.getSource()->deviceRate, clip.rate);
    ASSERT_EQ(engine.getSource()->deviceChannels, clip.channels);
    const double durationS = engine.getSource()->duration / 1000.0;
    ASSERT_NEAR(durationS, 3.0, 0.05);
    // Device buffers of a sensible length at every rate.
    const double bufferMs = 1000.0 * engine.getAudioOut()->getFramesPerBuffer() / clip.rate;
    EXPECT_GE(bufferMs, CAudioOut::kMinBufferMs - 0.2);

    // Ticks as the playback thread does, until the engine reports the end.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine.play());
    const auto giveUp = start + std::chrono::seconds(30);
    while (engine.tick()) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The end comes when the clock, which runs one output latency behind what the device took,
    // reaches the duration; the device takes its first buffers at once, so the two nearly cancel.
    // 4 % and a tick loop's slack either way; underruns on a busy machine overshoot by more.
    EXPECT_NEAR(wallS, durationS, 0.04 * durationS + 0.05)
        << clip.file << ": " << wallS << " s on a paced sink for " << durationS << " s of sound";
    EXPECT_GE(engine.getAudioOut()->getPlayedFrames(), static_cast<int64_t>(0.98 * durationS * clip.rate));
}

INSTANTIATE_TEST_SUITE_P(CodecsAndRates, PacedSinkPlay,
                         ::testing::Values(Clip{"paced_amrnb.3gp", 8000, 1}, Clip{"paced_amrwb.3gp", 16000, 1},
                                           Clip{"paced_aac_22050_1.mp4", 22050, 1},
                                           Clip{"paced_aac_32000_2.mp4", 32000, 2},
                                           Clip{"paced_aac_44100_1.mp4", 44100, 1},
                                           Clip{"paced_aac_44100_2.mp4", 44100, 2},
                                           Clip{"paced_aac_48000_2.mp4", 48000, 2}),
                         [](const ::testing::TestParamInfo<Clip>& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
