#include "player/media/CAudioOut.h"

#include "FakeAudioStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sees every life-cycle call of every stream that reports to it, from any thread, and counts
// those that began while another was still under way: the library allows none.
struct LibraryWatch {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::mutex mutex;
    std::vector<std::string> overlapping;   // under mutex

    class Call {
    public:
        Call(LibraryWatch& w, const char* what) : w_(w)
        {
            if (w_.inside.fetch_add(1) != 0) {
                ++w_.overlaps;
                std::lock_guard<std::mutex> guard(w_.mutex);
                w_.overlapping.push_back(what);
            }
            // Long enough for another thread to run into it.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ~Call() { w_.inside.fetch_sub(1); }

    private:
        LibraryWatch& w_;
    };
};

// A device whose life-cycle calls report to a watch; its close may stall until released.
class WatchedStream : public FakeAudioStream {
public:
    struct Stall {
        std::mutex mutex;
        std::condition_variable changed;
        bool stalling = false;   // under mutex: a close is held up
        bool release = false;    // under mutex
        bool closed = false;     // under mutex: the close returned
    };

    WatchedStream(std::shared_ptr<LibraryWatch> watch, std::shared_ptr<Stall> stall = nullptr)
        : watch_(std::move(watch)), stall_(std::move(stall))
    {
    }

