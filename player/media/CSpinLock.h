#pragma once

#include <atomic>
#include <cstdint>

// The player's lock on one word: 0 free, 1 held. Not re-entrant and without owner, so
// any thread may unlock it; a waiter sleeps 1 ms between attempts.
class CSpinLock {
public:
    CSpinLock() = default;
    ~CSpinLock() = default;
    CSpinLock(const CSpinLock&) = delete;
    CSpinLock& operator=(const CSpinLock&) = delete;

    void lock();
    void unlock();
    // One attempt without waiting; true when the caller now holds the lock. For callers
    // that must never sleep, such as the audio callback.
    bool tryLock();

private:
    std::atomic<int32_t> word_{0};
};
