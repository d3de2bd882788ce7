/*
 * Checks the plain colour converter and the tables it shares. The coefficient and clip tables must
 * match worked values, the factory must choose plain or vector by its flag, and hand-computed
 * blocks and saturated extremes must come out right in every layout. Random awkward shapes must
 * match the independent model. Every test converts with convert() into a sentinel-filled Target,
 * so byte comparisons also prove that nothing outside the converted blocks changed. Separate tests
 * pin three further rules: only whole 2x2 blocks are converted, packed layouts take no flip and a
 * stride in 16-bit units, and alpha is read with the Y stride.
 */
#include "player/media/CColorConverter.h"
#include "player/media/CColorConverterMmx.h"

#include "tests/player/media/colour/ColourModel.h"

#include <gtest/gtest.h>

#include <memory>

using namespace colour_test;

namespace {

std::unique_ptr<CColorConverter> plain() { return std::unique_ptr<CColorConverter>(CColorConverter::createInstance(false)); }

// Copies bytes from the start of row r at the target's pitch, so the padding between rows is left
// out.
std::vector<uint8_t> row(Target& t, int r, int bytes) {
    const uint8_t* b = t.at(0, r, 1);
    return std::vector<uint8_t>(b, b + bytes);
}

}  // namespace

TEST(ColourTables, CoefficientRows) {
    struct Case {
        int s, y, vr, ug, vg, ub;
    } cases[] = {{0, -18, -229, -27, -68, -270}, {128, 130, 0, 0, 0, 0}, {255, 278, 227, 27, 67, 268}};
    // Each value is the model formula truncated toward zero. For s = 0, y is trunc(-16 * 1.164) =
    // -18 and vr is trunc(1.793 * -128) = -229, not -230; s = 255 gives 278 and 227. The two green
    // terms are summed and then subtracted from Y.
    const CColorConverter::Coefficients* t = CColorConverter::coefficientTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(t[c.s].y, c.y);
        EXPECT_EQ(t[c.s].vr, c.vr);
        EXPECT_EQ(t[c.s].ug, c.ug);
        EXPECT_EQ(t[c.s].vg, c.vg);
        EXPECT_EQ(t[c.s].ub, c.ub);
    }
}

TEST(ColourTables, ClipCoversMinus256To511) {
    // The table is indexed with v + 256, so it spans sums from -256 to 511 and clamps each one to
    // 0..255.
    const uint8_t* clip = CColorConverter::clipTable();
    for (int v = -256; v <= 511; ++v)
        ASSERT_EQ(clip[v + 256], v < 0 ? 0 : v > 255 ? 255 : v) << v;
}

TEST(ColourFactory, PlainOrFastByFlag) {
    std::unique_ptr<CColorConverter> p(CColorConverter::createInstance(false));
    std::unique_ptr<CColorConverter> f(CColorConverter::createInstance(true));
    ASSERT_TRUE(p && f);
    // The flag alone picks the class: false must not give the vector converter.
    EXPECT_EQ(dynamic_cast<CColorConverterMmx*>(p.get()), nullptr);
    // Every x86-64 processor has SSE2.
    EXPECT_NE(dynamic_cast<CColorConverterMmx*>(f.get()), nullptr);
    const CpuFeatures cpu = getCpuFeatures();
    // The feature flags up to SSE2 must all be reported, matching the SSE2 level that the vector
    // tests always run.
    EXPECT_TRUE(cpu.cpuid && cpu.mmx && cpu.sse && cpu.sse2);
}

