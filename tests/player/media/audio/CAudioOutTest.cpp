#include "player/media/CAudioOut.h"

#include "FakeAudioStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A block whose bytes are first, first+1, ... (wrapping past 255 to 1, never 0).
CAudioBuffer* patternBlock(int size, int& next)
{
    auto* b = new CAudioBuffer(size);
    for (int i = 0; i < size; ++i) {
        b->data[i] = static_cast<unsigned char>(next);
        next = next == 255 ? 1 : next + 1;
    }
    return b;
}

struct Rig {
    FakeAudioStream* fake;
    CAudioOut out;
    Rig() : Rig(std::make_unique<FakeAudioStream>()) {}
    explicit Rig(std::unique_ptr<FakeAudioStream> f) : fake(f.get()), out(std::move(f)) {}
};

// --- checkFormat -------------------------------------------------------------------------

struct FormatCase {
    const char* name;
    double rate;
    int channels;
    int bits;
    double wantRate;
    int wantChannels;
    int wantBits;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class CheckFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CheckFormat, FitsTheDevice)
{
    const FormatCase& c = GetParam();
    FakeAudioStream fake;   // stereo, rates 8000, 11025, 22050, 44100
    double rate = c.rate;
    int channels = c.channels;
    int bits = c.bits;
    EXPECT_TRUE(CAudioOut::checkFormat(fake, rate, channels, bits));
    EXPECT_EQ(rate, c.wantRate);
    EXPECT_EQ(channels, c.wantChannels);
    EXPECT_EQ(bits, c.wantBits);
    EXPECT_EQ(fake.initCount, 0);   // every start of the library is ended
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckFormat,
    ::testing::Values(FormatCase{"SixChannelsToTwo", 44100, 6, 16, 44100, 2, 16},
                      FormatCase{"NoChannelsToOne", 44100, 0, 16, 44100, 1, 16},
                      FormatCase{"Bits24To16", 44100, 2, 24, 44100, 2, 16},
                      FormatCase{"Bits12To16", 44100, 2, 12, 44100, 2, 16},
                      FormatCase{"Bits4To8", 44100, 2, 4, 44100, 2, 8},
                      FormatCase{"Bits8Stay", 8000, 1, 8, 8000, 1, 8},
                      FormatCase{"TieGoesToEarlierRate", 16537.5, 2, 16, 11025, 2, 16},
                      FormatCase{"NearestRate", 32000, 2, 16, 22050, 2, 16},
                      FormatCase{"AboveAllRates", 96000, 1, 16, 44100, 1, 16},
                      FormatCase{"BelowAllRates", 4000, 1, 16, 8000, 1, 16}),
    [](const ::testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

TEST(CheckFormatDevice, RangeClampsAndMissingDeviceOrRatesFail)
{
    FakeAudioStream ranged;
    ranged.device.rangeOnly = true;
    ranged.device.minRate = 8000;
    ranged.device.maxRate = 48000;
    double rate = 96000;
    int channels = 2, bits = 16;
    EXPECT_TRUE(CAudioOut::checkFormat(ranged, rate, channels, bits));
    EXPECT_EQ(rate, 48000);
    rate = 16537.5;
    EXPECT_TRUE(CAudioOut::checkFormat(ranged, rate, channels, bits));
    EXPECT_EQ(rate, 16537.5);

    FakeAudioStream none;
    none.hasDevice = false;
    rate = 44100;
    EXPECT_FALSE(CAudioOut::checkFormat(none, rate, channels, bits));
    EXPECT_EQ(none.initCount, 0);

    FakeAudioStream noRates;
    noRates.device.rates.clear();
    rate = 44100;
    EXPECT_FALSE(CAudioOut::checkFormat(noRates, rate, channels, bits));
    EXPECT_EQ(noRates.initCount, 0);

    FakeAudioStream noLibrary;
    noLibrary.initResult = paNotInitialized;
    rate = 44100;
    EXPECT_FALSE(CAudioOut::checkFormat(noLibrary, rate, channels, bits));
    EXPECT_EQ(noLibrary.initCount, 0);

    FakeAudioStream ranged0;
    ranged0.device.rangeOnly = true;
    ranged0.device.minRate = 0;
    ranged0.device.maxRate = 48000;
    rate = 0.0;
    EXPECT_FALSE(CAudioOut::checkFormat(ranged0, rate, channels, bits));
    rate = std::nan("");
    EXPECT_FALSE(CAudioOut::checkFormat(ranged0, rate, channels, bits));
}

// --- open and stream control --------------------------------------------------------------

// Three buffers make the latency, none shorter than 20 ms at any rate (at 8000 Hz a third of
// 50 ms would be 133 frames, too short for a busy machine); a longer latency is spread as is.
TEST(AudioOutOpen, SpreadsTheLatencyOverThreeBuffersOfAtLeast20Ms)
{
    struct Row { double rate; int channels; int bits; int latencyMs; unsigned long fpb; double suggested; PaSampleFormat fmt; };
    for (const Row& r : {Row{44100, 2, 16, 50, 882, 0.06, paInt16}, Row{8000, 1, 8, 50, 160, 0.06, paUInt8},
                         Row{16000, 1, 16, 50, 320, 0.06, paInt16}, Row{22050, 1, 16, 50, 441, 0.06, paInt16},
                         Row{48000, 2, 16, 150, 2400, 0.15, paInt16}, Row{8000, 1, 16, 150, 400, 0.15, paInt16}}) {
        Rig rig;
        ASSERT_TRUE(rig.out.open(r.rate, r.channels, r.bits, r.latencyMs));
        EXPECT_EQ(rig.fake->openFramesPerBuffer, r.fpb) << r.rate;
        EXPECT_EQ(rig.fake->openFormat, r.fmt);
        EXPECT_EQ(rig.fake->openChannels, r.channels);
        EXPECT_DOUBLE_EQ(rig.fake->openSuggestedLatency, r.suggested) << r.rate;
        EXPECT_TRUE(rig.out.isOpened());
        EXPECT_FALSE(rig.out.isRunning());   // nothing queued, so not started yet
    }
}

TEST(AudioOutOpen, RefusedStreamAndUnusableFormatsFail)
{
    Rig refused;
    refused.fake->openResult = paInvalidSampleRate;
    EXPECT_FALSE(refused.out.open(44100, 2, 16, 50));
    EXPECT_FALSE(refused.out.isOpened());
    EXPECT_FALSE(refused.out.close());

    Rig zero;
    EXPECT_FALSE(zero.out.open(0.0, 2, 16, 50));
    EXPECT_FALSE(zero.out.open(44100, 0, 16, 50));
    EXPECT_FALSE(zero.out.open(std::nan(""), 2, 16, 50));
    // No rate yet: neither figure divides by zero.
    EXPECT_EQ(zero.out.getBufferedMs(), 0.0);
    EXPECT_FALSE(std::isnan(zero.out.getPositionMs()));
    EXPECT_TRUE(zero.out.setPosition(5000));
    EXPECT_FALSE(std::isnan(zero.out.getPositionMs()));
}

TEST(AudioOutControl, StartsOnlyWithAudioAndNeverControlsUnderTheLock)
{
    Rig rig;
    FakeAudioStream& f = *rig.fake;
    ASSERT_TRUE(rig.out.open(44100, 2, 16, 50));
    EXPECT_FALSE(rig.out.pause());           // not running: false, nothing happens
    EXPECT_TRUE(rig.out.play());             // nothing queued: not started
    EXPECT_FALSE(f.active);
    EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "abort"), 0);

    rig.out.queue(new CAudioBuffer(4 * 735));
    EXPECT_TRUE(rig.out.play());
    EXPECT_TRUE(f.active);
    EXPECT_TRUE(rig.out.isRunning());

    f.active = false;                        // the stream stopped on its own
    EXPECT_TRUE(rig.out.play());
    EXPECT_TRUE(f.active);
    ASSERT_GE(f.calls.size(), 2u);
    EXPECT_EQ(f.calls[f.calls.size() - 2], "abort");   // stopped before it is started again
    EXPECT_EQ(f.calls.back(), "start");

    EXPECT_TRUE(rig.out.pause());
    EXPECT_FALSE(f.active);
    EXPECT_FALSE(rig.out.isRunning());
    EXPECT_EQ(rig.out.getQueuedBytes(), 4 * 735);   // pausing keeps the queue

    EXPECT_TRUE(rig.out.play());
    EXPECT_TRUE(rig.out.setPosition(1000));
    EXPECT_FALSE(f.active);
    EXPECT_EQ(rig.out.getQueuedBytes(), 0);

    rig.out.queue(new CAudioBuffer(100));
    EXPECT_TRUE(rig.out.play());
    EXPECT_TRUE(rig.out.close());
    EXPECT_FALSE(f.open);
    EXPECT_EQ(rig.out.getQueuedBytes(), 0);
    EXPECT_FALSE(rig.out.close());

    // Opening with audio already queued starts at once.
    rig.out.queue(new CAudioBuffer(100));
    ASSERT_TRUE(rig.out.open(44100, 2, 16, 50));
    EXPECT_TRUE(f.active);
    EXPECT_TRUE(rig.out.isRunning());
    // Opening again closes the open stream first.
    ASSERT_TRUE(rig.out.open(22050, 1, 16, 50));
    EXPECT_EQ(f.openRate, 22050);

    EXPECT_EQ(f.controlUnderLock, 0);
}

