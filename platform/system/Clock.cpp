/*
 * Backs the clock, sleeper and random interfaces with the standard library: steady_clock
 * milliseconds, a thread sleep, and a 64-bit Mersenne Twister scaled into [0, 1).
 */
#include "Clock.h"

#include <chrono>
#include <thread>

namespace sys {

int Random::below(int n) {
    const int v = static_cast<int>(next() * n);
    // The truncated product is clamped into 0 .. n-1; for example, next() = 0.7 with n = 3 gives
    // 2.
    return v < 0 ? 0 : v >= n ? n - 1 : v;
}

int64_t SteadyClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ThreadSleeper::sleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SeededRandom::SeededRandom() : engine_(std::random_device{}()) {}
SeededRandom::SeededRandom(uint64_t seed) : engine_(seed) {}

double SeededRandom::next() {
    // 53 random bits: exactly uniform in [0, 1).
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

} // namespace sys
