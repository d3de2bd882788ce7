// The engine with a scripted source, the fake sound device and the clock in virtual time.

#include "tests/player/engine/EngineFakes.h"

#include "player/render/CGdiRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

using namespace enginetest;
using Verdict = CPlayerEngine::Timing::Verdict;

namespace {

// rfind(prefix, 0) can only match at position 0, so this is a starts-with test. For example,
// "renderer" matches "renderer 1 5" but not "a renderer".
int count(const std::vector<std::string>& v, const std::string& prefix)
{
    return static_cast<int>(std::count_if(v.begin(), v.end(), [&](const std::string& s) {
        return s.rfind(prefix, 0) == 0;
    }));
}

// Returns -1 when no entry starts with the prefix. An ASSERT_GE or EXPECT_LT on the result then
// fails instead of reading out of range.
int firstIndex(const std::vector<std::string>& v, const std::string& prefix)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].rfind(prefix, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Opening

struct FormatRow {
    const char* what;
    bool video, audio, alpha;
    // Passed straight to setDirectX; 0 turns DirectX off.
    int directX;
    bool directDraw;   // a renderer that takes YUV exists
    int format;        // the format the engine ends with
    int rendererType;  // of the renderer it ends with
};

TEST(EngineOpen, ChoosesTheOutputFormatAndFallsBackTo24Bit)
{
    const FormatRow rows[] = {
        {"ordinary video", true, false, false, 1, true, OF_YUY2, VRT_DIRECTDRAW},
        {"ordinary video with sound", true, true, false, 1, true, OF_YUY2, VRT_DIRECTDRAW},
        {"alpha-shaped video", true, false, true, 1, true, OF_RGB32, VRT_DIRECTDRAW},
        {"audio only", false, true, false, 1, true, OF_RGB32, VRT_DIRECTDRAW},
        {"DirectX off", true, false, false, 0, true, OF_RGB24, VRT_GDI},
        {"alpha, DirectX off", true, false, true, 0, true, OF_RGB32, VRT_GDI},
        {"no YUV renderer", true, false, false, 1, false, OF_RGB24, VRT_GDI},
    };
    for (const FormatRow& r : rows) {
        SCOPED_TRACE(r.what);
        Harness h;
        h.probe->video = r.video;
        h.probe->audio = r.audio;
        h.probe->alpha = r.alpha;
        h.directDrawAvailable = r.directDraw;
        h.engine->setDirectX(r.directX);
        // The journal is cleared after the harness is built, so only the entries made by this open
        // are checked.
        h.journal.clear();
        ASSERT_TRUE(h.engine->openFile("clip.mp4"));
        EXPECT_EQ(h.engine->getOutputFormat(), r.format);
        EXPECT_EQ(h.engine->getSource()->outputFormat, r.format);
        ASSERT_NE(h.engine->getRenderer(), nullptr);
        EXPECT_EQ(h.engine->getRenderer()->getFormat(), r.format);
        const bool gdi = dynamic_cast<CGdiRenderer*>(h.engine->getRenderer()) != nullptr;
        EXPECT_EQ(gdi, r.rendererType == VRT_GDI);
        // The source hears of each format before a renderer is made for it.
        const int told = firstIndex(h.journal, "format " + std::to_string(r.format));
        int made = -1;
        for (size_t i = 0; i < h.journal.size() && made < 0; ++i)
            if (h.journal[i].rfind("renderer", 0) == 0 &&
                h.journal[i].substr(h.journal[i].rfind(' ') + 1) == std::to_string(r.format))
                made = static_cast<int>(i);
        ASSERT_GE(told, 0);
        EXPECT_LT(told, made);
        // DirectDraw that fails is tried once more as GDI with the source's format.
        if (r.directX && !r.directDraw) {
            // Each format gets two renderer entries. The first format's pair fails, then the
            // source is told the fallback format and its pair follows.
            EXPECT_EQ(h.journal, (std::vector<std::string>{
                                     "format 5", "renderer 1 5", "renderer 2 5", "format 10",
                                     "renderer 1 10", "renderer 2 10"}));
        }
    }
}

// With no window the file still opens but gets no renderer, so play() refuses to start.
TEST(EngineOpen, WithoutWindowAFileOpensInFormat10AndAReadySourceIsRefused)
{
    Harness h;
    h.engine->setWindow(nullptr, 0, 0, 100, 100);
    EXPECT_TRUE(h.engine->openFile("clip.mp4"));
    EXPECT_EQ(h.engine->getOutputFormat(), OF_RGB24);
    EXPECT_EQ(h.engine->getRenderer(), nullptr);
    EXPECT_FALSE(h.engine->play());

    // A source handed in ready-made is refused. The probe still shows both formats the engine
    // tried and the post-filter passed through.
    auto probe = std::make_shared<SourceProbe>();
    EXPECT_FALSE(h.engine->openSource(new ScriptedSource(probe)));
    EXPECT_EQ(probe->formats, (std::vector<int>{OF_YUY2, OF_RGB24}));
    EXPECT_EQ(probe->postFilters, (std::vector<int>{4}));   // handed on unchanged
    EXPECT_TRUE(probe->alive);                              // the engine keeps it
    // Only close() releases the refused source; until then the probe stays alive.
    h.engine->close();
    EXPECT_FALSE(probe->alive);
}

// The factory's arguments arrive as strings in a fixed order. Later tests rely on index 0 for the
// base, 1 for the name, 3 for the post-filter, 4 for the UDP port, 12 and 13 for the picture's
// width and height, and 14 for the pixels.
TEST(EngineOpen, HandsItsSettingsToTheFactoryInOrder)
{
    Harness h;
    h.engine->setUdpPort(7000);
    h.engine->setBufferMs(3000);
    h.engine->setTimeoutMs(5000);
    h.engine->setVideoESFile("v.m4v");
    h.engine->setAudioESFile("a.aac");
    h.engine->setYUVFile("p.yuv", 1);
    h.engine->setPCMFile("s.pcm");
    const uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
    h.engine->setAudioOnlyPicture(3, 2, pixels);
    ASSERT_TRUE(h.engine->openFile("clip.mp4"));
    EXPECT_EQ(h.factoryArgs, (std::vector<std::string>{"(null)", "clip.mp4", "5", "4", "7000", "3000",
                                                      "5000", "v.m4v", "a.aac", "p.yuv", "s.pcm", "1",
                                                      "3", "2", "pixels"}));
    // The engine's own copy, not the caller's pixels.
    ASSERT_NE(h.audioOnlyPixels, nullptr);
    // The pointer differs from the caller's array while the contents match, so the engine holds
    // its own copy.
    EXPECT_NE(h.audioOnlyPixels, pixels);
    EXPECT_TRUE(std::equal(pixels, pixels + 6, h.audioOnlyPixels));
    EXPECT_STREQ(h.engine->getYUVFile(), "p.yuv");
    EXPECT_EQ(h.engine->getSeparateYUVFiles(), 1);

    // A null name clears the setting to an empty string rather than keeping the previous name.
    h.engine->setVideoESFile(nullptr);
    EXPECT_STREQ(h.engine->getVideoESFile(), "");
    // A name that does not fit the setting is refused, not cut into another name.
    h.engine->setAudioESFile(std::string(1024, 'a').c_str());
    EXPECT_STREQ(h.engine->getAudioESFile(), "");
    // 1023 characters is the longest name that is kept.
    h.engine->setAudioESFile(std::string(1023, 'a').c_str());
    EXPECT_EQ(std::string(h.engine->getAudioESFile()).size(), 1023u);
}

TEST(EngineOpen, AudioOnlyPictureIsCopiedOnlyWhenWhole)
{
    struct Row { const char* what; int w, h; bool pixels; bool kept; };
    const Row rows[] = {
        {"2 x 2", 2, 2, true, true},
        {"null pixels", 2, 2, false, false},
        {"zero width", 0, 2, true, false},
        {"negative height", 2, -2, true, false},
        {"size overflows", 70000, 70000, true, false},
    };
    const uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Harness h;
        // The rejected rows then show the old picture being dropped too: the factory sees size 0 ×
        // 0 and null pixels instead of the earlier 2 x 2.
        h.engine->setAudioOnlyPicture(2, 2, pixels);   // a previous picture is replaced
        h.engine->setAudioOnlyPicture(r.w, r.h, r.pixels ? pixels : nullptr);
        ASSERT_TRUE(h.engine->openFile("clip.mp4"));
        if (r.kept) {
            EXPECT_EQ(h.factoryArgs[12], "2");
            EXPECT_EQ(h.factoryArgs[14], "pixels");
        } else {
            EXPECT_EQ(h.factoryArgs[12], "0");
            EXPECT_EQ(h.factoryArgs[13], "0");
            EXPECT_EQ(h.factoryArgs[14], "(null)");
        }
    }
}