TEST(AudioOutControl, DestructorClosesAndEndsTheLibrary)
{
    auto owned = std::make_unique<FakeAudioStream>();
    auto journal = owned->journal;
    {
        CAudioOut out(std::move(owned));
        ASSERT_TRUE(out.open(44100, 2, 16, 50));
        out.queue(new CAudioBuffer(1000));
        out.play();
    }
    const std::vector<std::string>& calls = *journal;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3], "abort");
    EXPECT_EQ(calls[calls.size() - 2], "close");
    EXPECT_EQ(calls.back(), "terminate");
}

// --- queue, fill and clock ----------------------------------------------------------------

TEST(AudioOutClock, FiguresOfTheClock)
{
    Rig rig;   // the fake reports 400 ms of output latency
    ASSERT_TRUE(rig.out.open(44100, 2, 16, 50));
    EXPECT_DOUBLE_EQ(rig.out.getLatencyMs(), 400.0);
    EXPECT_DOUBLE_EQ(rig.out.getPositionMs(), -400.0);   // before any audio

    EXPECT_TRUE(rig.out.setPosition(5000));
    EXPECT_DOUBLE_EQ(rig.out.getPositionMs(), 4600.0);

    rig.out.queue(new CAudioBuffer(17640));
    EXPECT_DOUBLE_EQ(rig.out.getBufferedMs(), 100.0);   // 16-bit stereo at 44100 Hz

    // 100 ms of audio is six callbacks of 735 frames; then the queue runs dry for 200 ms. The
    // buffer the last callback took is not heard yet when no time has passed since.
    const double buffer = 1000.0 * 735 / 44100;
    rig.out.play();
    rig.fake->pumpBuffers(6, 735);
    EXPECT_EQ(rig.out.getQueuedBytes(), 0);
    EXPECT_DOUBLE_EQ(rig.out.getPositionMs(), 4700.0 - buffer);
    rig.fake->pumpBuffers(12, 735);
    EXPECT_DOUBLE_EQ(rig.out.getPositionMs(), 4900.0 - buffer);   // the clock runs on through silence

    rig.out.queue(new CAudioBuffer(4 * 735));
    EXPECT_DOUBLE_EQ(rig.out.getPositionMs(), 4700.0 - buffer);   // falls back until new audio plays
    rig.fake->pumpBuffers(1, 735);
    EXPECT_NEAR(rig.out.getPositionMs(), 4700.0, 1e-9);
    EXPECT_EQ(rig.out.getSilenceFrames(), 0);
}

