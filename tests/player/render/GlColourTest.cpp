// The OpenGL renderer shows each picture by the colour rule it was written with: raw YUV by the
// colour converter's table, byte for byte; decoded pictures by BT.601 or BT.709 at limited or
// full range, within a level of the published equations. The rule travels with the picture's
// buffer, so a picture drawn again keeps its own.
#include "GlHelpers.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace {

// The published YUV to RGB equations (ITU-R BT.601 and BT.709; limited range: Y 16..235 over
// 219 levels, chroma 16..240 over 224), rounded to nearest and clipped.
QRgb published(double kr, double kb, bool full, int y, int u, int v)
{
    const double kg = 1.0 - kr - kb;
    const double yn = full ? y / 255.0 : (y - 16) / 219.0;
    const double pb = full ? (u - 128) / 255.0 : (u - 128) / 224.0;
    const double pr = full ? (v - 128) / 255.0 : (v - 128) / 224.0;
    const double r = yn + 2 * (1 - kr) * pr;
    const double b = yn + 2 * (1 - kb) * pb;
    const double g = (yn - kr * r - kb * b) / kg;
    auto level = [](double x) { return std::clamp(static_cast<int>(std::lround(x * 255.0)), 0, 255); };
    return qRgb(level(r), level(g), level(b));
}

struct RuleCase {
    const char* name;
    YuvColour colour;
    double kr, kb;   // the matrix's weights; unused for the table rule
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

const RuleCase kRules[] = {
    {"table", {YuvMatrix::Table, false}, 0, 0},
    {"table_ignores_range", {YuvMatrix::Table, true}, 0, 0},
    {"bt601_limited", {YuvMatrix::Bt601, false}, 0.299, 0.114},
    {"bt601_full", {YuvMatrix::Bt601, true}, 0.299, 0.114},
    {"bt709_limited", {YuvMatrix::Bt709, false}, 0.2126, 0.0722},
    {"bt709_full", {YuvMatrix::Bt709, true}, 0.2126, 0.0722},
};

// What the rule shows for every pixel of the pattern (YUY2: chroma of the pixel pair).
std::vector<uint32_t> expectedFor(const RuleCase& c, const YuvPattern& p)
{
    if (c.colour.matrix == YuvMatrix::Table)
        return p.expected(5);
    std::vector<uint32_t> out(static_cast<size_t>(p.w) * p.h);
    for (int r = 0; r < p.h; ++r)
        for (int x = 0; x < p.w; ++x) {
            // The converter's YUY2 repeats each chroma row for the two rows it covers.
            const size_t ci = static_cast<size_t>(r / 2) * (p.w / 2) + x / 2;
            out[static_cast<size_t>(r) * p.w + x] =
                published(c.kr, c.kb, c.colour.fullRange, p.y[static_cast<size_t>(r) * p.w + x], p.u[ci], p.v[ci]);
        }
    return out;
}

// Largest difference of any channel between the shown picture and the expected one (same size).
int worstDifference(const QImage& shown, const std::vector<uint32_t>& want, int w, int h, std::string* where)
{
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb got = shown.pixel(x, y), exp = want[static_cast<size_t>(y) * w + x];
            const int d = std::max({std::abs(qRed(got) - qRed(exp)), std::abs(qGreen(got) - qGreen(exp)),
                                    std::abs(qBlue(got) - qBlue(exp))});
            if (d > worst) {
                worst = d;
                *where = std::to_string(x) + "," + std::to_string(y);
            }
        }
    return worst;
}

class Rules : public GlRenderer, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(Rules, YuvPictureShownByItsRule)
{
    const RuleCase& c = GetParam();
    const YuvPattern pattern(64, 48);
    // Each YUV layout at its own size, and YUY2 stretched: the rule does not depend on either.
    for (const int format : {1, 3, 5}) {
        for (const int scale : {1, 2}) {
            SCOPED_TRACE("format " + std::to_string(format) + " scale " + std::to_string(scale));
            GlWindow win(64 * scale, 48 * scale);
            CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 64, 48, VRT_DIRECTDRAW, format);
            ASSERT_NE(r, nullptr);
            ASSERT_TRUE(writePicture(*r, pattern));
            r->setPictureColour(c.colour);
            ASSERT_TRUE(r->setDestRect(CRect{0, 0, 64 * scale, 48 * scale}));
            ASSERT_TRUE(r->present());
            QCoreApplication::processEvents();
            ASSERT_NE(win.video(), nullptr);
            const QImage shown = win.video()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), QSize(64 * scale, 48 * scale));
            const QImage picture = shown.scaled(64, 48);   // every scale-th pixel: nearest neighbour
            std::string where;
            const int worst = worstDifference(picture, expectedFor(c, pattern), 64, 48, &where);
            // The table rule is the converter's integers exactly; the others are the equations
            // in single precision, rounded.
            EXPECT_LE(worst, c.colour.matrix == YuvMatrix::Table ? 0 : 1) << "worst at " << where;
            deleteRenderer(r);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Rules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// Pictures of different rules in a row: each is drawn by its own, also when drawn again without
// a new picture (an expose), and a renderer starts with the table rule.
TEST_F(GlRenderer, RuleTravelsWithItsPicture)
{
    const YuvPattern pattern(64, 48);
    GlWindow win(64, 48);
    CVideoRenderer* r = CVideoRenderer::createInstance(win.canvas.get(), 0, 0, 64, 48, VRT_DIRECTDRAW, 5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getPictureColour(), YuvColour{});
    ASSERT_TRUE(r->setDestRect(CRect{0, 0, 64, 48}));
    const RuleCase& table = kRules[0];
    const RuleCase& bt709 = kRules[4];
    const RuleCase& bt601 = kRules[2];
    for (const RuleCase* c : {&table, &bt709, &bt601, &table}) {
        SCOPED_TRACE(c->name);
        ASSERT_TRUE(writePicture(*r, pattern));
        r->setPictureColour(c->colour);
        ASSERT_TRUE(r->present());
        QCoreApplication::processEvents();
        ASSERT_NE(win.video(), nullptr);
        // A new rule set after the picture went does not change it.
        r->setPictureColour(c == &bt709 ? bt601.colour : bt709.colour);
        ASSERT_TRUE(r->present());   // nothing written since: the same picture again
        QCoreApplication::processEvents();
        for (int again = 0; again < 2; ++again) {
            const QImage shown = win.video()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
            std::string where;
            EXPECT_LE(worstDifference(shown, expectedFor(*c, pattern), 64, 48, &where), c == &table ? 0 : 1)
                << "worst at " << where;
        }
    }
    deleteRenderer(r);
}

} // namespace
