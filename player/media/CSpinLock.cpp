/*
 * Implements the one-word lock with atomic exchanges: acquire ordering when taking it, release
 * ordering when freeing it.
 */
#include "player/media/CSpinLock.h"

#include <chrono>
#include <thread>

void CSpinLock::lock()
{
    while (word_.exchange(1, std::memory_order_acquire) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CSpinLock::unlock() { word_.exchange(0, std::memory_order_release); }

bool CSpinLock::tryLock() { return word_.exchange(1, std::memory_order_acquire) == 0; }
