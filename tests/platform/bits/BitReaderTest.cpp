// The bit reader's one rule at the end of data, and its reads across byte borders.
#include "platform/bits/BitReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One call: how many bits to ask for, the value it must yield and its return.
struct Read {
    int count;
    uint32_t value;
    bool fits;   // what read() says
};

// sizeBits may be less than eight times the byte count and then bounds the reader; overrunAfter
// and leftAfter are checked after all reads.
struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t sizeBits;
    std::vector<Read> reads;
    bool overrunAfter;
    size_t leftAfter;
};

// Bits are read from the top of each byte: 0xA5 0x3C gives A, then 5 and 3 joined as 0x53, then C.
// Past the end, 0xFF read 4 then 8 yields 1111 followed by four zeros, 0xF0, and returns false.
const Case kCases[] = {
    {"nibbles across the first border", {0xA5, 0x3C}, 16,
     {{4, 0xA, true}, {8, 0x53, true}, {4, 0xC, true}}, false, 0},
    {"odd widths straddle bytes", {0b10110011, 0b01011100, 0b11110000}, 24,
     {{3, 0b101, true}, {7, 0b1001101, true}, {9, 0b011100111, true}, {5, 0b10000, true}}, false, 0},
    {"zero bits read nothing, also at the end", {0xFF}, 8,
     {{0, 0, true}, {8, 0xFF, true}, {0, 0, true}}, false, 0},
    {"single bits", {0b01000001}, 8,
     {{1, 0, true}, {1, 1, true}, {5, 0, true}, {1, 1, true}}, false, 0},
    {"32 bits at once, off the byte border", {0x80, 0x00, 0x00, 0x01, 0x7F}, 40,
     {{1, 1, true}, {32, 0x00000002, true}, {7, 0x7F, true}}, false, 0},
    {"all 32 bits set", {0xFF, 0xFF, 0xFF, 0xFF}, 32, {{32, 0xFFFFFFFFu, true}}, false, 0},
    {"past the end the missing bits are zeros", {0xFF}, 8,
     {{4, 0xF, true}, {8, 0xF0, false}}, true, 0},
    {"the flag sticks after a read past the end", {0xFF, 0xFF}, 16,
     {{12, 0xFFF, true}, {8, 0xF0, false}, {0, 0, true}}, true, 0},
    {"a span shorter than its bytes ends where it says", {0xFF, 0xFF}, 10,
     {{9, 0x1FF, true}, {2, 0b10, false}}, true, 0},
    {"exactly to the end is no overrun", {0x12, 0x34}, 16, {{16, 0x1234, true}}, false, 0},
    {"an empty span", {}, 0, {{0, 0, true}, {1, 0, false}}, true, 0},
    {"more than 32 bits at once is refused", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 40,
     {{33, 0, false}}, true, 40},
    {"a read that fits leaves the rest", {0xAB, 0xCD}, 16, {{5, 0b10101, true}}, false, 11},
};

TEST(BitReaderTable, ReadsAndEnd) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // An empty case passes nullptr explicitly with zero bits.
        bits::BitReader r(c.bytes.empty() ? nullptr : c.bytes.data(), c.sizeBits);
        for (size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE(i);
            // A value no case expects, so every read, failed ones included, must store its result.
            uint32_t v = 0xDEADBEEF;
            EXPECT_EQ(r.read(c.reads[i].count, v), c.reads[i].fits);
            EXPECT_EQ(v, c.reads[i].value);
        }
        EXPECT_EQ(r.overrun(), c.overrunAfter);
        EXPECT_EQ(r.left(), c.leftAfter);
    }
}

// get() returns the value alone; the same cases give the same values and end flag.
TEST(BitReaderTable, GetFollowsTheSameRuleAsRead) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        bits::BitReader r(c.bytes.empty() ? nullptr : c.bytes.data(), c.sizeBits);
        for (const Read& read : c.reads)
            EXPECT_EQ(r.get(read.count), read.value);
        EXPECT_EQ(r.overrun(), c.overrunAfter);
    }
}

TEST(BitReaderSkip, SkipsWithinAndRefusesPastTheEnd) {
    const uint8_t data[] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x81};
    auto r = bits::BitReader::ofBytes(data, sizeof data);
    // Eleven zero bytes skipped in one step; the next 8 bits are the last byte.
    EXPECT_TRUE(r.skip(88));   // more than 32 at once
    EXPECT_EQ(r.get(8), 0x81u);
    EXPECT_FALSE(r.overrun());
    EXPECT_TRUE(r.skip(0));
    // One bit past the end fails and sets the flag; later reads yield zeros.
    EXPECT_FALSE(r.skip(1));
    EXPECT_TRUE(r.overrun());
    EXPECT_EQ(r.left(), 0u);
    EXPECT_EQ(r.get(3), 0u);
}

TEST(BitReaderSkip, ASkipPastTheEndLeavesNothingToRead) {
    const uint8_t data[] = {0xFF, 0xFF};
    auto r = bits::BitReader::ofBytes(data, sizeof data);
    // A skip that runs past the end consumes what was left, so even one more bit fails and comes
    // back as 0.
    EXPECT_FALSE(r.skip(17));
    uint32_t v = 1;
    EXPECT_FALSE(r.read(1, v));
    EXPECT_EQ(v, 0u);
}

}  // namespace
