#pragma once
#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace sys {

namespace queued_detail {

#if defined(__SANITIZE_THREAD__)
// Qt hands a queued call to the receiver's thread under its own futex-based lock, which
// ThreadSanitizer cannot see (Qt is not instrumented); the call's own address stands for that
// hand-over. Each post is its own token: a receiver is ordered after the posts it runs only, so
// a race between two threads that both post to it is still seen.
//
// The call as Qt stores it. Qt moves it into its slot object inside invokeMethod, after any
// point where the poster could say "released": so every constructor releases when it has
// written the copy, and the slot object (base first, then this member) is complete by then;
// the last copy, the one Qt runs and frees, is the token. The receiving side acquires before it
// reads or destroys what was captured. Qt's slot object owns the copy and frees it on the
// receiver's thread (or wherever the receiver is destroyed).
template <typename F>
class Delivery {
public:
    explicit Delivery(F&& call) : call_(std::move(call)) { __tsan_release(this); }
    Delivery(Delivery&& other) noexcept(std::is_nothrow_move_constructible_v<F>)
        : call_(std::move(other.call_)), holds_(std::exchange(other.holds_, false))
    {
        __tsan_release(this);
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    Delivery& operator=(Delivery&&) = delete;
    // Qt drops an undelivered call when its receiver goes; the captures die then, unread. The
    // last of Qt's references may also be the poster's, after the call ran on the receiver.
    ~Delivery()
    {
        if (holds_)
            __tsan_acquire(this);
    }

    void operator()()
    {
        __tsan_acquire(this);
        call_();
        __tsan_release(this);
    }

private:
    F call_;
    bool holds_ = true;   // false once moved from
};
#endif

} // namespace queued_detail

// Runs call later on receiver's thread through Qt's event queue; never waits for it. Dropped
// with the receiver. For posts from any thread, also the receiver's own.
template <typename F>
bool postQueued(QObject* receiver, F call)
{
#if defined(__SANITIZE_THREAD__)
    return QMetaObject::invokeMethod(receiver, queued_detail::Delivery<F>(std::move(call)),
                                     Qt::QueuedConnection);
#else
    return QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
#endif
}

} // namespace sys
