#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// How long a presented picture takes to reach the window system: from the hand-over by the
// thread that presents to the end of the GUI thread's paint and flush. The presenting side
// shows each picture that much early, so that it reaches the screen at its own time.
// Threads: presented() and estimateMs() on any thread (atomics); shown() on the GUI thread only,
// which alone touches the history. Owned by whatever holds the picture hand-over (the canvas
// surface, the OpenGL link); freed with it.
class CPresentDelay {
public:
    // A picture was handed over. Pictures handed over while one draw is pending are drawn by it:
    // the delay counts from the first of them.
    void presented(int64_t atUs = steadyUs());
    // The pictures handed over so far are on their way to the screen.
    void shown(int64_t atUs = steadyUs());
    // The median of the latest delays; 0 until one was measured.
    int estimateMs() const { return estimateUs_.load(std::memory_order_relaxed) / 1000; }

    // A delay this long is a stall (a window that was not shown, a machine that was starved),
    // not the way to the screen: it is not counted.
    static constexpr int64_t kMaxDelayUs = 100000;
    static constexpr int kHistory = 15;

    static int64_t steadyUs();

private:
    std::atomic<int64_t> presentedAtUs_{0};   // of the oldest picture not yet drawn; 0: none
    std::atomic<int> estimateUs_{0};
    // GUI thread only.
    std::array<int32_t, kHistory> recent_{};
    int count_ = 0;
    int next_ = 0;
};
