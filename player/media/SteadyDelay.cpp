/*
 * Turns each report into the start time it implies, follows that start with an exponential filter,
 * and returns the report corrected by how far it lies from the followed start.
 */
#include "player/media/SteadyDelay.h"

#include <algorithm>
#include <cmath>

double SteadyDelay::steady(double delayMs, int64_t nowNs, int64_t framesBefore, double rate, bool stepped)
{
    if (delayMs < 0.0 || !(rate > 0.0)) {
        known_ = false;
        return delayMs;
    }
    if (!known_)
        originNs_ = nowNs;
    // When frame 0 is heard, by this report.
    const double startMs = static_cast<double>(nowNs - originNs_) * 1e-6 + delayMs -
                           static_cast<double>(framesBefore) * 1000.0 / rate;
    if (!known_ || stepped || !(std::fabs(startMs - startMs_) <= kStepMs)) {
        startMs_ = startMs;
    } else {
        const double dt = static_cast<double>(std::max<int64_t>(nowNs - lastNs_, 0)) * 1e-9;
        // With dt of 1 s and kFollowS of 10, the start moves 1 - e^-0.1, about 9.5% of the way.
        startMs_ += (1.0 - std::exp(-dt / kFollowS)) * (startMs - startMs_);
    }
    known_ = true;
    lastNs_ = nowNs;
    return std::max(0.0, delayMs - (startMs - startMs_));
}