    int initialize() override
    {
        LibraryWatch::Call call(*watch_, "initialize");
        return FakeAudioStream::initialize();
    }
    void terminate() override
    {
        LibraryWatch::Call call(*watch_, "terminate");
        FakeAudioStream::terminate();
    }
    bool getDefaultOutputInfo(DeviceInfo& info) override
    {
        LibraryWatch::Call call(*watch_, "device");
        return FakeAudioStream::getDefaultOutputInfo(info);
    }
    int openStream(double rate, int channels, PaSampleFormat format, unsigned long fpb, double suggested,
                   PaStreamCallback* cb, void* userData) override
    {
        LibraryWatch::Call call(*watch_, "open");
        return FakeAudioStream::openStream(rate, channels, format, fpb, suggested, cb, userData);
    }
    int startStream() override
    {
        LibraryWatch::Call call(*watch_, "start");
        return FakeAudioStream::startStream();
    }
    int abortStream() override
    {
        LibraryWatch::Call call(*watch_, "abort");
        return FakeAudioStream::abortStream();
    }
    int closeStream() override
    {
        LibraryWatch::Call call(*watch_, "close");
        if (stall_) {
            std::unique_lock<std::mutex> guard(stall_->mutex);
            stall_->stalling = true;
            stall_->changed.notify_all();
            stall_->changed.wait(guard, [&] { return stall_->release; });
        }
        const int err = FakeAudioStream::closeStream();
        if (stall_) {
            std::lock_guard<std::mutex> guard(stall_->mutex);
            stall_->closed = true;
            stall_->changed.notify_all();
        }
        return err;
    }

private:
    std::shared_ptr<LibraryWatch> watch_;
    std::shared_ptr<Stall> stall_;
};

// The engine's steps for one medium: probe, open, play, seek, stop, and free.
bool playOneMedium(const std::shared_ptr<LibraryWatch>& watch, int round)
{
    auto out = std::make_unique<CAudioOut>(std::make_unique<WatchedStream>(watch));
    WatchedStream probe(watch);
    double rate = 44100;
    int channels = 2, bits = 16;
    if (!CAudioOut::checkFormat(probe, rate, channels, bits) || !out->open(rate, channels, bits, 120))
        return false;
    out->queue(new CAudioBuffer(4 * 441));
    out->play();
    out->setPosition(1000.0 * round);
    out->queue(new CAudioBuffer(4 * 441));
    out->play();
    out->pause();
    if (round % 3 == 0) {
        out->close();
        out->open(22050, 1, 16, 120);
    }
    out.reset();
    return true;
}

// Two owners (two engines) go through media at once: the library sees one call at a time.
TEST(SoundLibrary, LifeCycleCallsOfAllOutputsNeverOverlap)
{
    auto watch = std::make_shared<LibraryWatch>();
    std::atomic<int> played{0};
    auto owner = [&] {
        for (int round = 0; round < 40; ++round)
            played += playOneMedium(watch, round) ? 1 : 0;
    };
    std::thread first(owner), second(owner);
    first.join();
    second.join();
    EXPECT_EQ(watch->overlaps.load(), 0) << "first overlapping call: "
                                         << (watch->overlapping.empty() ? "" : watch->overlapping.front());
    // Neither owner was kept from the library for long: nearly every medium got its device.
    EXPECT_GE(played.load(), 70);
    // Every closing has ended by now or is about to: none was left behind for good.
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    while (CSoundLibrary::leftBehindClosings() > 0 && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(CSoundLibrary::leftBehindClosings(), 0);
}

// The device of the last medium stalls in its close past the bound while the next medium's
// output starts: the owner waits one bound for the old device and then not again; the new output
// gets no device (the engine then plays without sound) instead of calling into the library
// while the old close is under way. Once the old device lets go, outputs open again.
TEST(SoundLibrary, AStalledCloseKeepsTheNextOutputOutAndTheOwnerWithinTheBound)
{
    auto watch = std::make_shared<LibraryWatch>();
    auto stall = std::make_shared<WatchedStream::Stall>();
    auto old = std::make_unique<CAudioOut>(std::make_unique<WatchedStream>(watch, stall));
    ASSERT_TRUE(old->open(44100, 2, 16, 120));
    old->queue(new CAudioBuffer(4 * 4410));
    old->play();
    // Another output (another engine's) that plays meanwhile.
    CAudioOut other(std::make_unique<WatchedStream>(watch));
    ASSERT_TRUE(other.open(22050, 1, 16, 120));
    other.queue(new CAudioBuffer(2 * 2205));
    other.play();

    const auto before = Clock::now();
    old.reset();
    const auto freed = Clock::now();
    EXPECT_GE(freed - before, std::chrono::milliseconds(CAudioOut::kCloseWaitMs - 1));
    EXPECT_LT(freed - before, std::chrono::milliseconds(CAudioOut::kCloseWaitMs + 700));
    {
        std::lock_guard<std::mutex> guard(stall->mutex);
        ASSERT_TRUE(stall->stalling);
    }
    EXPECT_EQ(CSoundLibrary::leftBehindClosings(), 1);

    // The next medium, on the same owner: no second wait of a bound.
    {
        CAudioOut next(std::make_unique<WatchedStream>(watch));
        WatchedStream probe(watch);
        double rate = 44100;
        int channels = 2, bits = 16;
        EXPECT_FALSE(CAudioOut::checkFormat(probe, rate, channels, bits));
        EXPECT_FALSE(next.open(44100, 2, 16, 120));
        EXPECT_FALSE(next.isOpened());
    }
    // The other output cannot stop, close or reopen its stream now: it says so at once and
    // keeps playing, with its stream open, until the library is free.
    EXPECT_FALSE(other.pause());
    EXPECT_TRUE(other.isRunning());
    EXPECT_FALSE(other.close());
    EXPECT_FALSE(other.open(44100, 2, 16, 120));
    EXPECT_TRUE(other.isOpened());
    EXPECT_LT(Clock::now() - freed, std::chrono::milliseconds(CAudioOut::kCloseWaitMs / 2));

    {
        std::unique_lock<std::mutex> guard(stall->mutex);
        stall->release = true;
        stall->changed.notify_all();
        ASSERT_TRUE(stall->changed.wait_for(guard, std::chrono::seconds(30), [&] { return stall->closed; }));
    }
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    while (CSoundLibrary::leftBehindClosings() > 0 && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(CSoundLibrary::leftBehindClosings(), 0);

    EXPECT_TRUE(other.pause());
    EXPECT_TRUE(other.close());
    EXPECT_TRUE(playOneMedium(watch, 1));
    EXPECT_EQ(watch->overlaps.load(), 0) << "first overlapping call: "
                                         << (watch->overlapping.empty() ? "" : watch->overlapping.front());
}

} // namespace
