/*
 * Checks the vector colour converter at each level the processor offers. Its quarter-unit lookup
 * tables must hold the values that quarterRgb's formula gives, and a requested AVX2 level must
 * follow what the processor reports. Conversions of hand-built, random, every-chroma and
 * every-luma pictures must equal the model byte for byte. levels() supplies the levels to loop
 * over, and expectMatchesModel converts into a sentinel-filled target and compares the whole
 * buffer, so pad bytes must stay untouched as well. The 24-bit layouts switch to quarter-unit
 * arithmetic only when the width is a multiple of 4.
 */
#include "player/media/CColorConverterMmx.h"

#include "tests/player/media/colour/ColourModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace colour_test;

namespace {

// Every vector level this processor can run: SSE2 always, AVX2 where present.
std::vector<CColorConverterMmx::Level> levels() {
    // SSE2 goes in unconditionally, and AVX2 only when getCpuFeatures reports it, so the level
    // loops test AVX2 only on processors that have it.
    std::vector<CColorConverterMmx::Level> l{CColorConverterMmx::Level::Sse2};
    if (getCpuFeatures().avx2)
        l.push_back(CColorConverterMmx::Level::Avx2);
    return l;
}

std::string levelName(CColorConverterMmx::Level l) {
    return l == CColorConverterMmx::Level::Avx2 ? "AVX2" : "SSE2";
}

// The fast converter takes the quarter-unit path for 24-bit widths that are multiples of 4.
void expectMatchesModel(CColorConverter& cc, Layout l, Picture& p, bool flip, int dstPad) {
    Target t(p, l, dstPad);
    // m is copied from t before conversion, so both start with the same sentinels and pads;
    // comparing whole byte vectors then also catches any write outside the converted pixels.
    Target m = t;
    ASSERT_EQ(convert(cc, l, p, t, flip), 0);
    // The last argument selects quarter-unit arithmetic, which model applies only to the 24-bit
    // layouts; the other layouts ignore it.
    model(l, p, m, flip, p.width % 4 == 0);
    ASSERT_EQ(t.bytes, m.bytes);
}

}  // namespace

TEST(ColourFastTables, QuarterRows) {
    const CColorConverterMmx::QuarterTables& q = CColorConverterMmx::quarterTables();
    // Y below 20 gives the bare base of 64: (19 - 16) * 1.164 / 4 = 0.87 truncates to 0, and lower
    // Y clamps to 0.
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(q.y[y][0], 64) << y;
    // Worked from quarterRgb: Y 20 gives 64 + trunc(1.164) = 65, Y 128 gives 64 + trunc(32.59) =
    // 96, and Y 255 gives 64 + 69, clamped to 64, so 128. The fourth byte of each row is zero.
    struct YRow {
        int y, value;
    } yRows[] = {{20, 65}, {128, 96}, {255, 128}};
    for (const YRow& r : yRows) {
        EXPECT_EQ(q.y[r.y][0], r.value);
        EXPECT_EQ(q.y[r.y][1], r.value);
        EXPECT_EQ(q.y[r.y][2], r.value);
        EXPECT_EQ(q.y[r.y][3], 0);
    }
    // Contributions for s = 0 and 255: blue, green from U, green from V, red.
    struct CRow {
        // For s = 0, blue is trunc(2.115 * -128 / 4) = -67, clamped to -64; green from U is
        // trunc(6.82) = 6, green from V is trunc(17.09) = 17, and red is trunc(-57.38) = -57. s =
        // 255 gives 64, -6, -16 and 56, and s = 128 contributes nothing.
        int s, blue, greenU, greenV, red;
    } cRows[] = {{0, -64, 6, 17, -57}, {255, 64, -6, -16, 56}, {128, 0, 0, 0, 0}};
    for (const CRow& r : cRows)
        for (int half = 0; half < 2; ++half) {
            SCOPED_TRACE(r.s);
            // Each entry holds two 3-byte halves at offsets 0 and 3, and bytes 6 and 7 stay zero.
            // Index [1] puts blue and red at the opposite end of the three bytes from index [0].
            const int o = 3 * half;
            EXPECT_EQ(q.u[0][r.s][o + 0], r.blue);
            EXPECT_EQ(q.u[0][r.s][o + 1], r.greenU);
            EXPECT_EQ(q.u[0][r.s][o + 2], 0);
            EXPECT_EQ(q.u[1][r.s][o + 0], 0);
            EXPECT_EQ(q.u[1][r.s][o + 2], r.blue);
            EXPECT_EQ(q.v[0][r.s][o + 0], 0);
            EXPECT_EQ(q.v[0][r.s][o + 1], r.greenV);
            EXPECT_EQ(q.v[0][r.s][o + 2], r.red);
            EXPECT_EQ(q.v[1][r.s][o + 0], r.red);
            EXPECT_EQ(q.v[1][r.s][o + 2], 0);
            EXPECT_EQ(q.u[0][r.s][6] | q.u[0][r.s][7] | q.v[1][r.s][6] | q.v[1][r.s][7], 0);
        }
}