// Hand-computed block: Y 100 / 16 / 235 / 0 with U 50, V 200.
// VR(200) = 129, UG(50) = -16, VG(200) = 38, UB(50) = -164; 24-bit Y terms 97, 0, 254, -18.
TEST(ColourPlain, HandComputedBlockInEveryLayout) {
    struct Case {
        Layout layout;
        std::vector<uint8_t> row0, row1;
    } cases[] = {
        {Layout::Bgr24, {0, 75, 226, 0, 0, 129}, {90, 232, 255, 0, 0, 111}},
        {Layout::Rgb24, {226, 75, 0, 129, 0, 0}, {255, 232, 90, 111, 0, 0}},
        {Layout::Rgb32Rgb, {229, 78, 0, 255, 145, 0, 0, 255}, {255, 213, 71, 255, 129, 0, 0, 255}},
        {Layout::Rgb32Bgr, {0, 78, 229, 255, 0, 0, 145, 255}, {71, 213, 255, 255, 0, 0, 129, 255}},
        {Layout::Bgra32, {0, 78, 229, 1, 0, 0, 145, 2}, {71, 213, 255, 3, 0, 0, 129, 4}},
        {Layout::Rgba32, {229, 78, 0, 1, 145, 0, 0, 2}, {255, 213, 71, 3, 129, 0, 0, 4}},
        // 565 words: (229,78,0) 0xE260, (145,0,0) 0x9000, (255,213,71) 0xFEA8, (129,0,0) 0x8000.
        {Layout::Rgb565, {0x60, 0xE2, 0x00, 0x90}, {0xA8, 0xFE, 0x00, 0x80}},
        {Layout::Yuy2, {100, 50, 16, 200}, {235, 50, 0, 200}},
        {Layout::Uyvy, {50, 100, 200, 16}, {50, 235, 200, 0}},
    };
    // Trace of Bgr24 row 0: Y 100 scales to 97, so red is 97 + 129 = 226, green is 97 - (-16 + 38)
    // = 75, and blue is 97 - 164, clipped to 0. The 32-bit layouts use Y unscaled, giving red 229
    // and green 78. Alpha layouts copy alpha values 1 to 4, and the others write 255.
    auto cc = plain();
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.layout));
        Picture p(2, 2);
        p.Y(0, 0) = 100; p.Y(1, 0) = 16; p.Y(0, 1) = 235; p.Y(1, 1) = 0;
        p.A(0, 0) = 1; p.A(1, 0) = 2; p.A(0, 1) = 3; p.A(1, 1) = 4;
        p.U(0, 0) = 50;
        p.V(0, 0) = 200;
        Target t(p, c.layout);
        EXPECT_EQ(convert(*cc, c.layout, p, t, false), 0);
        // Yuy2 rows read Y, U, Y, V and Uyvy rows read U, Y, V, Y, with the block's single U and V
        // repeated on both rows.
        EXPECT_EQ(row(t, 0, t.rowBytes), c.row0);
        EXPECT_EQ(row(t, 1, t.rowBytes), c.row1);
        // The independent model agrees with the hand values.
        Target m(p, c.layout);
        // quarter24 is false because the plain converter never uses quarter units.
        model(c.layout, p, m, false, false);
        EXPECT_EQ(m.bytes, t.bytes);
    }
}

// Grey (U = V = 128) and the extremes of the channel sums, first pixel of a 2x2 block.
TEST(ColourPlain, GreysAndExtremes) {
    struct Case {
        Layout layout;
        int y, u, v;
        int channel;    // byte of the first pixel to check
        int expected;
    } cases[] = {
        {Layout::Bgr24, 16, 128, 128, 0, 0},     {Layout::Bgr24, 16, 128, 128, 1, 0},
        {Layout::Rgb24, 16, 128, 128, 2, 0},     {Layout::Bgr24, 235, 128, 128, 0, 254},
        {Layout::Rgb24, 235, 128, 128, 1, 254},  {Layout::Rgb32Rgb, 16, 128, 128, 0, 16},
        {Layout::Rgb32Bgr, 16, 128, 128, 2, 16}, {Layout::Bgra32, 235, 128, 128, 1, 235},
        {Layout::Rgba32, 235, 128, 128, 2, 235}, {Layout::Rgb32Rgb, 235, 128, 128, 1, 235},
        // Y = 0 with V = 0: red below 0 in every layout.
        {Layout::Bgr24, 0, 128, 0, 2, 0},        {Layout::Rgb24, 0, 128, 0, 0, 0},
        {Layout::Rgb32Rgb, 0, 128, 0, 0, 0},     {Layout::Bgra32, 0, 128, 0, 2, 0},
        // Y = 255 with U = 255: blue saturates (the 24-bit sum 546 is past the clip table).
        {Layout::Bgr24, 255, 255, 128, 0, 255},  {Layout::Rgb24, 255, 255, 128, 2, 255},
        {Layout::Rgb32Bgr, 255, 255, 128, 0, 255}, {Layout::Rgba32, 255, 255, 128, 2, 255},
    };
    auto cc = plain();
    // With U = V = 128 every chroma term is 0, so 24-bit output is the scaled Y: 16 gives 0 and
    // 235 gives trunc(219 * 1.164) = 254. The 32-bit layouts pass Y through as 16 or 235. Only one
    // byte of the first pixel is checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.layout) + " y=" + std::to_string(c.y));
        Picture p(2, 2);
        std::fill(p.y.begin(), p.y.end(), c.y);
        // Only the top-left chroma sample is set, which is the one the 2x2 block uses.
        p.U(0, 0) = c.u;
        p.V(0, 0) = c.v;
        Target t(p, c.layout);
        convert(*cc, c.layout, p, t, false);
        EXPECT_EQ(t.bytes[c.channel], c.expected);
    }
    // 565 of grey 235: every channel 235.
    Picture p(2, 2);
    std::fill(p.y.begin(), p.y.end(), 235);
    p.U(0, 0) = p.V(0, 0) = 128;
    Target t(p, Layout::Rgb565);
    convert(*cc, Layout::Rgb565, p, t, false);
    // The 565 word is stored low byte first; grey 235 gives 29 for red and blue and 58 for green.
    const unsigned w = t.bytes[0] | (t.bytes[1] << 8);
    EXPECT_EQ(w, ((235u >> 3) << 11) | ((235u >> 2) << 5) | (235u >> 3));
}

