#pragma once
#include <cstdint>
#include <random>

namespace sys {

// Monotonic milliseconds (never the C library's clock(), which counts CPU time here).
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMs() const = 0;
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepMs(int ms) = 0;
};

// Uniform numbers in [0, 1): one generator, seeded once, for the whole program.
class Random {
public:
    virtual ~Random() = default;
    virtual double next() = 0;
    // The whole part of next() * n: 0 .. n-1.
    int below(int n);
};

class SteadyClock : public Clock {
public:
    int64_t nowMs() const override;
};

class ThreadSleeper : public Sleeper {
public:
    void sleepMs(int ms) override;
};

class SeededRandom : public Random {
public:
    SeededRandom();                       // seeded from the system's entropy source
    explicit SeededRandom(uint64_t seed);
    double next() override;

private:
    std::mt19937_64 engine_;
};

} // namespace sys