TEST(AudioOutClock, RealLatencyIsSubtracted)
{
    auto f = std::make_unique<FakeAudioStream>();
    f->latencySeconds = 0.0625;
    CAudioOut out(std::move(f));
    ASSERT_TRUE(out.open(8000, 1, 8, 50));
    out.setPosition(1000);
    EXPECT_DOUBLE_EQ(out.getPositionMs(), 1000.0 - 62.5);
}

// Where the host tells when a buffer's first frame reaches the DAC (a sound server's buffering
// included), the clock subtracts that delay of the latest buffer rather than the latency the
// stream reported when it opened; times a host cannot mean leave the reported latency in place.
struct DelayCase {
    const char* name;
    bool give;
    double currentTime;
    double dacTime;
    double wantDelayMs;
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class DeviceDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DeviceDelay, IsTakenOffTheClock)
{
    const DelayCase& c = GetParam();
    Rig rig;   // reports 400 ms at open
    ASSERT_TRUE(rig.out.open(8000, 1, 16, 50));
    rig.out.queue(new CAudioBuffer(2 * 8000));   // one second
    rig.fake->giveTimeInfo = c.give;
    rig.fake->timeInfo.currentTime = c.currentTime;
    rig.fake->timeInfo.outputBufferDacTime = c.dacTime;
    rig.out.play();
    // Ten buffers of 160 frames (20 ms); the last is heard one delay from now, so the clock
    // stands at the end of the ninth minus the delay.
    rig.fake->playBuffers(10, 160);
    EXPECT_NEAR(rig.out.getPositionMs(), 180.0 - c.wantDelayMs, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeviceDelay,
    ::testing::Values(DelayCase{"NoTimeInfo", false, 0.0, 0.0, 400.0},
                      DelayCase{"ServerBuffering", true, 1000.0, 1000.047, 47.0},
                      DelayCase{"NothingQueuedAhead", true, 50.0, 50.0, 0.0},
                      DelayCase{"TimesLeftAtZero", true, 0.0, 0.0, 400.0},
                      DelayCase{"DacTimeBeforeNow", true, 10.0, 9.9, 400.0},
                      DelayCase{"FarBeyondAnyDevice", true, 10.0, 15.0, 400.0}),
    [](const ::testing::TestParamInfo<DelayCase>& i) { return std::string(i.param.name); });

TEST(AudioOutClock, AWanderingDelayIsSteadiedAndAStepIsTakenAtOnce)
{
    Rig rig;
    ASSERT_TRUE(rig.out.open(8000, 1, 16, 50));
    rig.out.queue(new CAudioBuffer(2 * 8000));
    rig.fake->giveTimeInfo = true;
    rig.fake->timeInfo.currentTime = 100.0;
    rig.fake->timeInfo.outputBufferDacTime = 100.030;
    rig.out.play();
    rig.fake->playBuffers(10, 160);
    EXPECT_NEAR(rig.out.getPositionMs(), 180.0 - 30.0, 1e-6);
    // The server's estimate wanders by 10 ms while the sound comes as before: the clock keeps to it.
    rig.fake->timeInfo.outputBufferDacTime = 100.020;
    rig.fake->playBuffers(5, 160);
    EXPECT_NEAR(rig.out.getPositionMs(), 280.0 - 30.0, 0.5);
    // The device says it ran dry: where sound is heard moved for real, and the clock moves with it.
    rig.fake->statusFlags = paOutputUnderflow;
    rig.fake->playBuffers(1, 160);
    rig.fake->statusFlags = 0;
    EXPECT_NEAR(rig.out.getPositionMs(), 300.0 - 20.0, 1e-6);
    // A step beyond any wander is taken at once too.
    rig.fake->timeInfo.outputBufferDacTime = 100.080;
    rig.fake->playBuffers(1, 160);
    rig.fake->timeInfo.outputBufferDacTime = 100.0;
    rig.fake->playBuffers(1, 160);
    EXPECT_NEAR(rig.out.getPositionMs(), 340.0, 1e-6);
}

// Between callbacks the clock moves on by the time elapsed, at most one buffer. The device here
// gives callbacks of 133 frames at 8000 Hz, 16.625 ms; 1 ms is 8 frames.
struct ClockStep {
    enum Op { Pump, PumpFrames, Advance, Pause, Play, SetPos, Queue, Lock, Unlock, Expect } op;
    double value = 0.0;   // frames, ms, or the expected played ms (latency not yet taken off)
};

struct SmoothCase {
    const char* name;
    double latencyMs;
    std::vector<ClockStep> steps;
};

void PrintTo(const SmoothCase& c, std::ostream* os) { *os << c.name; }

class SmoothClock : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(SmoothClock, FollowsTheScript)
{
    const SmoothCase& c = GetParam();
    auto owned = std::make_unique<FakeAudioStream>();
    owned->latencySeconds = c.latencyMs / 1000.0;
    Rig rig(std::move(owned));
    FakeAudioStream& f = *rig.fake;
    ASSERT_TRUE(rig.out.open(8000, 1, 16, 50));
    rig.out.queue(new CAudioBuffer(2 * 133 * 50));
    rig.out.play();
    int i = 0;
    for (const ClockStep& s : c.steps) {
        ++i;
        switch (s.op) {
        case ClockStep::Pump: f.pumpBuffers(static_cast<int>(s.value), 133); break;
        case ClockStep::PumpFrames: f.pumpFrames(static_cast<unsigned long>(s.value)); break;
        case ClockStep::Advance: f.advanceMs(s.value); break;
        case ClockStep::Pause: rig.out.pause(); break;
        case ClockStep::Play: rig.out.play(); break;
        case ClockStep::SetPos: rig.out.setPosition(s.value); break;
        case ClockStep::Queue: rig.out.queue(new CAudioBuffer(2 * 133 * static_cast<int>(s.value))); break;
        case ClockStep::Lock: rig.out.getLock().lock(); break;
        case ClockStep::Unlock: rig.out.getLock().unlock(); break;
        case ClockStep::Expect:
            EXPECT_NEAR(rig.out.getPositionMs(), s.value - c.latencyMs, 1e-6) << "step " << i;
            break;
        }
    }
}

using S = ClockStep;
INSTANTIATE_TEST_SUITE_P(
    Table, SmoothClock,
    ::testing::Values(
        // A callback hands over a buffer whose first frame is heard one latency later: the
        // clock reaches the buffer's frames as time passes, not at the callback.
        SmoothCase{"RisesLinearlyBetweenCallbacks", 400.0,
                   {{S::Expect, 0.0}, {S::Advance, 5}, {S::Expect, 0.0},   // nothing played yet
                    {S::Pump, 1}, {S::Expect, 0.0}, {S::Advance, 4}, {S::Expect, 4.0},
                    {S::Advance, 4}, {S::Expect, 8.0}, {S::Advance, 8}, {S::Expect, 16.0},
                    {S::Pump, 1}, {S::Expect, 16.625}, {S::Advance, 0.5}, {S::Expect, 17.125}}},
        SmoothCase{"NeverPastTheFramesHandedOver", 400.0,
                   {{S::Pump, 1}, {S::Advance, 100}, {S::Expect, 16.625},
                    {S::Pump, 2}, {S::Expect, 33.25}, {S::Advance, 16.625}, {S::Expect, 49.875},
                    {S::Advance, 1000}, {S::Expect, 49.875}}},
        SmoothCase{"LateCallbackHoldsThenGoesOn", 400.0,
                   {{S::Pump, 1}, {S::Advance, 30}, {S::Expect, 16.625}, {S::Advance, 10},
                    {S::Expect, 16.625}, {S::Pump, 1}, {S::Expect, 16.625}, {S::Advance, 5},
                    {S::Expect, 21.625}}},
        SmoothCase{"EarlyCallbackMovesOn", 400.0,
                   {{S::Pump, 1}, {S::Advance, 10}, {S::Expect, 10.0}, {S::Pump, 1},
                    {S::Expect, 16.625}, {S::Advance, 2}, {S::Expect, 18.625}}},
        // A buffer the callback could not count (silence given instead), and a short buffer
        // after a long wait, would take the clock back below what was read.
        SmoothCase{"UncountedBufferDoesNotGoBack", 400.0,
                   {{S::Pump, 1}, {S::Advance, 10}, {S::Expect, 10.0}, {S::Lock, 0},
                    {S::Pump, 1}, {S::Unlock, 0}, {S::Expect, 10.0}, {S::Advance, 10},
                    {S::Expect, 16.625}, {S::Pump, 1}, {S::Expect, 16.625}, {S::Advance, 3},
                    {S::Expect, 19.625}}},
        SmoothCase{"ShortBufferDoesNotGoBack", 400.0,
                   {{S::Pump, 1}, {S::Advance, 16}, {S::Expect, 16.0}, {S::PumpFrames, 20},
                    {S::Expect, 16.625}, {S::Advance, 20}, {S::Expect, 19.125}, {S::Pump, 1},
                    {S::Expect, 19.125}, {S::Advance, 1}, {S::Expect, 20.125}}},
        // Pausing drops what the device holds: playing on starts after the frames handed over.
        SmoothCase{"HoldsWhilePaused", 400.0,
                   {{S::Pump, 1}, {S::Advance, 8}, {S::Expect, 8.0}, {S::Pause, 0},
                    {S::Expect, 16.625}, {S::Advance, 1000}, {S::Expect, 16.625}, {S::Play, 0},
                    {S::Advance, 5}, {S::Expect, 16.625}, {S::Pump, 1}, {S::Expect, 16.625},
                    {S::Advance, 2}, {S::Expect, 18.625}}},
        SmoothCase{"PausedUnreadHoldsAtThePlayedCount", 400.0,
                   {{S::Pump, 1}, {S::Advance, 8}, {S::Pause, 0}, {S::Expect, 16.625},
                    {S::Advance, 1000}, {S::Expect, 16.625}}},
        SmoothCase{"SetPositionResets", 400.0,
                   {{S::Pump, 1}, {S::Advance, 16}, {S::Expect, 16.0}, {S::SetPos, 10},
                    {S::Expect, 10.0}, {S::Advance, 50}, {S::Expect, 10.0}, {S::Queue, 10},
                    {S::Play, 0}, {S::Pump, 1}, {S::Expect, 10.0}, {S::Advance, 4},
                    {S::Expect, 14.0}}},
        SmoothCase{"LatencyStillSubtracted", 62.5,
                   {{S::Expect, 0.0}, {S::Pump, 1}, {S::Advance, 4}, {S::Expect, 4.0}}}),
    [](const ::testing::TestParamInfo<SmoothCase>& i) { return std::string(i.param.name); });

// The device thread stamps the clock while the engine reads it: every reading is whole (never
// behind an earlier one, never past the played count by more than one buffer).
TEST(AudioOutClock, ReadingsOnAnotherThreadAreWhole)
{
    Rig rig;
    FakeAudioStream& f = *rig.fake;
    ASSERT_TRUE(rig.out.open(8000, 1, 16, 50));
    constexpr int kBuffers = 20000;
    rig.out.queue(new CAudioBuffer(2 * 133 * kBuffers));
    rig.out.play();
    std::atomic<bool> done{false};
    std::thread device([&] {
        std::vector<unsigned char> buf(2 * 133);
        for (int i = 0; i < kBuffers; ++i) {
            f.advanceMs(i % 7 == 0 ? 40.0 : 9.0);   // late and early buffers
            CAudioOut::streamCallback(nullptr, buf.data(), 133, nullptr, 0, f.user);
        }
        done.store(true);
    });
    double last = -1e300;
    int bad = 0;
    while (!done.load()) {
        const double r = rig.out.getPositionMs();
        const int64_t played = rig.out.getPlayedFrames();
        if (r < last || r > (played + 133) / 8.0 - 400.0 + 1e-6)
            ++bad;
        last = r;
    }
    device.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(rig.out.getPlayedFrames(), 133 * kBuffers);
}

TEST(AudioOutFill, CopiesAcrossBlocksThenPadsWithSilence)
{
    for (int bits : {8, 16}) {
        Rig rig;
        ASSERT_TRUE(rig.out.open(8000, 1, bits, 50));
        const int bpf = bits == 8 ? 1 : 2;
        const int need = 133 * bpf;
        int next = 1;
        // A chain of three blocks of odd sizes, then a second chain.
        CAudioBuffer* a = patternBlock(7 * bpf, next);
        a->next = patternBlock(100 * bpf, next);
        a->next->next = patternBlock(50 * bpf, next);
        rig.out.queue(a);
        rig.out.queue(patternBlock(10 * bpf, next));
        const int total = (7 + 100 + 50 + 10) * bpf;
        EXPECT_EQ(rig.out.getQueuedBytes(), total);
        rig.out.play();

        std::vector<unsigned char> got(2u * need);
        rig.fake->callback(nullptr, got.data(), 133, nullptr, 0, rig.fake->user);
        rig.fake->callback(nullptr, got.data() + need, 133, nullptr, 0, rig.fake->user);
        int expect = 1;
        for (int i = 0; i < total; ++i) {
            ASSERT_EQ(got[i], expect) << "bits " << bits << " byte " << i;
            expect = expect == 255 ? 1 : expect + 1;
        }
        const unsigned char silence = bits == 8 ? 0x80 : 0x00;
        for (size_t i = total; i < got.size(); ++i)
            ASSERT_EQ(got[i], silence) << "bits " << bits << " byte " << i;
        EXPECT_EQ(rig.out.getQueuedBytes(), 0);
        EXPECT_EQ(rig.out.getPlayedFrames(), 7 + 100 + 50 + 10);
        EXPECT_EQ(rig.out.getSilenceFrames(), 2 * 133 - 167);
    }
}

// Silence the device was given between two sounds is an underrun on the player's side;
// silence after the last sound, and silence for a busy queue before any sound, are not.
TEST(AudioOutFill, SilenceBetweenSoundsCountsAsUnderrun)
{
    Rig rig;
    ASSERT_TRUE(rig.out.open(8000, 1, 16, 50));
    std::vector<unsigned char> got(2 * 160);
    auto callback = [&](unsigned long frames, PaStreamCallbackFlags flags = 0) {
        rig.fake->callback(nullptr, got.data(), frames, nullptr, flags, rig.fake->user);
    };
    rig.out.getLock().lock();   // busy before any sound: silent, but no gap in the sound
    callback(160);
    rig.out.getLock().unlock();
    rig.out.queue(new CAudioBuffer(2 * 100));
    rig.out.play();
    callback(160);   // 100 frames, then 60 of silence
    callback(160);   // dry
    EXPECT_EQ(rig.out.getUnderrunFrames(), 0) << "silence at the end is no gap yet";
    rig.out.queue(new CAudioBuffer(2 * 50));
    rig.out.getLock().lock();
    callback(160);   // busy queue after sound: a gap of a whole buffer
    rig.out.getLock().unlock();
    callback(160, paOutputUnderflow);   // 50 frames after the gap, then 110 of silence
    EXPECT_EQ(rig.out.getUnderrunFrames(), 60 + 160 + 160);
    EXPECT_EQ(rig.out.getDeviceUnderflows(), 1);
    callback(160);   // the end: silence that no sound follows
    EXPECT_EQ(rig.out.getUnderrunFrames(), 60 + 160 + 160);
    EXPECT_TRUE(rig.out.setPosition(0));
    EXPECT_EQ(rig.out.getUnderrunFrames(), 0);
    EXPECT_EQ(rig.out.getDeviceUnderflows(), 0);
}

TEST(AudioOutFill, NeverWaitsForABusyQueue)
{
    Rig rig;
    ASSERT_TRUE(rig.out.open(44100, 2, 16, 50));
    int next = 1;
    rig.out.queue(patternBlock(4 * 735, next));
    rig.out.play();
    rig.out.getLock().lock();           // the engine holds the queue
    std::vector<unsigned char> got(4 * 735);
    rig.fake->callback(nullptr, got.data(), 735, nullptr, 0, rig.fake->user);
    rig.out.getLock().unlock();
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](unsigned char c) { return c == 0; }));
    EXPECT_EQ(rig.out.getQueuedBytes(), 4 * 735);   // nothing was taken
    EXPECT_EQ(rig.out.getPlayedFrames(), 0);
    rig.fake->callback(nullptr, got.data(), 735, nullptr, 0, rig.fake->user);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(rig.out.getPlayedFrames(), 735);
}