// Odd sizes, flips, wide strides: every layout against the model, sentinels around the
// written area unchanged and no byte read or written outside the planes.
TEST(ColourPlain, EveryLayoutMatchesModelOnAwkwardShapes) {
    struct Shape {
        int w, h, yPad, uvPad, dstPad;
    } shapes[] = {{2, 2, 0, 0, 0}, {7, 5, 0, 0, 0}, {1, 1, 0, 0, 0}, {3, 1, 0, 0, 0},
                  {1, 4, 0, 0, 0}, {6, 4, 5, 3, 10}, {9, 7, 3, 1, 6}, {0, 4, 0, 0, 0}};
    // The shapes include width 0, single pixels, odd widths and heights, and padded Y, chroma and
    // destination strides.
    auto cc = plain();
    uint32_t seed = 1;
    for (const Shape& s : shapes)
        for (Layout l : kAllLayouts)
            for (bool flip : {false, true}) {
                if (isPacked(l) && flip)
                    continue;
                SCOPED_TRACE(name(l) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
                             (flip ? " flipped" : ""));
                Picture p(s.w, s.h, s.yPad, s.uvPad);
                p.randomise(seed++);
                // The destination pad is rounded up to even. Packed layouts get pitch / 2 as a
                // stride in 16-bit units, and their rowBytes is already even, so an even pad keeps
                // that stride exact.
                Target t(p, l, s.dstPad + (s.dstPad & 1));
                Target m = t;
                ASSERT_EQ(convert(*cc, l, p, t, flip), 0);
                model(l, p, m, flip, false);
                ASSERT_EQ(t.bytes, m.bytes);
            }
}

TEST(ColourPlain, OddWidthAndHeightLeaveLastColumnAndRow) {
    auto cc = plain();
    Picture p(7, 5);
    p.randomise(7);
    Target t(p, Layout::Rgb32Rgb);
    convert(*cc, Layout::Rgb32Rgb, p, t, false);
    // Only whole 2x2 blocks are converted: 7x5 has 3 column pairs and 2 row pairs, so column 6 and
    // row 4 keep the sentinel.
    for (int r = 0; r < 5; ++r)
        for (int x = 0; x < 7; ++x) {
            // The fourth byte is 255 wherever a pixel was written.
            const bool untouched = x == 6 || r == 4;
            EXPECT_EQ(t.at(x, r, 4)[3], untouched ? kSentinel : 255) << x << "," << r;
        }
}

TEST(ColourPlain, FlipPutsFirstRowLast) {
    auto cc = plain();
    Picture p(2, 4);
    // With U = V = 128 every chroma term is zero, and 32-bit layouts leave Y unscaled, so each
    // output byte equals its row's Y and the row order can be read straight off.
    std::fill(p.u.begin(), p.u.end(), 128);
    std::fill(p.v.begin(), p.v.end(), 128);
    for (int r = 0; r < 4; ++r)
        p.Y(0, r) = p.Y(1, r) = static_cast<uint8_t>(40 + 10 * r);
    Target t(p, Layout::Rgb32Bgr);
    convert(*cc, Layout::Rgb32Bgr, p, t, true);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(*t.at(1, 3 - r, 4), 40 + 10 * r);
}

