#include "player/media/SteadyDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

// A minute of 10 ms buffers at 48 kHz on a device whose true delay is 120 ms plus trueShiftMs(t)
// (frame n heard at start + n / (rate * (1 + ppm)) + shift); it reports that plus errorMs(t), and
// says the count stepped where stepped(t). The steadied delay must stay within toleranceMs of the
// truth throughout.
struct DelayScript {
    const char* name;
    std::function<double(double)> errorMs;
    std::function<double(double)> trueShiftMs;
    double ppm;
    std::function<bool(double)> stepped;
    double toleranceMs;
};

void PrintTo(const DelayScript& c, std::ostream* os) { *os << c.name; }

double none(double) { return 0.0; }
bool never(double) { return false; }

// The shape PulseAudio's estimate took through ALSA's pulse plugin in one recorded run: right for
// a second and a half, 11 ms low by the fourth, back within a ms by the twelfth.
double wander(double t)
{
    if (t < 1.5)
        return 0.0;
    if (t < 4.0)
        return -11.0 * (t - 1.5) / 2.5;
    if (t < 12.0)
        return -11.0 * (12.0 - t) / 8.0;
    return 0.0;
}

class SteadyDelayScript : public ::testing::TestWithParam<DelayScript> {};

TEST_P(SteadyDelayScript, StaysWithTheTruth)
{
    const DelayScript& c = GetParam();
    constexpr double rate = 48000.0;
    constexpr int64_t frames = 480;
    SteadyDelay steady;
    double worst = 0.0, worstAt = 0.0;
    for (int i = 0; i < 6000; ++i) {
        const double t = i * 0.010;
        const int64_t before = i * frames;
        const double heardAt = 0.120 + before / (rate * (1.0 + c.ppm * 1e-6)) + c.trueShiftMs(t) * 1e-3;
        const double truth = (heardAt - t) * 1000.0;
        const double got = steady.steady(truth + c.errorMs(t), static_cast<int64_t>(t * 1e9), before, rate,
                                         c.stepped(t));
        if (std::fabs(got - truth) > worst) {
            worst = std::fabs(got - truth);
            worstAt = t;
        }
    }
    EXPECT_LE(worst, c.toleranceMs) << "at " << worstAt << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SteadyDelayScript,
    ::testing::Values(
        DelayScript{"ExactReports", none, none, 0.0, never, 1e-6},
        DelayScript{"ServerEstimateWanders", wander, none, 0.0, never, 4.5},
        DelayScript{"ServerEstimateWandersUp", [](double t) { return -wander(t); }, none, 0.0, never, 4.5},
        DelayScript{"CrystalRunsFast", none, none, 100.0, never, 1.2},
        DelayScript{"CrystalRunsSlow", none, none, -100.0, never, 1.2},
        // A step beyond any wander, or one the count announces, is taken at once.
        DelayScript{"RealStepOf40Ms", none, [](double t) { return t >= 5.0 ? 40.0 : 0.0; }, 0.0, never, 1e-6},
        DelayScript{"RealStepBack", none, [](double t) { return t >= 5.0 ? -30.0 : 0.0; }, 0.0, never, 1e-6},
        DelayScript{"AnnouncedStepOf10Ms", none, [](double t) { return t >= 5.0 ? 10.0 : 0.0; }, 0.0,
                    [](double t) { return std::fabs(t - 5.0) < 0.005; }, 1e-6}),
    [](const ::testing::TestParamInfo<DelayScript>& i) { return std::string(i.param.name); });

TEST(SteadyDelay, NoFigureIsPassedOnAndTheNextFigureStartsAfresh)
{
    SteadyDelay steady;
    EXPECT_DOUBLE_EQ(steady.steady(50.0, 0, 0, 8000.0, false), 50.0);
    EXPECT_DOUBLE_EQ(steady.steady(-1.0, 20'000'000, 160, 8000.0, false), -1.0);
    // 10 ms off what the first figure implied, but the figures broke off: this one stands.
    EXPECT_DOUBLE_EQ(steady.steady(40.0, 40'000'000, 320, 8000.0, false), 40.0);
    steady.reset();
    EXPECT_DOUBLE_EQ(steady.steady(20.0, 60'000'000, 480, 8000.0, false), 20.0);
}

} // namespace
