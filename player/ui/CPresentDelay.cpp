/*
 * Times each picture from its hand-over to the GUI thread's showing of it, and publishes the
 * median of up to 15 recent delays.
 */
#include "player/ui/CPresentDelay.h"

#include <algorithm>
#include <chrono>

int64_t CPresentDelay::steadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CPresentDelay::presented(int64_t atUs)
{
    // Only the first hand-over since the last shown() stores its time, because later ones find the
    // value nonzero.
    int64_t none = 0;
    // 0 stands for "none": a reading of 0 or less counts as 1 us.
    presentedAtUs_.compare_exchange_strong(none, std::max<int64_t>(1, atUs), std::memory_order_relaxed);
}

void CPresentDelay::shown(int64_t atUs)
{
    const int64_t at = presentedAtUs_.exchange(0, std::memory_order_relaxed);
    if (at == 0)
        return;
    const int64_t delay = atUs - at;
    if (delay < 0 || delay > kMaxDelayUs)
        return;
    recent_[static_cast<size_t>(next_)] = static_cast<int32_t>(delay);
    next_ = (next_ + 1) % kHistory;
    count_ = std::min(count_ + 1, kHistory);
    std::array<int32_t, kHistory> sorted = recent_;
    // With count_ 4, mid is index 2 of the first four entries, the upper of the two middle delays.
    auto mid = sorted.begin() + count_ / 2;
    std::nth_element(sorted.begin(), mid, sorted.begin() + count_);
    estimateUs_.store(*mid, std::memory_order_relaxed);
}
