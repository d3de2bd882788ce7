#include "player/ui/CPresentDelay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each picture: handed over at its time, drawn `delayUs` later.
int estimateAfter(CPresentDelay& d, const std::vector<int64_t>& delaysUs, int64_t startUs = 1000000)
{
    int64_t t = startUs;
    for (int64_t delay : delaysUs) {
        d.presented(t);
        d.shown(t + delay);
        t += 40000;
    }
    return d.estimateMs();
}

TEST(PresentDelay, IsTheMedianOfTheLatestDelays)
{
    struct Case {
        const char* what;
        std::vector<int64_t> delaysUs;
        int expectedMs;
    };
    const std::vector<Case> cases = {
        {"nothing measured", {}, 0},
        {"one picture", {3500}, 3},
        {"a single slow draw does not move it", {2000, 2000, 2000, 2000, 45000}, 2},
        {"stalls are not counted", {6000, 6000, 250000, 250000, 250000, 250000}, 6},
        {"a draw before its hand-over is not a delay", {-5000, 8000}, 8},
        // The first 15 are forgotten once 15 newer ones came.
        {"only the latest count",
         {30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000,
          4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000},
         4},
    };
    for (const Case& c : cases) {
        CPresentDelay d;
        EXPECT_EQ(estimateAfter(d, c.delaysUs), c.expectedMs) << c.what;
    }
}

TEST(PresentDelay, PicturesHandedOverWhileADrawIsPendingCountFromTheFirst)
{
    CPresentDelay d;
    d.presented(1000000);
    d.presented(1004000);   // drawn by the same pending draw
    d.presented(1008000);
    d.shown(1010000);
    EXPECT_EQ(d.estimateMs(), 10);
    // A draw with nothing handed over since (an expose) measures nothing.
    d.shown(1090000);
    EXPECT_EQ(d.estimateMs(), 10);
}

} // namespace