TEST(AudioOutFill, FlushFreesTheQueueAndKeepsTheCounts)
{
    Rig rig;
    ASSERT_TRUE(rig.out.open(44100, 2, 16, 50));
    int next = 1;
    rig.out.queue(patternBlock(4000, next));
    rig.out.queue(patternBlock(4000, next));
    rig.out.play();
    rig.fake->pumpBuffers(1, 735);   // 2940 bytes of the first block
    const int64_t played = rig.out.getPlayedFrames();
    rig.out.flush();
    EXPECT_EQ(rig.out.getQueuedBytes(), 0);
    EXPECT_EQ(rig.out.getPlayedFrames(), played);
    // A new block plays from its start, not from the old read offset.
    next = 77;
    rig.out.queue(patternBlock(2940, next));
    std::vector<unsigned char> got(2940);
    rig.fake->callback(nullptr, got.data(), 735, nullptr, 0, rig.fake->user);
    EXPECT_EQ(got[0], 77);
    EXPECT_EQ(rig.out.getPlayedFrames(), played + 735);
    rig.out.queue(nullptr);   // an empty chain is nothing
    EXPECT_EQ(rig.out.getQueuedBytes(), 0);
}

// The engine queues and reads the clock while the device thread drains: every byte comes out
// once and in order, with only silence between.
TEST(AudioOutFill, DeviceThreadDrainsWhatTheEngineQueues)
{
    Rig rig;
    ASSERT_TRUE(rig.out.open(44100, 2, 16, 50));
    rig.out.queue(new CAudioBuffer(0));
    rig.out.play();
    std::atomic<bool> done{false};
    std::vector<unsigned char> output;
    std::thread device([&] {
        std::vector<unsigned char> buf(735 * 4);
        for (;;) {
            const bool last = done.load();
            CAudioOut::streamCallback(nullptr, buf.data(), 735, nullptr, 0, rig.fake->user);
            output.insert(output.end(), buf.begin(), buf.end());
            if (last && rig.out.getQueuedBytes() == 0)
                break;
        }
    });
    int next = 1;
    int total = 0;
    for (int i = 0; i < 2000; ++i) {
        const int size = 4 * (1 + (i * 37) % 600);
        rig.out.queue(patternBlock(size, next));
        total += size;
        EXPECT_FALSE(std::isnan(rig.out.getPositionMs()));
        if (i % 50 == 0)
            std::this_thread::yield();
    }
    done.store(true);
    device.join();
    std::vector<unsigned char> data;
    std::copy_if(output.begin(), output.end(), std::back_inserter(data),
                 [](unsigned char c) { return c != 0; });
    ASSERT_EQ(static_cast<int>(data.size()), total);
    int expect = 1;
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(data[i], expect) << i;
        expect = expect == 255 ? 1 : expect + 1;
    }
    EXPECT_EQ(rig.out.getPlayedFrames(), total / 4);
}

} // namespace