TEST(EngineOpen, UrlIsSplitAtItsLastSlash)
{
    struct Row { std::string url; bool opens; const char* base; std::string name; };
    const std::string part255(255, 'n'), part256(256, 'n');
    const Row rows[] = {
        {"rtsp://server/dir/clip", true, "rtsp://server/dir", "clip"},
        {"rtsp://server/clip.sdp", true, "rtsp://server", "clip.sdp"},
        {"rtsp://server/dir/", true, "rtsp://server/dir", ""},
        {"no-slash-at-all", false, nullptr, ""},
        {"rtsp://s/" + part255, true, "rtsp://s", part255},
        {"rtsp://s/" + part256, false, nullptr, ""},
        {"rtsp://" + std::string(248, 'b') + "/x", true, nullptr, "x"},   // base of 255
        {"rtsp://" + std::string(249, 'b') + "/x", false, nullptr, ""},   // base of 256
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url.substr(0, 40));
        Harness h;
        h.probe->network = true;
        EXPECT_EQ(h.engine->openUrl(r.url.c_str()), r.opens);
        if (!r.opens) {
            EXPECT_TRUE(h.factoryArgs.empty());
            continue;
        }
        const std::string base = r.url.substr(0, r.url.rfind('/'));
        EXPECT_EQ(h.factoryArgs[0], r.base ? std::string(r.base) : base);
        EXPECT_EQ(h.factoryArgs[1], r.name);
    }
    // When the factory fails, both open paths report failure and leave no source behind.
    Harness h;
    h.factoryFails = true;
    EXPECT_FALSE(h.engine->openUrl("rtsp://server/dir/clip"));
    EXPECT_FALSE(h.engine->openFile("clip.mp4"));
    EXPECT_EQ(h.engine->getSource(), nullptr);
}

