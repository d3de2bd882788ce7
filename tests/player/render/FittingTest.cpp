/*
 * These tests check how the base renderer fits the display aspect of the picture into a requested
 * destination, and which bytes its clear writes, using MemoryRenderer. The fitting table lets
 * either the height or the width fill the destination, centres the other dimension, keeps the
 * destination's offset and gives an empty size for degenerate input. The clearing table lists the
 * bytes of black for each format over the whole locked size. PrintTo gives each gtest row a
 * readable name.
 */
#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <ostream>

// Found by argument lookup (CRect lives in the global namespace).
static std::ostream& operator<<(std::ostream& os, const CRect& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

// Rectangles are compared field by field, and the operator above prints them when a check fails.
bool same(const CRect& a, const CRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The requested rectangle must come back as dest unchanged, while expected is the fitted output.
struct FitCase {
    const char* name;
    CRect source;   // display size
    CRect dest;
    CRect expected;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// Take height_fills: 320x240 into 640x360 gives a width of 360*320/240 = 480 and a bar of
// (640-480)/2 = 80. In odd_bar_truncated the 10.5-pixel bar becomes 10. In dest_1x1 the height
// 1*240/320 truncates to 0. In huge_dest the bar (2147483647-2)/2 becomes 1073741822 without
// overflow.
const FitCase kFitCases[] = {
    // The height fills: 640/360 is not below 320/240.
    {"height_fills", {0, 0, 320, 240}, {0, 0, 640, 360}, {80, 0, 480, 360}},
    // The width fills: 640/600 is below 4/3.
    {"width_fills", {0, 0, 320, 240}, {0, 0, 640, 600}, {0, 60, 640, 480}},
    {"offset_kept", {0, 0, 320, 240}, {10, 20, 640, 360}, {90, 20, 480, 360}},
    {"same_aspect", {0, 0, 352, 288}, {0, 0, 352, 288}, {0, 0, 352, 288}},
    {"odd_bar_truncated", {0, 0, 4, 3}, {0, 0, 101, 60}, {10, 0, 80, 60}},
    {"zero_width", {0, 0, 320, 240}, {5, 6, 0, 360}, {5, 6, 0, 0}},
    {"zero_height", {0, 0, 320, 240}, {5, 6, 640, 0}, {5, 6, 0, 0}},
    {"negative_size", {0, 0, 320, 240}, {5, 6, -640, -360}, {5, 6, 0, 0}},
    {"negative_height", {0, 0, 320, 240}, {0, 0, 640, -85}, {0, 0, 0, 0}},
    {"zero_source", {0, 0, 0, 0}, {0, 0, 640, 360}, {0, 0, 0, 0}},
    {"negative_source", {0, 0, -320, 240}, {0, 0, 640, 360}, {0, 0, 0, 0}},
    {"dest_1x1", {0, 0, 320, 240}, {3, 4, 1, 1}, {3, 4, 1, 0}},
    {"source_1x1", {0, 0, 1, 1}, {0, 0, 640, 360}, {140, 0, 360, 360}},
    {"both_1x1", {0, 0, 1, 1}, {7, 7, 1, 1}, {7, 7, 1, 1}},
    {"huge_dest", {0, 0, 1, 1}, {0, 0, 2147483647, 2}, {1073741822, 0, 2, 2}},
};

class Fitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fitting, OutputRectangle)
{
    const FitCase& c = GetParam();
    MemoryRenderer r(16, 4);
    // The picture is 320x240 in format 5. The row then replaces the source rectangle, whose aspect
    // decides the fit.
    ASSERT_TRUE(r.init(nullptr, CRect{0, 0, 320, 240}, 5));
    ASSERT_TRUE(r.setSourceRect(c.source));
    EXPECT_TRUE(r.setDestRect(c.dest));
    EXPECT_TRUE(same(r.getOutputRect(), c.expected))
        << "got " << r.getOutputRect() << ", want " << c.expected;
    // The requested rectangle is kept as it was given even when the output is empty or clipped to
    // zero.
    EXPECT_TRUE(same(r.getRequestedRect(), c.dest));
}

INSTANTIATE_TEST_SUITE_P(Table, Fitting, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// init takes the picture rectangle, offset included, as the source, and the output stays empty
// until a destination is set. Here 640/600 is below 4/3, so the width fills: 640*240/320 = 480
// high and (600-480)/2 = 60 down.
TEST(Fitting, InitStartsWithPictureAsSourceAndNoOutput)
{
    MemoryRenderer r(16, 4);
    ASSERT_TRUE(r.init(nullptr, CRect{1, 2, 320, 240}, 5));
    EXPECT_TRUE(same(r.getSourceRect(), CRect{1, 2, 320, 240}));
    EXPECT_TRUE(same(r.getOutputRect(), CRect{0, 0, 0, 0}));
    EXPECT_EQ(r.getFormat(), 5);
    // Without setSourceRect the picture's own size gives the aspect.
    r.setDestRect(CRect{0, 0, 640, 600});
    EXPECT_TRUE(same(r.getOutputRect(), CRect{0, 60, 640, 480}));
}

// clear: the bytes of black per format, over the whole locked size.
struct ClearCase {
    const char* name;
    int format;
    int size;
    std::vector<unsigned char> expected;
};

void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

const ClearCase kClearCases[] = {
    {"yuy2", 5, 8, {0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80}},
    {"yuy2_odd_size", 5, 5, {0x00, 0x80, 0x00, 0x80, 0x00}},
    // 4 x 2 pictures: 8 luma bytes, then 2 + 2 chroma bytes.
    {"iyuv", 1, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80}},
    {"yv12", 3, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80}},
    {"rgb24", 10, 6, {0, 0, 0, 0, 0, 0}},
    {"rgb32", 11, 8, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"other", 7, 4, {0, 0, 0, 0}},
};

class Clearing : public ::testing::TestWithParam<ClearCase> {};

TEST_P(Clearing, BytesOfBlack)
{
    const ClearCase& c = GetParam();
    MemoryRenderer r(c.size, c.size);
    ASSERT_TRUE(r.init(nullptr, CRect{0, 0, 4, 2}, c.format));
    EXPECT_TRUE(r.clear());
    // The bytes must match exactly, so clear writes nothing beyond the locked size. The lock and
    // unlock counts show that it locks once and unlocks once.
    EXPECT_EQ(r.bytes, c.expected);
    EXPECT_EQ(r.locks, 1);
    EXPECT_EQ(r.unlocks, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Clearing, ::testing::ValuesIn(kClearCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Clearing, FailedLockWritesNothingAndIsNotUnlocked)
{
    MemoryRenderer r(4, 4);
    ASSERT_TRUE(r.init(nullptr, CRect{0, 0, 2, 1}, 5));
    r.lockFails = true;
    EXPECT_FALSE(r.clear());
    // The bytes keep the 0xAA they had before the call, and clear returns false without calling
    // unlock.
    EXPECT_EQ(r.bytes, (std::vector<unsigned char>{0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(r.unlocks, 0);
}

} // namespace