namespace {

// --- a device that is not paced, and one that does not stop -----------------------------------

// The callback asks to wait only while the device has taken more than real time, its latency and
// two buffers allow; a device that takes its buffers at their pace never waits.
TEST(AudioOutPacing, WaitsOnlyOnADeviceAheadOfRealTime)
{
    struct Row { const char* name; double msBetweenBuffers; bool waits; };
    for (const Row& r : {Row{"unpaced", 0.0, true}, Row{"paced", 20.0, false}, Row{"slow", 25.0, false}}) {
        auto owned = std::make_unique<FakeAudioStream>();
        owned->latencySeconds = 0.06;
        owned->pauseMovesTime = true;
        Rig rig(std::move(owned));
        FakeAudioStream& f = *rig.fake;
        ASSERT_TRUE(rig.out.open(44100, 2, 16, 50));   // 882 frames, 20 ms a buffer
        rig.out.queue(new CAudioBuffer(4 * 882 * 100));
        rig.out.play();
        for (int i = 0; i < 100; ++i) {
            f.pumpBuffers(1, 882);
            f.advanceMs(r.msBetweenBuffers);
        }
        EXPECT_EQ(f.pauses.load() > 0, r.waits) << r.name;
        if (r.waits) {
            // 2 s handed over as fast as the device takes it: all of it but the latency and two
            // buffers (100 ms) and the drift let go is waited out.
            EXPECT_GE(f.pausedNs.load(), int64_t(1890) * 1000000) << r.name;
            EXPECT_LE(f.pausedNs.load(), int64_t(1900) * 1000000) << r.name;
        }
        EXPECT_EQ(rig.out.getPlayedFrames(), 882 * 100);
    }
}

// A device that is not paced takes its next buffer as soon as the callback returns, and may ask
// for far more than a pacing step at a time: the clock keeps real time over the whole run
// whatever the buffer, as the engine opens the device (120 ms latency).
TEST(AudioOutPacing, AnUnpacedDeviceKeepsRealTimeWhateverItsBuffers)
{
    constexpr double kRate = 44100;
    for (double bufferMs : {20.0, 40.0, 100.0, 500.0, 1000.0}) {
        auto owned = std::make_unique<FakeAudioStream>();
        owned->latencySeconds = 0.13;
        owned->pauseMovesTime = true;
        Rig rig(std::move(owned));
        FakeAudioStream& f = *rig.fake;
        ASSERT_TRUE(rig.out.open(kRate, 2, 16, 120));
        const auto frames = static_cast<unsigned long>(bufferMs * kRate / 1000.0);
        auto queueSeconds = [&](int s) { rig.out.queue(new CAudioBuffer(4 * static_cast<int>(kRate) * s)); };
        queueSeconds(5);
        rig.out.play();
        const int64_t startNs = f.timeNs.load();
        int64_t t0 = -1;
        double pos0 = 0;
        // Two minutes of sound, kept queued ahead of the device as the engine does.
        while (rig.out.getPlayedFrames() < static_cast<int64_t>(120 * kRate)) {
            if (rig.out.getBufferedMs() < 3000.0)
                queueSeconds(2);
            f.pumpFrames(frames);
            if (t0 < 0 && f.timeNs.load() - startNs >= 10'000'000'000) {
                t0 = f.timeNs.load();
                pos0 = rig.out.getPositionMs();
            }
        }
        ASSERT_GE(t0, 0) << bufferMs << " ms buffers: ten seconds never passed";
        const double wallMs = static_cast<double>(f.timeNs.load() - t0) / 1e6;
        const double mediaMs = rig.out.getPositionMs() - pos0;
        EXPECT_NEAR(mediaMs / wallMs, 1.0, 0.01) << bufferMs << " ms buffers: " << mediaMs << " ms of media in "
                                                << wallMs << " ms";
        // From the start: no further ahead than the device's latency and two buffers hold.
        const double sinceStartMs = static_cast<double>(f.timeNs.load() - startNs) / 1e6;
        EXPECT_LE(rig.out.getPositionMs() - sinceStartMs, 2.0 * bufferMs + 0.01 * sinceStartMs) << bufferMs;
        EXPECT_GE(rig.out.getPositionMs() - sinceStartMs, -rig.out.getLatencyMs() - bufferMs) << bufferMs;
    }
}

// A device whose callback waits out a long lead, on a thread of its own, and whose stop waits for
// a callback in progress as PortAudio's does. The waits are real (the interface's own pause).
class WaitingDevice : public FakeAudioStream {
public:
    void pause(int64_t ns, const std::atomic<bool>& stop) override
    {
        if (!onDeviceThread) {
            FakeAudioStream::pause(ns, stop);   // the test's own pumping: no real wait
            return;
        }
        waiting.store(true);
        CAudioStreamIf::pause(ns, stop);
    }
    // Starts a callback of `frames` on the device thread.
    void callbackOnThread(unsigned long frames)
    {
        thread = std::thread([this, frames] {
            onDeviceThread = true;
            std::vector<unsigned char> out(frames * 4, 0);
            callback(nullptr, out.data(), frames, nullptr, 0, user);
        });
    }
    int abortStream() override
    {
        if (thread.joinable())
            thread.join();
        return FakeAudioStream::abortStream();
    }
    std::atomic<bool> waiting{false};
    std::thread thread;
    static thread_local bool onDeviceThread;
};
thread_local bool WaitingDevice::onDeviceThread = false;

TEST(AudioOutPacing, AStopEndsTheWaitOfACallback)
{
    auto owned = std::make_unique<WaitingDevice>();
    WaitingDevice& f = *owned;
    Rig rig(std::move(owned));
    ASSERT_TRUE(rig.out.open(44100, 2, 16, 120));
    rig.out.queue(new CAudioBuffer(4 * 44100 * 20));
    rig.out.play();
    f.pumpFrames(44100 * 10);   // ten seconds taken at once, in no time
    f.callbackOnThread(44100);  // one more: it would wait ten seconds out
    while (!f.waiting.load())
        std::this_thread::yield();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(rig.out.pause());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(CAudioOut::kCloseWaitMs));
}