// requestUrl and requestFile only capture the settings. request.make() calls the factory later,
// and adopt() hands the result to the engine.
TEST(EngineOpen, InStepsTheRequestIsACopyThatOutlivesTheEngine)
{
    Harness h;
    h.probe->network = true;
    const uint32_t first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
    h.engine->setAudioOnlyPicture(2, 2, first);
    h.engine->setUdpPort(7000);
    CPlayerEngine::SourceRequest request;
    // A URL without a slash cannot be split, so no request is filled.
    EXPECT_FALSE(h.engine->requestUrl("no-slash-at-all", request));
    ASSERT_TRUE(h.engine->requestUrl("rtsp://server/dir/clip", request));
    EXPECT_TRUE(h.factoryArgs.empty());   // nothing is made yet
    // Settings changed meanwhile reach the next request, not this one.
    h.engine->setUdpPort(8000);
    h.engine->setAudioOnlyPicture(2, 2, second);
    CPlayerEngine::MadeSource made = request.make();
    ASSERT_NE(made.source, nullptr);
    EXPECT_EQ(h.factoryArgs[0], "rtsp://server/dir");
    EXPECT_EQ(h.factoryArgs[1], "clip");
    EXPECT_EQ(h.factoryArgs[4], "7000");
    EXPECT_TRUE(std::equal(first, first + 4, h.audioOnlyPixels));

    // Adopted, the source keeps the pixels it was given while the engine's picture changes.
    ASSERT_TRUE(h.engine->adopt(std::move(made)));
    EXPECT_EQ(h.engine->getSource()->isNetwork, 1);
    h.engine->setAudioOnlyPicture(2, 2, second);
    EXPECT_TRUE(std::equal(first, first + 4, h.audioOnlyPixels));
    // Nothing made: the current medium is closed all the same.
    EXPECT_FALSE(h.engine->adopt(CPlayerEngine::MadeSource{}));
    EXPECT_EQ(h.engine->getSource(), nullptr);
    EXPECT_FALSE(h.probe->alive);

    // A request needs nothing of the engine that made it.
    ASSERT_TRUE(h.engine->requestFile("clip.mp4", request));
    h.engine.reset();
    made = request.make();
    ASSERT_NE(made.source, nullptr);
    EXPECT_EQ(h.factoryArgs[0], "(null)");
    EXPECT_EQ(h.factoryArgs[1], "clip.mp4");
    EXPECT_TRUE(std::equal(second, second + 4, h.audioOnlyPixels));
}

TEST(EngineOpen, UrlStartsTheClockAtTheFirstPicture)
{
    Harness h;
    h.probe->network = true;
    h.probe->frameMs = 40;
    // A videoIndex of 5 at 40 ms per picture puts the first picture at 5 × 40 = 200 ms.
    h.probe->videoIndex = 5;   // the stream's first picture is at 200 ms
    ASSERT_TRUE(h.engine->openUrl("rtsp://server/dir/clip"));
    EXPECT_EQ(h.engine->getVideoPosition(), 200);
    EXPECT_EQ(h.engine->getCurrentPosition(), 200);
    ASSERT_TRUE(h.engine->play());
    // Ten milliseconds after play the clock reads 210, not 10: it counts on from the stream's
    // first picture.
    h.advance(10);
    h.engine->tick();
    EXPECT_EQ(h.engine->getCurrentPosition(), 210);
}

// ---------------------------------------------------------------------------------------------
// The tick

TEST(EngineTick, APictureWaitsInTheBufferUntilItsTime)
{
    // Each step advances virtual time 1 ms, so step plus advance(38) below makes 39 ms.
    Harness h;   // video only: the process clock
    ASSERT_TRUE(h.openAndPlay("clip.mp4"));
    auto* r = h.memoryRenderers.back();
    const int shownAtOpen = r->presents;
    // The modes are cleared after open, so only the fetches made by ticks are recorded.
    h.probe->videoModes.clear();

    h.step();
    ASSERT_TRUE(h.engine->tick());   // picture 1 goes into the buffer
    auto t = h.engine->getTiming();
    EXPECT_EQ(t.verdict, Verdict::Fetch);
    EXPECT_EQ(t.clock, CPlayerEngine::Timing::Clock::Process);
    EXPECT_EQ(h.probe->videoModes, (std::vector<int>{FM_NEXT}));
    EXPECT_EQ(r->presents, shownAtOpen);

    h.advance(38);   // 39 ms: not due
    ASSERT_TRUE(h.engine->tick());
    t = h.engine->getTiming();
    EXPECT_EQ(t.verdict, Verdict::NotDue);
    EXPECT_TRUE(t.pending);
    EXPECT_EQ(t.dueMs, 40);
    EXPECT_EQ(t.currentMs, 39);
    EXPECT_EQ(t.videoMs, 0);
    EXPECT_EQ(r->presents, shownAtOpen);
    EXPECT_EQ(r->bytes()[0], 1);   // written, not shown

    h.step();   // 40 ms: due
    ASSERT_TRUE(h.engine->tick());
    t = h.engine->getTiming();
    EXPECT_EQ(t.verdict, Verdict::Due);
    // A lead of 0 means the picture went out exactly at its due time.
    EXPECT_EQ(t.leadMs, 0);
    EXPECT_EQ(r->presents, shownAtOpen + 1);
    EXPECT_EQ(h.probe->videoModes, (std::vector<int>{FM_NEXT}));   // nothing more fetched
    // One tick after presenting, the shown picture's time becomes videoMs (40) and the next
    // picture is due at 80.
    h.step();
    ASSERT_TRUE(h.engine->tick());
    EXPECT_EQ(h.engine->getTiming().videoMs, 40);
    EXPECT_EQ(h.engine->getTiming().dueMs, 80);
}

