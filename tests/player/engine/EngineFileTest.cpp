// Real MP4/3GP files played through the engine to the end: the MP4 source, the GDI renderer on
// a windowless canvas, the sound device and the clock in virtual time.

#include "tests/player/engine/EngineFakes.h"

#include "player/render/CGdiRenderer.h"
#include "tests/fixtures/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace enginetest;
using Verdict = CPlayerEngine::Timing::Verdict;

namespace {

// One fixture file and what playing it must show. The harness reads the picture count from the
// opened source, checks the sound output against `sound`, and bounds the gap between shown
// pictures by `frameMs`.
struct FileRow {
    const char* file;
    int pictures;     // video packets, as ffprobe counts them
    bool sound;
    // The gaps are checked from frameMs to frameMs + 1. An interval of 33.3 ms, rounded down to
    // 33, shows as gaps of 33 or 34 whole milliseconds.
    int frameMs;      // picture interval, rounded down
};

class EngineFiles : public ::testing::TestWithParam<FileRow> {};

TEST_P(EngineFiles, PlayToTheEndShowingEveryPictureOnceInTime)
{
    const FileRow& row = GetParam();
    Harness h(false);
    ASSERT_TRUE(h.engine->openFile(fixtures::media(row.file).c_str()));
    CMediaSource* source = h.engine->getSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->frameCount, row.pictures);
    ASSERT_NE(dynamic_cast<CGdiRenderer*>(h.engine->getRenderer()), nullptr);
    EXPECT_EQ(h.engine->getOutputFormat(), OF_RGB24);   // no YUV renderer without GL
    // This is an ASSERT so that the loop's getAudioOut()->getQueuedBytes() only ever runs on files
    // that have a sound output.
    ASSERT_EQ(h.engine->getAudioOut() != nullptr, row.sound);
    const int duration = source->duration;
    ASSERT_TRUE(h.engine->play());

    // The picture shown at open is never reported as Due, so its position seeds the list. After
    // that, shown.size() can equal the file's whole picture count.
    std::vector<int> shown{h.engine->getVideoPosition()};
    int lastClock = std::numeric_limits<int>::min();
    int dryTicks = 0, ticks = 0;
    // Each tick follows one step of virtual time. The duration plus 3 s of grace is the most
    // playback may take; reaching the limit means it never ended.
    const int limit = duration + 3000;
    for (; ticks < limit; ++ticks) {
        h.step();
        if (!h.engine->tick())
            break;
        const auto& t = h.engine->getTiming();
        EXPECT_GE(t.currentMs, lastClock) << "the clock went back at tick " << ticks;
        lastClock = t.currentMs;
        if (t.verdict == Verdict::Due) {
            shown.push_back(t.dueMs);
            // Steps are one millisecond long, so a picture can be due at most 1 ms before the tick
            // that shows it.
            EXPECT_LE(t.currentMs - t.dueMs, 1) << "picture at " << t.dueMs << " shown late";
        }
        // After priming the sound never runs dry while the file still has sound to give.
        if (row.sound && t.currentMs < duration - 200 && h.engine->getAudioOut()->getQueuedBytes() == 0)
            ++dryTicks;
    }
    EXPECT_LT(ticks, limit) << "playback did not end";
    EXPECT_EQ(h.engine->getTiming().verdict, Verdict::Ended);
    // The count must match exactly, so each picture was shown once and none was dropped or
    // repeated.
    ASSERT_EQ(static_cast<int>(shown.size()), row.pictures);
    // The gaps must strictly increase and stay within the interval's rounding. A skipped picture
    // would show as a gap of about twice frameMs.
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GT(shown[i], shown[i - 1]);
        EXPECT_GE(shown[i] - shown[i - 1], row.frameMs);
        EXPECT_LE(shown[i] - shown[i - 1], row.frameMs + 1);
    }
    EXPECT_EQ(dryTicks, 0);
    // It ended at the last picture's time, not before.
    EXPECT_GE(lastClock, shown.back());
    EXPECT_LE(lastClock, duration + 2);
}

