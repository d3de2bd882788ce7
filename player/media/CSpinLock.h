#pragma once

#include <atomic>
#include <cstdint>

// The player's lock on one word: 0 free, 1 held. Not re-entrant and without owner, so
// any thread may unlock it; a waiter sleeps 1 ms between attempts (lock() may block, tryLock()
// never does). It meets the standard Lockable requirements, so std::lock_guard<CSpinLock> and
// std::unique_lock<CSpinLock> work. Whoever made it frees it, after every user has let go.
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
    bool try_lock() { return tryLock(); }

private:
    std::atomic<int32_t> word_{0};
};