TEST(EngineTick, EveryPictureIsShownOnceAtItsTimeOnTheAudioClock)
{
    Harness h;
    h.probe->audio = true;
    h.probe->frames = 50;
    ASSERT_TRUE(h.openAndPlay("clip.mp4"));
    ASSERT_NE(h.device(), nullptr);
    // The first entry stands for the picture shown at open, which never arrives as Due.
    std::vector<int> shown{0};
    int64_t queuedDry = 0;
    for (int i = 0; i < 4000; ++i) {
        h.step();
        if (!h.engine->tick())
            break;
        const auto& t = h.engine->getTiming();
        if (t.verdict == Verdict::Due) {
            shown.push_back(t.dueMs);
            EXPECT_EQ(t.clock, CPlayerEngine::Timing::Clock::Audio);
            EXPECT_GE(t.currentMs, t.dueMs);
            EXPECT_LE(t.currentMs - t.dueMs, 1) << "shown late at " << t.dueMs;
        }
        // Counts ticks where the sound queue is empty while the device exists. The engine must
        // keep the device fed for the whole clip.
        if (h.engine->getAudioOut() && h.engine->getAudioOut()->getQueuedBytes() == 0)
            ++queuedDry;
    }
    ASSERT_EQ(shown.size(), 50u);
    // Fifty pictures at 40 ms must appear at 0, 40, …, 1960, with none skipped or repeated.
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], static_cast<int>(i) * 40);
    EXPECT_EQ(queuedDry, 0);
}

TEST(EngineTick, APictureIsPresentedAsEarlyAsItsWayToTheScreenTakes)
{
    // The renderer's delayMs stands for how long presenting takes. The engine must start
    // presenting that much early; with 17 ms, the picture due at 80 goes out when the clock reads
    // 63.
    for (int delay : {0, 4, 17}) {
        SCOPED_TRACE(delay);
        Harness h;
        h.probe->audio = true;
        h.probe->frames = 20;
        ASSERT_TRUE(h.openAndPlay("clip.mp4"));
        h.memoryRenderers.back()->delayMs = delay;
        std::vector<int> shown{0};
        for (int i = 0; i < 2000; ++i) {
            h.step();
            if (!h.engine->tick())
                break;
            const auto& t = h.engine->getTiming();
            if (t.verdict != Verdict::Due)
                continue;
            shown.push_back(t.dueMs);
            EXPECT_EQ(t.presentDelayMs, delay);
            EXPECT_GE(t.currentMs + delay, t.dueMs);
            EXPECT_LE(t.currentMs + delay - t.dueMs, 1) << "presented late for " << t.dueMs;
        }
        ASSERT_EQ(shown.size(), 20u);
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], static_cast<int>(i) * 40);
    }
}

TEST(EngineTick, FarBehindTheSoundThePictureIsAskedWithMode5)
{
    Harness h;
    h.probe->audio = true;
    h.probe->frames = 500;
    ASSERT_TRUE(h.openAndPlay("clip.mp4"));
    // The first 200 ms play normally, so the stall starts from a picture in step with the sound.
    h.play(200);
    // The decoder gives no new picture while the sound plays on.
    h.probe->stallVideo = true;
    // After 4990 ms the picture is not yet 5 s behind the sound, so no skip request may have been
    // made.
    h.play(4990);
    EXPECT_EQ(std::count(h.probe->videoModes.begin(), h.probe->videoModes.end(), FM_NEXT_SKIP), 0);
    h.probe->videoModes.clear();
    h.play(100);
    ASSERT_FALSE(h.probe->videoModes.empty());
    EXPECT_EQ(h.probe->videoModes.back(), FM_NEXT_SKIP);
    EXPECT_GE(h.engine->getTiming().leadMs, 5000);
    // Close to the sound again, mode 3.
    h.probe->stallVideo = false;
    // The decoder resumes at the picture for the current sound position. At 5290 ms, for example,
    // that is index 132, and the lead falls back under the skip threshold.
    h.probe->videoIndex = h.engine->getCurrentPosition() / 40;
    h.probe->videoModes.clear();
    h.play(60);
    ASSERT_FALSE(h.probe->videoModes.empty());
    EXPECT_EQ(h.probe->videoModes.back(), FM_NEXT);
}

TEST(EngineTick, AVideoOnlyPictureMoreThan250MsLateTurnsTheAutomaticPostFilterOff)
{
    struct Row { int postFilter; int lateMs; bool off; };
    // Only setting 4 is automatic. It turns off at 251 ms late but not at 250, while settings 3
    // and 0 are never changed by lateness.
    const Row rows[] = {{4, 250, false}, {4, 251, true}, {3, 400, false}, {0, 400, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "post-filter " << r.postFilter << ", " << r.lateMs << " ms late");
        Harness h;
        h.engine->setPostFilter(r.postFilter);
        ASSERT_TRUE(h.openAndPlay("clip.mp4"));
        h.probe->postFilters.clear();
        h.step();
        ASSERT_TRUE(h.engine->tick());   // picture 1, due at 40
        // One step has already passed, so advancing 40 + late − 1 puts the clock exactly `late` ms
        // past the due time of 40. For a lateness of 251, the clock reads 291.
        h.advance(40 + r.lateMs - 1);
        ASSERT_TRUE(h.engine->tick());
        EXPECT_EQ(h.engine->getTiming().verdict, r.lateMs > 250 ? Verdict::Late : Verdict::Due);
        // Turning the filter off reaches the source as a single setPostFilter(0).
        EXPECT_EQ(h.probe->postFilters, r.off ? std::vector<int>{0} : std::vector<int>{});
        if (!r.off)
            continue;
        // It stays off for good: later late pictures do not ask again.
        h.advance(1000);
        h.play(5);
        EXPECT_EQ(h.probe->postFilters, std::vector<int>{0});
        // Until the setting is given again.
        h.engine->setPostFilter(4);
        h.advance(1000);
        h.play(5);
        // Setting 4 again reaches the source as 3, as EngineOptions shows. The next late picture
        // then turns it off once more, giving 0, 3, 0.
        EXPECT_EQ(h.probe->postFilters, (std::vector<int>{0, 3, 0}));
    }
}

