#include "player/media/CSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

class SpinLockThreads : public ::testing::TestWithParam<int> {};

TEST_P(SpinLockThreads, CountsExactlyUnderContention)
{
    const int threads = GetParam();
    const int rounds = 3000;
    CSpinLock lock;
    long counter = 0;           // plain on purpose: only the lock protects it
    std::atomic<int> inside{0}; // never more than one holder
    std::atomic<int> overlaps{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                lock.lock();
                if (inside.fetch_add(1) != 0)
                    overlaps.fetch_add(1);
                const long seen = counter;
                std::this_thread::yield();   // widen the window a lost update would need
                counter = seen + 1;
                inside.fetch_sub(1);
                lock.unlock();
            }
        });
    }
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(counter, static_cast<long>(threads) * rounds);
    EXPECT_EQ(overlaps.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(TwoToFour, SpinLockThreads, ::testing::Values(2, 3, 4));

TEST(SpinLock, ReleasedByAnotherThreadLetsAThirdIn)
{
    CSpinLock lock;
    std::thread first([&] { lock.lock(); });   // takes it and ends without unlocking
    first.join();
    EXPECT_FALSE(lock.tryLock());

    std::promise<void> entered;
    auto enteredFuture = entered.get_future();
    std::thread third([&] {
        lock.lock();
        entered.set_value();
        lock.unlock();
    });
    std::thread second([&] { lock.unlock(); });
    second.join();
    enteredFuture.wait();   // returns only when the third thread got the lock
    third.join();
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(SpinLock, IsNotReentrant)
{
    CSpinLock lock;
    lock.lock();
    EXPECT_FALSE(lock.tryLock());   // the holder itself cannot take it again
    lock.unlock();
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

} // namespace