// Each row is a separate test case, so a failure names the file.
INSTANTIATE_TEST_SUITE_P(Fixtures, EngineFiles,
                         ::testing::Values(FileRow{"mp4v_aac.mp4", 50, true, 40},
                                           FileRow{"video_only.mp4", 30, false, 33},
                                           FileRow{"h263_amrnb.3gp", 30, true, 33},
                                           FileRow{"bench_176.mp4", 100, false, 40}),
                         [](const auto& info) {
                             // gtest test names must be identifiers, so every non-alphanumeric
                             // character becomes '_'. For example, "mp4v_aac.mp4" becomes
                             // "mp4v_aac_mp4".
                             std::string s = info.param.file;
                             for (char& c : s)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return s;
                         });

TEST(EngineFilesAudioOnly, ThePictureFollowsTheSoundToTheEnd)
{
    Harness h(false);
    // The picture is 2 x 2 pixels of one opaque colour. The snapshot at the end looks for its RGB
    // part in the window.
    const uint32_t pixels[4] = {0xFF102030, 0xFF102030, 0xFF102030, 0xFF102030};
    h.engine->setAudioOnlyPicture(2, 2, pixels);
    ASSERT_TRUE(h.engine->openFile(fixtures::media("audio_only.mp4").c_str()));
    // A file without video still gets a renderer, in 32-bit RGB, to draw the picture set above.
    EXPECT_EQ(h.engine->getOutputFormat(), OF_RGB32);
    ASSERT_NE(h.engine->getRenderer(), nullptr);
    ASSERT_NE(h.engine->getAudioOut(), nullptr);
    ASSERT_TRUE(h.engine->play());
    // `last` starts below any position, so the first monotonic check cannot fail.
    int last = -1000, rendered = 0, ticks = 0;
    for (; ticks < 5000 && h.engine->tick(); ++ticks) {
        h.step();
        EXPECT_GE(h.engine->getVideoPosition(), last);
        last = h.engine->getVideoPosition();
        // Each Fetch verdict counts as one render of the still picture; the bool adds 0 or 1.
        rendered += h.engine->getTiming().verdict == Verdict::Fetch;
    }
    EXPECT_LT(ticks, 5000);
    EXPECT_GT(rendered, 500);   // on every tick
    EXPECT_GT(last, 800);
    // The picture reached the window, scaled into it.
    const QImage shot = h.canvas->snapshot();
    // Masking off the top byte compares only the colour, whatever alpha the canvas keeps.
    EXPECT_EQ(shot.pixel(160, 120) & 0xFFFFFF, 0x102030u);
}

TEST(EngineFilesSeek, SeekAndStepLandOnPicturesOfTheFile)
{
    Harness h(false);
    ASSERT_TRUE(h.engine->openFile(fixtures::media("mp4v_aac.mp4").c_str()));
    ASSERT_TRUE(h.engine->seek(1000));
    // mp4v_aac.mp4 has a picture every 40 ms, so 1000 is a picture time and the seek lands on it
    // exactly.
    EXPECT_EQ(h.engine->getVideoPosition(), 1000);
    ASSERT_TRUE(h.engine->stepForward());
    EXPECT_EQ(h.engine->getVideoPosition(), 1040);
    ASSERT_TRUE(h.engine->stepBack());
    EXPECT_EQ(h.engine->getVideoPosition(), 1000);
    ASSERT_TRUE(h.engine->play());
    h.play(500);
    // Starting from 1000, 500 steps of play should reach about 1500. The window allows for the
    // start of playback and one picture either way.
    EXPECT_GE(h.engine->getVideoPosition(), 1400);
    EXPECT_LE(h.engine->getVideoPosition(), 1560);
    ASSERT_TRUE(h.engine->toEnd());
    // There are 50 pictures of 40 ms, so the last one starts at 49 × 40 = 1960, not at the 2000 ms
    // duration.
    EXPECT_EQ(h.engine->getVideoPosition(), 1960);
    ASSERT_TRUE(h.engine->rewind());
    EXPECT_EQ(h.engine->getVideoPosition(), 0);
}

} // namespace