TEST(EngineTick, AtTheEndPlaybackStopsOrStartsAgain)
{
    for (int repeat : {0, 1}) {
        SCOPED_TRACE(repeat ? "repeat on" : "repeat off");
        Harness h;
        h.probe->audio = true;
        h.probe->frames = 10;
        ASSERT_TRUE(h.engine->openFile("clip.mp4"));
        // repeat is set after open and before play, so it applies to this run.
        h.engine->repeat = repeat;
        ASSERT_TRUE(h.engine->play());
        const int ticks = h.play(2000);
        if (!repeat) {
            EXPECT_LT(ticks, 2000);
            EXPECT_EQ(h.engine->getTiming().verdict, Verdict::Ended);
            // Without repeat, the last picture (index 9 of 10) is shown, the sound stops, and the
            // file stays open.
            EXPECT_EQ(h.probe->shownIndex.back(), 9);
            EXPECT_FALSE(h.engine->getAudioOut()->isRunning());
            EXPECT_NE(h.engine->getSource(), nullptr);   // a file stays open
        } else {
            EXPECT_EQ(ticks, 2000);
            // Ten pictures last 400 ms, so 2000 ticks with repeat restart from the first picture
            // at least four times.
            EXPECT_GE(std::count(h.probe->videoModes.begin(), h.probe->videoModes.end(), FM_FIRST), 4);
            EXPECT_LT(h.engine->getVideoPosition(), 400);
        }
    }
}

TEST(EngineTick, AFailedFetchClosesANetworkStream)
{
    for (bool failVideo : {false, true}) {
        SCOPED_TRACE(failVideo ? "picture" : "sound");
        Harness h;
        h.probe->network = true;
        h.probe->audio = true;
        h.probe->frames = 1000;
        ASSERT_TRUE(h.openAndPlay("rtsp://server/live/cam"));
        // The first 200 ms run every tick, so the failure below is the only thing that ends
        // playback.
        EXPECT_EQ(h.play(200), 200);
        (failVideo ? h.probe->failVideo : h.probe->failAudio) = true;
        // A failed fetch of either picture or sound closes the stream, renderer and sound output,
        // after which tick and play refuse.
        EXPECT_LT(h.play(200), 200);
        EXPECT_EQ(h.engine->getSource(), nullptr);
        EXPECT_FALSE(h.probe->alive);
        EXPECT_EQ(h.engine->getRenderer(), nullptr);
        EXPECT_EQ(h.engine->getAudioOut(), nullptr);
        EXPECT_FALSE(h.engine->tick());
        EXPECT_FALSE(h.engine->play());
    }
}

TEST(EngineTick, AFileWhoseSoundEndsFirstPlaysItsPicturesOnTheRunningClock)
{
    Harness h;
    h.probe->audio = true;
    h.probe->frames = 50;       // 2 s of pictures
    // Twenty blocks of 1024 samples at 44100 Hz last about 464 ms. Once the sound has run out, the
    // pictures keep to the clock until the last one, index 49.
    h.probe->audioBlocks = 20;  // 0.46 s of sound
    ASSERT_TRUE(h.openAndPlay("clip.mp4"));
    EXPECT_LT(h.play(4000), 4000);
    EXPECT_EQ(h.probe->shownIndex.back(), 49);
}

// ---------------------------------------------------------------------------------------------
// Transport and options