// The alpha plane is addressed with the Y stride, not with the width.
TEST(ColourPlain, AlphaFollowsYStride) {
    auto cc = plain();
    for (Layout l : {Layout::Bgra32, Layout::Rgba32})
        for (bool flip : {false, true}) {
            // Y padding of 12 gives a Y stride of 16 against a width of 4. Alpha read with the
            // width would take row 1 from offset 4 instead of 16 and fail the check.
            Picture p(4, 4, 12);
            p.randomise(3);
            for (int r = 0; r < 4; ++r)
                for (int x = 0; x < 4; ++x)
                    p.A(x, r) = static_cast<uint8_t>(16 * r + x);
            Target t(p, l, 4);
            convert(*cc, l, p, t, flip);
            for (int r = 0; r < 4; ++r)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(t.at(x, flip ? 3 - r : r, 4)[3], 16 * r + x);
        }
}

TEST(ColourPlain, Rgb32ByteOrderFlag) {
    auto cc = plain();
    Picture p(2, 2);
    std::fill(p.y.begin(), p.y.end(), 128);
    p.U(0, 0) = 60;
    p.V(0, 0) = 160;
    // VR(160) = 57, UG(60) = -14, VG(160) = 17, UB(60) = -143.
    Target rgb(p, Layout::Rgb32Rgb), bgr(p, Layout::Rgb32Bgr);
    convert(*cc, Layout::Rgb32Rgb, p, rgb, false);
    convert(*cc, Layout::Rgb32Bgr, p, bgr, false);
    // With Y 128 unscaled, red is 128 + 57 = 185, green is 128 - (-14 + 17) = 125, and blue is 128
    // - 143, clipped to 0. The flag only swaps red and blue, and alpha stays 255.
    EXPECT_EQ(row(rgb, 0, 4), (std::vector<uint8_t>{185, 125, 0, 255}));
    EXPECT_EQ(row(bgr, 0, 4), (std::vector<uint8_t>{0, 125, 185, 255}));
}

TEST(ColourPacked, TwoByTwoAndHeights) {
    struct Case {
        Layout layout;
        int height;
        std::vector<uint8_t> row0, row1;
    } cases[] = {
        {Layout::Yuy2, 2, {10, 100, 20, 200}, {30, 100, 40, 200}},
        {Layout::Uyvy, 2, {100, 10, 200, 20}, {100, 30, 200, 40}},
        {Layout::Yuy2, 1, {kSentinel, kSentinel, kSentinel, kSentinel}, {}},
        {Layout::Uyvy, 1, {kSentinel, kSentinel, kSentinel, kSentinel}, {}},
    };
    // Height 1 has no whole row pair, so nothing is written and the single row keeps its
    // sentinels, yet the call must still return 0.
    auto cc = plain();
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.layout) + " height " + std::to_string(c.height));
        Picture p(2, c.height);
        p.Y(0, 0) = 10; p.Y(1, 0) = 20;
        if (c.height > 1) {
            p.Y(0, 1) = 30; p.Y(1, 1) = 40;
        }
        p.U(0, 0) = 100;
        p.V(0, 0) = 200;
        Target t(p, c.layout);
        EXPECT_EQ(convert(*cc, c.layout, p, t, false), 0);
        EXPECT_EQ(row(t, 0, 4), c.row0);
        if (c.height > 1) {
            EXPECT_EQ(row(t, 1, 4), c.row1);
        }
    }
}

// The packed destination stride counts 16-bit units: rows land 2 x stride bytes apart.
TEST(ColourPacked, StrideCountsSixteenBitUnits) {
    auto cc = plain();
    Picture p(4, 4);
    p.randomise(11);
    for (Layout l : {Layout::Yuy2, Layout::Uyvy}) {
        Target t(p, l, 8);    // pitch 16 bytes, stride 8 units
        convert(*cc, l, p, t, false);
        Target m(p, l, 8);
        model(l, p, m, false, false);
        EXPECT_EQ(t.bytes, m.bytes) << name(l);
        // Row 1 starts 16 bytes in; its first byte is Y for Yuy2 and the block's U for Uyvy.
        EXPECT_EQ(*t.at(0, 1, 2), l == Layout::Yuy2 ? p.Y(0, 1) : p.U(0, 0));
    }
}
