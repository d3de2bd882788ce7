/*
 * These tests check the GDI renderer: which type and format pairs the factory accepts, its refusal
 * of bad sizes, the rounding of row pitch, clear, its behaviour after release, and the pixels that
 * present leaves on a canvas. Renderers come from CVideoRenderer::createInstance and are freed by
 * deleteRenderer or a unique_ptr. A present test writes a numbered picture through lock and
 * unlock, sets the source and destination, calls present, and compares each pixel of a 6x4 canvas
 * with a map of characters. lastPresent shows whether the frame was copied, stretched or not
 * drawn.
 */
#include "RenderHelpers.h"

#include "player/render/CGdiRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

namespace {

// --- createInstance ---

struct MakeCase {
    const char* name;
    int type;
    int format;
    bool made;
};

void PrintTo(const MakeCase& c, std::ostream* os) { *os << c.name; }

// GDI accepts only formats 10 and 11 (RGB24 and RGB32). A DirectDraw request gives no renderer on
// this platform, and types 0 and 3 give none either.
const MakeCase kMakeCases[] = {
    {"gdi_rgb24", VRT_GDI, 10, true},
    {"gdi_rgb32", VRT_GDI, 11, true},
    {"gdi_yuy2_refused", VRT_GDI, 5, false},
    {"gdi_iyuv_refused", VRT_GDI, 1, false},
    {"gdi_yv12_refused", VRT_GDI, 3, false},
    {"gdi_unknown_format", VRT_GDI, 0, false},
    // OpenGL is never probed here (the offscreen platform has none): no DirectDraw renderer.
    {"directdraw_yuy2", VRT_DIRECTDRAW, 5, false},
    {"directdraw_rgb24", VRT_DIRECTDRAW, 10, false},
    {"directdraw_rgb32", VRT_DIRECTDRAW, 11, false},
    {"type_0", 0, 10, false},
    {"type_3", 3, 10, false},
};

class Making : public ::testing::TestWithParam<MakeCase> {};

TEST_P(Making, TypeAndFormat)
{
    const MakeCase& c = GetParam();
    CCanvas canvas(nullptr);
    // The picture size of 176x144 becomes the source rectangle, which the checks below confirm.
    CVideoRenderer* r = CVideoRenderer::createInstance(&canvas, 0, 0, 176, 144, c.type, c.format);
    EXPECT_EQ(r != nullptr, c.made);
    if (r) {
        EXPECT_NE(dynamic_cast<CGdiRenderer*>(r), nullptr);
        EXPECT_EQ(r->getWindow(), &canvas);
        EXPECT_EQ(r->getFormat(), c.format);
        EXPECT_EQ(r->getSourceRect().width, 176);
        EXPECT_EQ(r->getSourceRect().height, 144);
    }
    // deleteRenderer accepts null and leaves the pointer null afterwards.
    deleteRenderer(r);
    EXPECT_EQ(r, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, Making, ::testing::ValuesIn(kMakeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine's order: DirectDraw first, then GDI with the same format.
TEST(Making, DirectDrawRequestFallsBackToGdiForRgb)
{
    CCanvas canvas(nullptr);
    for (int format : {10, 11}) {
        CVideoRenderer* r =
            CVideoRenderer::createInstance(&canvas, 0, 0, 8, 8, VRT_DIRECTDRAW, format);
        if (!r)
            r = CVideoRenderer::createInstance(&canvas, 0, 0, 8, 8, VRT_GDI, format);
        ASSERT_NE(r, nullptr) << format;
        EXPECT_NE(dynamic_cast<CGdiRenderer*>(r), nullptr);
        deleteRenderer(r);
    }
}

struct BadInitCase {
    const char* name;
    bool window;
    int width;
    int height;
};

void PrintTo(const BadInitCase& c, std::ostream* os) { *os << c.name; }

// A null window or a zero or negative size is refused. At 32 bits, 100000 wide gives a pitch of
// 400000, and 400000 * 100000 is 4e10, above INT_MAX.
const BadInitCase kBadInits[] = {
    {"no_window", false, 8, 8},
    {"zero_width", true, 0, 8},
    {"zero_height", true, 8, 0},
    {"negative", true, -8, -8},
    // pitch x height would overflow the int size that lock reports
    {"size_overflows", true, 100000, 100000},
};

class BadInit : public ::testing::TestWithParam<BadInitCase> {};

TEST_P(BadInit, GivesNoRenderer)
{
    const BadInitCase& c = GetParam();
    CCanvas canvas(nullptr);
    CVideoRenderer* r = CVideoRenderer::createInstance(c.window ? &canvas : nullptr, 0, 0,
                                                       c.width, c.height, VRT_GDI, 11);
    EXPECT_EQ(r, nullptr);
    deleteRenderer(r);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInit, ::testing::ValuesIn(kBadInits),
                         [](const auto& info) { return std::string(info.param.name); });

// --- pitch ---

struct PitchCase {
    int width;
    int format;
    int pitch;
};

void PrintTo(const PitchCase& c, std::ostream* os)
{
    *os << c.width << " at format " << c.format;
}

// The pitch is width times bytes per pixel, rounded up to a multiple of four: 174*3 = 522 becomes
// 524, 5*3 = 15 becomes 16, and 4*3 = 12 and 174*4 = 696 stay as they are.
const PitchCase kPitches[] = {
    {174, 10, 524},
    {1, 10, 4}, {2, 10, 8}, {3, 10, 12}, {4, 10, 12}, {5, 10, 16},
    {1, 11, 4}, {2, 11, 8}, {3, 11, 12}, {4, 11, 16}, {5, 11, 20},
    {174, 11, 696},
};

class Pitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(Pitch, RowsRoundedUpToFourBytes)
{
    const PitchCase& c = GetParam();
    // pitchFor takes bits per pixel: 24 for format 10 and 32 otherwise.
    EXPECT_EQ(CGdiRenderer::pitchFor(c.width, c.format == 10 ? 24 : 32), c.pitch);
    CCanvas canvas(nullptr);
    std::unique_ptr<CVideoRenderer> r(
        CVideoRenderer::createInstance(&canvas, 0, 0, c.width, 3, VRT_GDI, c.format));
    ASSERT_TRUE(r);
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    ASSERT_TRUE(r->lock(buffer, size, pitch));
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(pitch, c.pitch);
    // The locked size is the pitch times the three rows, padding included.
    EXPECT_EQ(size, c.pitch * 3);
    // The whole locked size is writable (the sanitizer build checks the bounds).
    std::fill(buffer, buffer + size, 0x5A);
    EXPECT_TRUE(r->unlock());
}

INSTANTIATE_TEST_SUITE_P(Table, Pitch, ::testing::ValuesIn(kPitches), [](const auto& info) {
    return "w" + std::to_string(info.param.width) + "_f" + std::to_string(info.param.format);
});

// At width 5 and 24 bits each row has one byte of padding (15 becomes 16). The buffer is first
// filled with 0xEE, so any byte that clear skipped would show up.
TEST(GdiRenderer, ClearZeroesTheWholeBufferPaddingIncluded)
{
    CCanvas canvas(nullptr);
    for (int format : {10, 11}) {
        std::unique_ptr<CVideoRenderer> r(
            CVideoRenderer::createInstance(&canvas, 0, 0, 5, 3, VRT_GDI, format));
        ASSERT_TRUE(r);
        unsigned char* buffer = nullptr;
        int size = 0, pitch = 0;
        ASSERT_TRUE(r->lock(buffer, size, pitch));
        std::fill(buffer, buffer + size, 0xEE);
        r->unlock();
        EXPECT_TRUE(r->clear());
        ASSERT_TRUE(r->lock(buffer, size, pitch));
        EXPECT_EQ(std::count(buffer, buffer + size, 0), size) << format;
        r->unlock();
    }
}

// After release, lock, present and clear all return false. The unique_ptr still deletes the
// renderer.
TEST(GdiRenderer, ReleasedRendererRefusesLockAndPresent)
{
    CCanvas canvas(nullptr);
    std::unique_ptr<CVideoRenderer> r(
        CVideoRenderer::createInstance(&canvas, 0, 0, 4, 4, VRT_GDI, 10));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->release());
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    EXPECT_FALSE(r->lock(buffer, size, pitch));
    EXPECT_FALSE(r->present());
    EXPECT_FALSE(r->clear());
}

// --- present: copy or stretch, and the pixels that land in the canvas ---

constexpr uint32_t kBackground = 0xFF102030u;

// Picture pixel k (row-major) has blue 10 + k, green 100 + k, red 200 + k.
uint32_t pictureColour(int k)
{
    return 0xFF000000u | uint32_t(200 + k) << 16 | uint32_t(100 + k) << 8 | uint32_t(10 + k);
}

// Bytes go in blue, green, red order, with a fourth byte at 32 bits, at y*pitch + x*bpp. Because
// the row pitch is used, any padding bytes stay untouched.
void writePicture(CVideoRenderer& r, int w, int h, int format)
{
    unsigned char* buffer = nullptr;
    int size = 0, pitch = 0;
    ASSERT_TRUE(r.lock(buffer, size, pitch));
    const int bpp = format == 10 ? 3 : 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = buffer + y * pitch + x * bpp;
            const int k = y * w + x;
            p[0] = static_cast<unsigned char>(10 + k);
            p[1] = static_cast<unsigned char>(100 + k);
            p[2] = static_cast<unsigned char>(200 + k);
            if (bpp == 4)
                p[3] = 0x00;   // an alpha shape's value: not shown
        }
    ASSERT_TRUE(r.unlock());
}

struct PresentCase {
    const char* name;
    int format;
    int picW, picH;
    CRect source;   // width 0: the picture's own
    CRect dest;
    CGdiRenderer::PresentKind kind;
    // The 6 x 4 canvas afterwards: '.' untouched, 'a' + k picture pixel k.
    const char* rows[4];
};

void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.name; }

using Kind = CGdiRenderer::PresentKind;

// Take stretch_bars_left_right: a 2x2 picture into 6x4 fills the height, so it is 4 wide with
// 1-column bars on each side. In stretch_shrink, 4x2 into 2x1 keeps pixels 0 and 2. With the
// destination at -1,-1, copy_clipped_top_left shows only e and f. empty_output has zero width, so
// nothing is drawn but present still succeeds.
const PresentCase kPresents[] = {
    {"copy_rgb24", 10, 3, 2, {}, {1, 1, 3, 2}, Kind::Copy,
     {"......", ".abc..", ".def..", "......"}},
    {"copy_rgb32", 11, 3, 2, {}, {1, 1, 3, 2}, Kind::Copy,
     {"......", ".abc..", ".def..", "......"}},
    {"copy_clipped_top_left", 10, 3, 2, {}, {-1, -1, 3, 2}, Kind::Copy,
     {"ef....", "......", "......", "......"}},
    {"copy_clipped_bottom_right", 11, 3, 2, {}, {4, 3, 3, 2}, Kind::Copy,
     {"......", "......", "......", "....ab"}},
    {"stretch_double", 10, 2, 2, {}, {0, 0, 4, 4}, Kind::Stretch,
     {"aabb..", "aabb..", "ccdd..", "ccdd.."}},
    {"stretch_bars_left_right", 11, 2, 2, {}, {0, 0, 6, 4}, Kind::Stretch,
     {".aabb.", ".aabb.", ".ccdd.", ".ccdd."}},
    {"stretch_shrink", 10, 4, 2, {}, {0, 0, 2, 1}, Kind::Stretch,
     {"ac....", "......", "......", "......"}},
    // Display size 4 x 2 for a 2 x 2 picture: wider than the picture, bars above and below.
    {"stretch_display_aspect", 11, 2, 2, {0, 0, 4, 2}, {0, 0, 4, 4}, Kind::Stretch,
     {"......", "aabb..", "ccdd..", "......"}},
    {"stretch_three_to_five", 10, 3, 1, {0, 0, 5, 1}, {0, 0, 5, 1}, Kind::Stretch,
     {"aabbc.", "......", "......", "......"}},
    {"empty_output", 10, 2, 2, {}, {0, 0, 0, 4}, Kind::None,
     {"......", "......", "......", "......"}},
};

class Presenting : public ::testing::TestWithParam<PresentCase> {};

TEST_P(Presenting, PixelsInTheCanvas)
{
    const PresentCase& c = GetParam();
    CCanvas canvas(nullptr);
    // The background colour marks every pixel that present did not touch.
    fillCanvas(canvas, 6, 4, kBackground);
    CVideoRenderer* r =
        CVideoRenderer::createInstance(&canvas, 0, 0, c.picW, c.picH, VRT_GDI, c.format);
    ASSERT_NE(r, nullptr);
    writePicture(*r, c.picW, c.picH, c.format);
    if (c.source.width != 0)
        r->setSourceRect(c.source);
    ASSERT_TRUE(r->setDestRect(c.dest));
    EXPECT_TRUE(r->present());
    EXPECT_EQ(static_cast<CGdiRenderer*>(r)->lastPresent(), c.kind);
    // The renderer is freed before the snapshot, and what it drew stays in the canvas.
    deleteRenderer(r);

    const QImage shown = canvas.snapshot();
    ASSERT_EQ(shown.width(), 6);
    ASSERT_EQ(shown.height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const char want = c.rows[y][x];
            // '.' stands for the background, and any letter gives the picture pixel index as its
            // distance from 'a'.
            const uint32_t expected = want == '.' ? kBackground : pictureColour(want - 'a');
            EXPECT_EQ(shown.pixel(x, y), expected) << "at " << x << "," << y << " want " << want;
        }
}

INSTANTIATE_TEST_SUITE_P(Table, Presenting, ::testing::ValuesIn(kPresents),
                         [](const auto& info) { return std::string(info.param.name); });

// The size of the display, not of the picture, decides: equal sizes copy.
TEST(Presenting, CopyAt352x288AndStretchOtherwise)
{
    CCanvas canvas(nullptr);
    fillCanvas(canvas, 704, 576, kBackground);
    std::unique_ptr<CVideoRenderer> r(
        CVideoRenderer::createInstance(&canvas, 0, 0, 352, 288, VRT_GDI, 10));
    ASSERT_TRUE(r);
    auto* gdi = static_cast<CGdiRenderer*>(r.get());
    r->setSourceRect(CRect{0, 0, 352, 288});
    r->setDestRect(CRect{0, 0, 352, 288});
    ASSERT_TRUE(r->present());
    EXPECT_EQ(gdi->lastPresent(), Kind::Copy);
    // The destination is twice the display size, so the frame is stretched.
    r->setDestRect(CRect{0, 0, 704, 576});
    ASSERT_TRUE(r->present());
    EXPECT_EQ(gdi->lastPresent(), Kind::Stretch);
    // The probe rectangle of the engine.
    r->setDestRect(CRect{20, 20, 25, 25});
    ASSERT_TRUE(r->present());
    EXPECT_EQ(gdi->lastPresent(), Kind::Stretch);
}

} // namespace
