/*
 * Tests buffer elements and the input and output stream pins: allocation with zeroed padding and
 * resizing, first-in-first-out order with taking back the newest, the capacity limit, end marks,
 * and one producer thread with one consumer thread. Each element comes from element(), which
 * stamps a timestamp into its payload descriptor, so order is checked by reading stamps back with
 * stampOf. An element put into a pin is the pin's. One taken out is the test's, which frees it
 * with freeBufferElem or hands it back with giveBack.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/pipexa/CInStrmPin.h"
#include "platform/pipexa/COutStrmPin.h"

namespace {

// Returns an element the caller owns, holding `size` bytes, with `stamp` written into its
// descriptor through getDesc.
CBufferElem* element(int size, uint64_t stamp) {
    CBufferElem* e = nullptr;
    EXPECT_EQ(CIOStrmPin::allocateBufferElem(&e, size), 0);
    CVidStreamPayloadDesc* d = nullptr;
    CIOStrmPin::getDesc(e, &d);
    d->setTimestamp(stamp);
    return e;
}

uint64_t stampOf(CBufferElem* e) {
    CVidStreamPayloadDesc* d = nullptr;
    CIOStrmPin::getDesc(e, &d);
    return d->getTimestamp();
}

// An element reports the size it was allocated with, followed by kPadding zero bytes. setSize
// accepts any size from 0 up to that size and refuses the rest. Freeing or a failed allocation
// leaves the pointer null.
TEST(Pipexa, ElementReportsFilledSizeAndZeroPadding) {
    CBufferElem* e = element(100, 0);
    unsigned char* data = nullptr;
    int size = 0;
    CIOStrmPin::getData(e, &data, &size);
    EXPECT_EQ(size, 100);
    for (int i = 0; i < CBufferElem::kPadding; ++i)
        ASSERT_EQ(data[100 + i], 0);
    EXPECT_TRUE(e->setSize(40));
    CIOStrmPin::getData(e, &data, &size);
    EXPECT_EQ(size, 40);
    EXPECT_FALSE(e->setSize(101));
    EXPECT_FALSE(e->setSize(-1));
    EXPECT_EQ(CIOStrmPin::freeBufferElem(&e), 0);
    EXPECT_EQ(e, nullptr);
    EXPECT_NE(CIOStrmPin::allocateBufferElem(&e, -5), 0);
    EXPECT_EQ(e, nullptr);
}

// The pin is first in, first out for take, while takeBack removes the newest. With stamps 0..4,
// takeBack gives 4 and take then gives 0, 1, 2, 3. An empty pin gives back null.
TEST(Pipexa, InputPinKeepsOrderAndTakesBackTheNewest) {
    CInStrmPin* pin = CInStrmPin::createInstance(1024);
    for (uint64_t i = 0; i < 5; ++i)
        EXPECT_EQ(pin->put(element(8, i)), 0);
    EXPECT_EQ(pin->getCount(), 5);
    CBufferElem* back = nullptr;
    pin->takeBack(&back);
    EXPECT_EQ(stampOf(back), 4u);
    CIOStrmPin::freeBufferElem(&back);
    for (uint64_t i = 0; i < 4; ++i) {
        CBufferElem* e = pin->take();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(stampOf(e), i);
        CIOStrmPin::freeBufferElem(&e);
    }
    pin->takeBack(&back);
    EXPECT_EQ(back, nullptr);
    EXPECT_FALSE(pin->isEndOfInput());
    pin->setEndOfInput();
    EXPECT_TRUE(pin->isEndOfInput());
    pin->put(element(8, 9));
    pin->reset();   // drops waiting elements and the end mark
    EXPECT_EQ(pin->getCount(), 0);
    EXPECT_FALSE(pin->isEndOfInput());
    CInStrmPin::destroyInstance(&pin);
    EXPECT_EQ(pin, nullptr);
}

// The number given to createInstance caps the count. After 1024 puts, a further put returns
// nonzero, and the refused element does not come back to the test.
TEST(Pipexa, FullPinDropsAndFreesWhatIsPut) {
    COutStrmPin* pin = COutStrmPin::createInstance(1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(pin->put(element(16, static_cast<uint64_t>(i))), 0);
    // The 1025th element is refused and freed (the leak checker of the sanitizer run sees it).
    EXPECT_NE(pin->put(element(16, 5000)), 0);
    EXPECT_EQ(pin->getCount(), 1024);
    CBufferElem* first = nullptr;
    pin->take(&first);
    EXPECT_EQ(stampOf(first), 0u);
    // The taken element goes back into the pin, so destroyInstance has it to free.
    pin->giveBack(first);
    // Destroying a pin frees what it still holds.
    COutStrmPin::destroyInstance(&pin);
}

// isAtEnd stays 0 while an element waits after setEnd(true). It turns nonzero only once the pin is
// drained, and take on the empty pin then yields null.
TEST(Pipexa, OutputPinReportsItsEndOnlyWhenDrained) {
    COutStrmPin* pin = COutStrmPin::createInstance(1024);
    pin->put(element(4, 1));
    pin->setEnd(true);
    EXPECT_EQ(pin->isAtEnd(), 0);
    CBufferElem* e = nullptr;
    pin->take(&e);
    EXPECT_NE(pin->isAtEnd(), 0);
    CIOStrmPin::freeBufferElem(&e);
    pin->take(&e);
    EXPECT_EQ(e, nullptr);
    COutStrmPin::destroyInstance(&pin);
}

TEST(Pipexa, OneProducerAndOneConsumerThreadAtOnce) {
    CInStrmPin* pin = CInStrmPin::createInstance(1024);
    constexpr uint64_t kCount = 50000;
    // The producer yields while 1024 elements wait, so put is never refused. The consumer yields
    // when take finds nothing, and the stamps must still arrive 0..49999 in order.
    std::thread producer([pin] {
        for (uint64_t i = 0; i < kCount;) {
            if (pin->getCount() >= 1024) {
                std::this_thread::yield();
                continue;
            }
            ASSERT_EQ(pin->put(element(32, i)), 0);
            ++i;
        }
        // The end mark follows the last put, so it is checked only after join.
        pin->setEndOfInput();
    });
    uint64_t expected = 0;
    while (expected < kCount) {
        CBufferElem* e = pin->take();
        if (!e) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(stampOf(e), expected);
        ++expected;
        CIOStrmPin::freeBufferElem(&e);
    }
    producer.join();
    EXPECT_TRUE(pin->isEndOfInput());
    EXPECT_EQ(pin->getCount(), 0);
    CInStrmPin::destroyInstance(&pin);
}

}  // namespace
