#include "player/media/CAudioOut.h"
#include "tests/player/media/audio/NullAlsaHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

namespace {

// Every case runs in its own process with a null default device.
class NullDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home_.made()); }
    NullAlsaHome home_;
};

TEST_F(NullDevice, OpensPlaysAQueuedBlockAndCloses)
{
    double rate = 44100;
    int channels = 2, bits = 16;
    ASSERT_TRUE(CAudioOut::checkFormat(rate, channels, bits));
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);

    CAudioOut out;
    ASSERT_TRUE(out.open(rate, channels, bits, 50));
    EXPECT_GT(out.getLatencyMs(), 0.0);   // as the device reports it

    auto* block = new CAudioBuffer(17640);
    for (int i = 0; i < block->size; ++i)
        block->data[i] = static_cast<unsigned char>(i * 7);
    out.queue(block);
    EXPECT_DOUBLE_EQ(out.getBufferedMs(), 100.0);
    EXPECT_TRUE(out.play());
    EXPECT_TRUE(out.isRunning());

    // Guard against a dead device thread rather than timing it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.getQueuedBytes() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(out.getQueuedBytes(), 0);
    EXPECT_EQ(out.getPlayedFrames(), 4410);

    EXPECT_TRUE(out.pause());
    EXPECT_TRUE(out.setPosition(2000));
    EXPECT_DOUBLE_EQ(out.getPositionMs(), 2000.0 - out.getLatencyMs());
    out.queue(new CAudioBuffer(400));
    EXPECT_TRUE(out.play());
    EXPECT_TRUE(out.close());
    EXPECT_FALSE(out.isOpened());
}

TEST_F(NullDevice, RatesOfTheDeviceAreProbed)
{
    struct Row { double want; double got; };
    for (const Row& r : {Row{16537.5, 16000}, Row{48000, 48000}, Row{7000, 8000}}) {
        double rate = r.want;
        int channels = 6, bits = 8;
        ASSERT_TRUE(CAudioOut::checkFormat(rate, channels, bits));
        EXPECT_EQ(rate, r.got) << r.want;
        EXPECT_GE(channels, 1);
        EXPECT_EQ(bits, 8);
    }
}

} // namespace

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The null device takes buffers as fast as they come: the output paces it to real time instead
// of spinning, and freeing the output stops and closes it within the bound.
TEST_F(NullDevice, AnUnpacedDeviceIsPacedAndClosesWithinTheBound)
{
    double rate = 44100;
    int channels = 2, bits = 16;
    ASSERT_TRUE(CAudioOut::checkFormat(rate, channels, bits));
    auto out = std::make_unique<CAudioOut>();
    ASSERT_TRUE(out->open(rate, channels, bits, 50));
    const int seconds = 2;
    out->queue(new CAudioBuffer(4 * 44100 * seconds));
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    ASSERT_TRUE(out->play());
    const auto giveUp = start + std::chrono::seconds(60);
    while (out->getQueuedBytes() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuStart;
    ASSERT_EQ(out->getQueuedBytes(), 0);
    // Real time less what the device may hold ahead (its latency, two buffers, 1 %).
    const double ahead = out->getLatencyMs() / 1000.0 + 2.0 * out->getFramesPerBuffer() / rate + 0.01 * seconds;
    EXPECT_GE(wall, seconds - ahead - 0.05) << "the device drained faster than real time";
    // A spinning callback burns a core the whole time; paced, the process mostly sleeps.
    EXPECT_LT(cpu, 0.5 * wall) << cpu << " s of CPU in " << wall << " s";

    const auto closing = std::chrono::steady_clock::now();
    out.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(CAudioOut::kCloseWaitMs + 700));
}

} // namespace