TEST(ColourFast, LevelFollowsProcessor) {
    EXPECT_EQ(CColorConverterMmx(CColorConverterMmx::Level::Sse2).level(),
              CColorConverterMmx::Level::Sse2);
    // Requesting AVX2 must report AVX2 exactly when the processor has it, so without AVX2 the
    // constructor reports some other level.
    EXPECT_EQ(CColorConverterMmx(CColorConverterMmx::Level::Avx2).level() ==
                  CColorConverterMmx::Level::Avx2,
              getCpuFeatures().avx2);
}

// Y 128 (quarter 96) with U 0, V 255 and with U 255, V 0, by hand.
TEST(ColourFast, QuarterUnitsByHand) {
    for (auto level : levels()) {
        SCOPED_TRACE(levelName(level));
        CColorConverterMmx cc(level);
        Picture p(4, 2);
        std::fill(p.y.begin(), p.y.end(), 128);
        p.U(0, 0) = 0; p.V(0, 0) = 255;
        p.U(1, 0) = 255; p.V(1, 0) = 0;
        Target t(p, Layout::Bgr24);
        // Trace of the first pair, U 0 and V 255: blue is 96 - 64 = 32, below 64, so 0; green is
        // 96 + 6 - 16 = 86, which gives 4 * 22 = 88; red is 96 + 56 = 152, which gives 352, capped
        // at 255. The second pair gives blue 160 to 255, green 107 to 172 and red 39 to 0.
        convert(cc, Layout::Bgr24, p, t, false);
        EXPECT_EQ(std::vector<uint8_t>(t.bytes.begin(), t.bytes.begin() + 12),
                  (std::vector<uint8_t>{0, 88, 255, 0, 88, 255, 255, 172, 0, 255, 172, 0}));
        Target r(p, Layout::Rgb24);
        convert(cc, Layout::Rgb24, p, r, false);
        // Rgb24 holds the same values with red first; only the first pair is compared.
        EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin(), r.bytes.begin() + 6),
                  (std::vector<uint8_t>{255, 88, 0, 255, 88, 0}));
    }
}

// Width 176 and 180 take the quarter-unit 24-bit path, 174 the plain one.
TEST(ColourFast, WidthPicksTheTwentyFourBitPath) {
    std::unique_ptr<CColorConverter> plain(CColorConverter::createInstance(false));
    for (auto level : levels())
        for (int w : {176, 180, 174}) {
            SCOPED_TRACE(levelName(level) + " width " + std::to_string(w));
            CColorConverterMmx fast(level);
            Picture p(w, 4);
            p.randomise(w);
            Target f(p, Layout::Bgr24), s(p, Layout::Bgr24);
            convert(fast, Layout::Bgr24, p, f, false);
            convert(*plain, Layout::Bgr24, p, s, false);
            // Quarter-unit output is 4 times a value, or the 255 cap. Bytes that are all multiples
            // of 4 or 255 therefore show that path ran, and width 174 must instead equal the plain
            // converter exactly. With no pad and even sizes every byte is written, so no sentinel
            // enters the check.
            bool multiplesOf4 = true;
            for (uint8_t b : f.bytes)
                multiplesOf4 = multiplesOf4 && (b % 4 == 0 || b == 255);
            EXPECT_EQ(multiplesOf4, w % 4 == 0);
            EXPECT_EQ(f.bytes == s.bytes, w % 4 != 0);
        }
}