TEST(EngineTransport, StepsRewindEndAndSeek)
{
    Harness h;
    h.probe->audio = true;
    // Stopping keeps a file open, so the step, rewind and seek calls below work on a stopped file.
    h.probe->frames = 25;   // 1000 ms
    ASSERT_TRUE(h.openAndPlay("clip.mp4"));
    h.play(100);
    ASSERT_TRUE(h.engine->stop());
    EXPECT_FALSE(h.engine->getAudioOut()->isRunning());
    EXPECT_NE(h.engine->getSource(), nullptr);   // a file stays open

    // The picture after the one on show, whether or not it waits in the buffer already.
    const int shown = h.engine->getTiming().videoMs;
    ASSERT_TRUE(h.engine->stepForward());
    EXPECT_EQ(h.engine->getVideoPosition(), shown + 40);
    EXPECT_EQ(h.engine->getCurrentPosition(), shown + 40);
    ASSERT_TRUE(h.engine->stepForward());
    EXPECT_EQ(h.engine->getVideoPosition(), shown + 80);
    ASSERT_TRUE(h.engine->stepBack());
    EXPECT_EQ(h.engine->getVideoPosition(), shown + 40);
    EXPECT_EQ(h.probe->videoModes.back(), FM_PREVIOUS);

    ASSERT_TRUE(h.engine->toEnd());
    EXPECT_EQ(h.probe->videoModes.back(), FM_LAST);
    // toEnd sets the clock to the duration, 1000, while the picture is the last one, 24 × 40 =
    // 960.
    EXPECT_EQ(h.engine->getCurrentPosition(), 1000);
    EXPECT_EQ(h.engine->getVideoPosition(), 960);
    ASSERT_TRUE(h.engine->stepForward());   // below the duration: one more try
    EXPECT_EQ(h.probe->videoModes.back(), FM_NEXT);

    ASSERT_TRUE(h.engine->rewind());
    EXPECT_EQ(h.probe->videoModes.back(), FM_FIRST);
    EXPECT_EQ(h.engine->getVideoPosition(), 0);
    EXPECT_EQ(h.engine->getCurrentPosition(), 0);
    // Rewind also repositions the sound, not only the picture.
    EXPECT_EQ(h.probe->audioModes.back(), FM_POSITION);

    struct Row { int ask; int at; };
    // Seeks are clamped to the range 0 to the duration. −300 gives 0 and 5000 gives 1000, and each
    // seek repositions both picture and sound.
    for (const Row& r : {Row{500, 500}, Row{-300, 0}, Row{5000, 1000}, Row{1000, 1000}}) {
        SCOPED_TRACE(r.ask);
        ASSERT_TRUE(h.engine->seek(r.ask));
        EXPECT_EQ(h.engine->getCurrentPosition(), r.at);
        EXPECT_EQ(h.probe->videoModes.back(), FM_POSITION);
        EXPECT_EQ(h.probe->audioModes.back(), FM_POSITION);
    }
    // From the end Play starts again at the first picture.
    ASSERT_TRUE(h.engine->toEnd());
    ASSERT_TRUE(h.engine->play());
    EXPECT_EQ(h.probe->videoModes.back(), FM_FIRST);
    EXPECT_EQ(h.engine->getCurrentPosition(), 0);
    // Playing 2000 ticks runs past the 1000 ms end. Play then restarts from the first picture
    // again.
    h.play(2000);
    ASSERT_TRUE(h.engine->play());
    EXPECT_EQ(h.probe->videoModes.back(), FM_FIRST);
    h.engine->close();
    // With no medium open, every transport call returns false.
    EXPECT_FALSE(h.engine->rewind());
    EXPECT_FALSE(h.engine->seek(0));
    EXPECT_FALSE(h.engine->stepForward());
    EXPECT_FALSE(h.engine->present());
}

TEST(EngineTransport, PlayPrimesTheSoundFromTheCurrentPosition)
{
    Harness h;
    h.probe->audio = true;
    ASSERT_TRUE(h.engine->openFile("clip.mp4"));
    h.engine->seek(200);
    h.probe->audioModes.clear();
    ASSERT_TRUE(h.engine->play());
    EXPECT_EQ(h.probe->audioModes, std::vector<int>{FM_POSITION});
    // 200 ms is 200 × 44100 / 1000 = 8820 samples. In 1024-sample blocks that is block 8 in
    // integer division, where the sound must start.
    EXPECT_EQ(h.probe->audioIndex, 200 * 44100 / 1000 / 1024);
    EXPECT_GT(h.engine->getAudioOut()->getBufferedMs(), 0.0);

    // A stream says where its sound starts; the engine queues 100 ms from there.
    Harness n;
    n.probe->network = true;
    n.probe->audio = true;
    n.probe->firstAudioMs = 3000;
    ASSERT_TRUE(n.engine->openUrl("rtsp://server/live/cam"));
    ASSERT_TRUE(n.engine->play());
    // 3000 ms is sample 132300, which is in block 129. The block starts at sample 129 × 1024 =
    // 132096, or 2995 ms, so the clock begins at the start of the block holding 3000 ms.
    const int first = static_cast<int>(3000LL * 44100 / 1000 / 1024 * 1024 * 1000 / 44100);
    EXPECT_EQ(n.engine->getCurrentPosition(), first);
    EXPECT_GE(n.engine->getAudioOut()->getBufferedMs(), 100.0);
    // The first request jumps to the stream's start; the later ones only read forward to fill the
    // queue.
    EXPECT_EQ(n.probe->audioModes.front(), FM_POSITION);
    EXPECT_EQ(n.probe->audioModes.back(), FM_NEXT);
}

TEST(EngineTransport, StopClosesAStream)
{
    Harness h;
    h.probe->network = true;
    ASSERT_TRUE(h.openAndPlay("rtsp://server/live/cam"));
    h.play(100);
    // Stopping a network stream closes it entirely, unlike a file, so play has nothing to start.
    EXPECT_TRUE(h.engine->stop());
    EXPECT_EQ(h.engine->getSource(), nullptr);
    EXPECT_FALSE(h.probe->alive);
    EXPECT_FALSE(h.engine->play());
}

TEST(EngineOptions, PostFilterFourReachesTheSourceAsThree)
{
    Harness h;
    ASSERT_TRUE(h.engine->openFile("clip.mp4"));
    EXPECT_EQ(h.factoryArgs[3], "4");   // opening hands 4 unchanged
    struct Row { int mode; int source; };
    // Only 4 is changed on the way to the source, becoming 3. getPostFilter still reports the
    // value that was set.
    for (const Row& r : {Row{4, 3}, Row{2, 2}, Row{0, 0}, Row{3, 3}}) {
        h.probe->postFilters.clear();
        h.engine->setPostFilter(r.mode);
        EXPECT_EQ(h.engine->getPostFilter(), r.mode);
        EXPECT_EQ(h.probe->postFilters, std::vector<int>{r.source});
    }
}