// Stopping and closing the device is left to a thread of its own: an output whose device never
// returns from stopping is still freed within kCloseWaitMs, its callback gives silence and ends
// the stream from then on, and the device is closed and the library ended once it returns.
class StuckStream : public FakeAudioStream {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool release = false;
        bool inAbort = false;
        std::vector<std::string> after;   // what was called once the abort returned
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    bool stuck = false;
    int abortStream() override
    {
        if (stuck) {
            std::unique_lock<std::mutex> guard(shared->mutex);
            shared->inAbort = true;
            shared->changed.notify_all();
            shared->changed.wait(guard, [&] { return shared->release; });
        }
        return FakeAudioStream::abortStream();
    }
    int closeStream() override
    {
        note("close");
        return FakeAudioStream::closeStream();
    }
    void terminate() override
    {
        note("terminate");
        FakeAudioStream::terminate();
    }

private:
    void note(const char* what)
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->after.push_back(what);
        shared->changed.notify_all();
    }
};

TEST(AudioOutClose, ADeviceThatDoesNotStopIsLeftBehind)
{
    auto owned = std::make_unique<StuckStream>();
    StuckStream* stream = owned.get();
    auto shared = owned->shared;
    auto out = std::make_unique<CAudioOut>(std::move(owned));
    ASSERT_TRUE(out->open(44100, 2, 16, 50));
    out->queue(new CAudioBuffer(4 * 882 * 10));
    out->play();
    stream->pumpBuffers(1, 882);
    PaStreamCallback* callback = stream->callback;
    void* user = stream->user;
    stream->stuck = true;

    const auto before = std::chrono::steady_clock::now();
    out.reset();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::milliseconds(CAudioOut::kCloseWaitMs + 700));
    EXPECT_GE(took, std::chrono::milliseconds(CAudioOut::kCloseWaitMs - 1));
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        EXPECT_TRUE(shared->inAbort);
        EXPECT_TRUE(shared->after.empty());
    }
    // The device still calls back while it hangs: silence, and the stream is asked to end.
    std::vector<unsigned char> buf(4 * 882, 0xEE);
    EXPECT_EQ(callback(nullptr, buf.data(), 882, nullptr, 0, user), paAbort);
    EXPECT_EQ(CAudioOut::fromUserData(user), nullptr);

    {
        std::unique_lock<std::mutex> guard(shared->mutex);
        shared->release = true;
        shared->changed.notify_all();
        ASSERT_TRUE(shared->changed.wait_for(guard, std::chrono::seconds(30), [&] { return shared->after.size() >= 2; }));
        EXPECT_EQ(shared->after, (std::vector<std::string>{"close", "terminate"}));
    }
}

} // namespace
