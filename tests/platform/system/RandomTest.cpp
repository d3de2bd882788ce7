/*
 * Checks that SeededRandom values stay in [0, 1) and fill all 30 buckets, and that SteadyClock
 * advances at least as long as a sleep.
 */
#include "platform/system/Clock.h"

#include <array>
#include <gtest/gtest.h>

namespace {

TEST(SeededRandomTest, StaysInRangeAndCoversEveryBucket) {
    sys::SeededRandom rnd(42);
    std::array<int, 30> counts{};
    for (int i = 0; i < 30000; ++i) {
        const double r = rnd.next();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        ++counts[rnd.below(30)];
    }
    for (int c : counts)
        EXPECT_GT(c, 800);   // about 1000 each
}

TEST(SteadyClockTest, NeverGoesBackwards) {
    sys::SteadyClock clock;
    sys::ThreadSleeper sleeper;
    const int64_t a = clock.nowMs();
    sleeper.sleepMs(5);
    // At least the 5 ms slept must have passed.
    EXPECT_GE(clock.nowMs() - a, 5);
}

} // namespace