TEST(EngineOptions, DirectXChangeMakesTheRendererAgain)
{
    Harness h;
    ASSERT_TRUE(h.engine->openFile("clip.mp4"));
    EXPECT_EQ(h.engine->getOutputFormat(), OF_YUY2);
    // Turning DirectX off rebuilds the renderer at once as GDI in 24-bit RGB and tells the source
    // the new format. Turning it back on restores YUY2 and the other renderer.
    h.engine->setDirectX(0);
    EXPECT_EQ(h.engine->getDirectX(), 0);
    EXPECT_EQ(h.engine->getOutputFormat(), OF_RGB24);
    EXPECT_NE(dynamic_cast<CGdiRenderer*>(h.engine->getRenderer()), nullptr);
    EXPECT_EQ(h.probe->formats.back(), OF_RGB24);
    h.engine->setDirectX(1);
    EXPECT_EQ(h.engine->getOutputFormat(), OF_YUY2);
    EXPECT_NE(dynamic_cast<MemoryRenderer*>(h.engine->getRenderer()), nullptr);
}

TEST(EngineOptions, WindowRectangleAndProbe)
{
    Harness h;
    h.directDrawAvailable = false;
    h.engine->setDirectX(0);
    h.probe->width = 320;
    h.probe->height = 240;
    h.probe->displayWidth = 320;
    h.probe->displayHeight = 240;
    h.engine->setWindow(h.canvas.get(), 0, 0, 640, 360);
    ASSERT_TRUE(h.engine->openFile("clip.mp4"));
    auto* r = h.engine->getRenderer();
    ASSERT_NE(r, nullptr);
    // A 320 x 240 picture in a 640 x 360 window scales to height 360 and width 480, centred at x =
    // (640 − 480) / 2 = 80.
    EXPECT_EQ(r->getSourceRect().width, 320);
    // The picture at its aspect, black bars beside it.
    EXPECT_EQ(r->getOutputRect().x, 80);
    EXPECT_EQ(r->getOutputRect().width, 480);

    // A negative width turns both sides round; the same window keeps its renderer.
    h.engine->setWindow(h.canvas.get(), 10, 20, -100, -50);
    EXPECT_EQ(h.engine->getRenderer(), r);
    EXPECT_EQ(r->getRequestedRect().x, 10);
    EXPECT_EQ(r->getRequestedRect().width, 100);
    EXPECT_EQ(r->getRequestedRect().height, 50);

    // No room (a window lower than its frame) and no size: nothing drawn, nothing divided.
    for (auto rect : {CRect{15, 13, 300, 0}, CRect{15, 13, 300, -20}, CRect{0, 0, 1, 1},
                      CRect{0, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::min()}}) {
        h.engine->setWindow(h.canvas.get(), rect.x, rect.y, rect.width, rect.height);
        EXPECT_TRUE(h.engine->present());
    }
}

TEST(EngineOptions, ZeroSizesAndDurationsNeitherDivideNorEnd)
{
    Harness h;
    h.probe->displayWidth = 0;
    h.probe->displayHeight = 0;
    h.probe->duration = 0;
    ASSERT_TRUE(h.engine->openFile("clip.mp4"));
    ASSERT_NE(h.engine->getRenderer(), nullptr);
    // A display size of 0 gives an output width of 0 instead of a division by zero.
    EXPECT_EQ(h.engine->getRenderer()->getOutputRect().width, 0);
    ASSERT_TRUE(h.engine->seek(500));
    // Seeks clamp to a duration of 0, so a seek to 500 lands at 0.
    EXPECT_EQ(h.engine->getCurrentPosition(), 0);
    ASSERT_TRUE(h.engine->play());
    EXPECT_EQ(h.play(100), 100);   // an unknown duration does not end playback at once
}

// ---------------------------------------------------------------------------------------------
// Renderers that fail

TEST(EngineRenderer, OneThatNeverLocksIsGivenUpWhileTheSoundPlaysOn)
{
    Harness h;
    h.probe->audio = true;
    // Every memory renderer made from now on fails to lock, so no re-creation can succeed.
    h.onMemoryRenderer = [](MemoryRenderer* r) { r->failLock = true; };
    ASSERT_TRUE(h.engine->openFile("clip.mp4"));
    // One re-creation inside the redraw, none after it: no endless loop between the two.
    EXPECT_LE(count(h.journal, "renderer 1"), 4);
    EXPECT_EQ(h.engine->getRenderer(), nullptr);
    h.engine->play();
    EXPECT_EQ(h.play(500), 500);
    ASSERT_NE(h.device(), nullptr);
    EXPECT_GT(h.engine->getAudioOut()->getPlayedFrames(), 0);
    EXPECT_GT(h.engine->getCurrentPosition(), 300);   // the clock still moves for the display
}

TEST(EngineRenderer, WithoutRendererPlaybackEndsWithTheSound)
{
    Harness h;
    h.probe->audio = true;
    h.probe->frames = 25;       // 1000 ms
    h.probe->audioBlocks = 40;  // 929 ms of sound
    // With no window there is no renderer and play() reports false. The ticks below still run the
    // sound clock until the medium ends.
    h.engine->setWindow(nullptr, 0, 0, 0, 0);
    ASSERT_TRUE(h.engine->openFile("clip.mp4"));
    ASSERT_EQ(h.engine->getRenderer(), nullptr);
    EXPECT_FALSE(h.engine->play());
    const int ticks = h.play(3000);
    EXPECT_LT(ticks, 3000);
    EXPECT_GE(h.engine->getCurrentPosition(), 1000);
    EXPECT_EQ(h.engine->getTiming().verdict, Verdict::Ended);
    // Forty blocks of 1024 samples at 44100 Hz last 929 ms. The last block read is index 39, and
    // the clock still reaches the 1000 ms duration before playback ends.
    EXPECT_EQ(h.probe->audioIndex, 39);
}