// Random pictures of many widths, heights, strides and flips: every layout equals the model
// byte for byte, including the columns that the vector steps leave to the scalar code.
TEST(ColourFast, RandomPicturesMatchModel) {
    std::vector<int> widths;
    // Every width from 0 to 72, including 0 and the odd widths, plus larger widths that are and
    // are not multiples of 4.
    for (int w = 0; w <= 72; ++w)
        widths.push_back(w);
    for (int w : {94, 96, 100, 174, 176, 180, 352, 640})
        widths.push_back(w);
    uint32_t seed = 100;
    for (auto level : levels()) {
        CColorConverterMmx cc(level);
        for (int w : widths)
            for (int h : {1, 2, 3, 6})
                for (Layout l : kAllLayouts)
                    for (bool flip : {false, true}) {
                        // The packed conversions take no flip argument in convert, so flipped runs
                        // for them would only repeat the unflipped ones.
                        if (isPacked(l) && flip)
                            continue;
                        SCOPED_TRACE(levelName(level) + " " + name(l) + " " + std::to_string(w) +
                                     "x" + std::to_string(h) + (flip ? " flipped" : ""));
                        // The pad cycles through 0, 6 and 12 with the seed. The Y padding of pad +
                        // 1 is never zero, so Y rows never sit back to back; chroma gets pad / 2.
                        const int pad = static_cast<int>(seed % 3) * 6;
                        Picture p(w, h, pad + 1, pad / 2);
                        p.randomise(seed++);
                        expectMatchesModel(cc, l, p, flip, pad);
                    }
    }
}

// Every U and V pair once: column pair c has U = c, row pair k has V = k.
TEST(ColourFast, EveryChromaPairMatchesModel) {
    // A 512 by 512 picture has 256 by 256 chroma samples, so U = c and V = k place each of the
    // 65,536 U and V pairs exactly once, while Y stays random from seed 42.
    Picture p(512, 512);
    p.randomise(42);
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 256; ++c) {
            p.U(c, k) = static_cast<uint8_t>(c);
            p.V(c, k) = static_cast<uint8_t>(k);
        }
    for (auto level : levels()) {
        CColorConverterMmx cc(level);
        for (Layout l : {Layout::Bgr24, Layout::Rgb24, Layout::Rgb32Rgb, Layout::Rgb32Bgr}) {
            SCOPED_TRACE(levelName(level) + " " + name(l));
            expectMatchesModel(cc, l, p, false, 0);
        }
    }
}

// Every Y value against every chroma extreme on the vector path.
TEST(ColourFast, EveryLumaValueMatchesModel) {
    Picture p(256, 8);
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 256; ++x)
            p.Y(x, r) = static_cast<uint8_t>(x);
    // Each row runs Y from 0 to 255 across its 256 pixels. Chroma rows 0 to 3 each hold one of the
    // four U and V extremes for all 128 column pairs, so every Y meets every extreme.
    const uint8_t extremes[4][2] = {{0, 0}, {0, 255}, {255, 0}, {255, 255}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 128; ++c) {
            p.U(c, k) = extremes[k][0];
            p.V(c, k) = extremes[k][1];
        }
    for (auto level : levels()) {
        CColorConverterMmx cc(level);
        for (Layout l : kAllLayouts) {
            SCOPED_TRACE(levelName(level) + " " + name(l));
            expectMatchesModel(cc, l, p, false, 0);
        }
    }
}