TEST(EngineRenderer, AFailedPresentMakesTheRendererOnceAgain)
{
    Harness h;
    ASSERT_TRUE(h.openAndPlay("clip.mp4"));
    MemoryRenderer* first = h.memoryRenderers.back();
    h.play(10);
    first->failPresent = true;   // a lost view
    const int made = count(h.journal, "renderer");
    h.play(60);
    // Within 60 ticks exactly one new renderer is made, and it goes on presenting.
    EXPECT_EQ(count(h.journal, "renderer"), made + 1);
    ASSERT_NE(h.engine->getRenderer(), nullptr);
    EXPECT_NE(h.engine->getRenderer(), static_cast<CVideoRenderer*>(first));
    EXPECT_GT(h.memoryRenderers.back()->presents, 0);

    // A renderer that never presents again is given up after one re-creation; pictures stop.
    h.onMemoryRenderer = [](MemoryRenderer* r) { r->failPresent = true; };
    h.memoryRenderers.back()->failPresent = true;
    h.play(100);
    EXPECT_EQ(h.engine->getRenderer(), nullptr);
}

TEST(EngineRenderer, ACanvasDeletedBeforeTheEngineHearsOfItIsNeverUsed)
{
    Harness h;
    ASSERT_TRUE(h.openAndPlay("clip.mp4"));
    h.play(50);
    h.canvas.reset();   // as the fullscreen window goes before setWindow names the next one
    // The locking failure would normally trigger a re-creation, but it must not happen on the
    // deleted canvas.
    h.memoryRenderers.back()->failLock = true;
    const int made = count(h.journal, "renderer");
    h.play(100);
    EXPECT_EQ(count(h.journal, "renderer"), made);   // nothing made for the dead canvas
    auto canvas = std::make_unique<CCanvas>(nullptr);
    canvas->setClientSize(200, 100);
    // Naming a live window makes a renderer again.
    h.engine->setWindow(canvas.get(), 0, 0, 200, 100);
    EXPECT_NE(h.engine->getRenderer(), nullptr);
    h.engine->close();
}

// ---------------------------------------------------------------------------------------------
// A stream that falls behind

TEST(EngineBuffering, PausesTheSoundHoldsThePictureAndResumes)
{
    Harness h;
    h.probe->network = true;
    h.probe->audio = true;
    h.probe->frames = 10000;
    // Buffering for up to 3000 ms is allowed, so the 2000 ms below must not close the stream.
    h.probe->bufferingLimit = 3000;
    ASSERT_TRUE(h.openAndPlay("rtsp://server/live/cam"));
    EXPECT_EQ(h.play(500), 500);
    ASSERT_TRUE(h.device()->active);

    h.probe->buffering = true;
    EXPECT_EQ(h.play(2000), 2000);
    EXPECT_EQ(h.engine->getTiming().verdict, Verdict::Buffering);
    EXPECT_TRUE(h.engine->isBuffering());
    EXPECT_FALSE(h.device()->active);
    const int heldPicture = h.probe->shownIndex.back();
    const int heldClock = h.engine->getCurrentPosition();
    const size_t asked = h.probe->videoModes.size();
    EXPECT_EQ(h.play(500), 500);
    // While buffering, the source is not asked for pictures and the held picture stays on screen.
    EXPECT_EQ(h.probe->videoModes.size(), asked);   // the source is left alone
    EXPECT_EQ(h.probe->shownIndex.back(), heldPicture);

    h.probe->buffering = false;
    EXPECT_EQ(h.play(300), 300);
    EXPECT_FALSE(h.engine->isBuffering());
    EXPECT_TRUE(h.device()->active);
    EXPECT_GT(h.probe->shownIndex.back(), heldPicture);
    // The sound went on from where it paused, not from the wall clock.
    EXPECT_LT(h.engine->getCurrentPosition(), heldClock + 400);
    EXPECT_GT(h.engine->getCurrentPosition(), heldClock + 200);
}

TEST(EngineBuffering, StillBufferingPastTheLimitClosesTheStream)
{
    Harness h;
    h.probe->network = true;
    h.probe->audio = true;
    h.probe->frames = 10000;
    h.probe->bufferingLimit = 3000;
    ASSERT_TRUE(h.openAndPlay("rtsp://server/live/cam"));
    h.play(200);
    h.probe->buffering = true;
    const int ticks = h.play(5000);
    // The stream closes within two ticks of the 3000 ms limit, counting from when buffering began.
    EXPECT_GE(ticks, 3000);
    EXPECT_LE(ticks, 3002);
    EXPECT_EQ(h.engine->getSource(), nullptr);
    EXPECT_FALSE(h.probe->alive);
}

TEST(EngineBuffering, AVideoOnlyStreamResumesOnItsClockFromTheHeldPicture)
{
    Harness h;
    h.probe->network = true;
    h.probe->frames = 10000;
    ASSERT_TRUE(h.openAndPlay("rtsp://server/live/cam"));
    h.play(400);
    h.probe->buffering = true;
    // A stream without sound has no buffering limit, so even 10 s of waiting keeps it open.
    h.play(10000);   // no limit: it waits as long as it must
    ASSERT_NE(h.engine->getSource(), nullptr);
    const int before = h.engine->getCurrentPosition();
    h.probe->buffering = false;
    h.play(100);
    // After resuming, 100 ticks move the clock 100 ms, give or take one, from where it was held.
    EXPECT_GE(h.engine->getCurrentPosition(), before + 99);
    EXPECT_LE(h.engine->getCurrentPosition(), before + 101);
}

} // namespace
