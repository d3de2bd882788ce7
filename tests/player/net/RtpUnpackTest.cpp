// Unpacking of MPEG-4 RTP payloads into access units, and the network source's time sums.
#include "player/net/RtpUnpack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace rtpunpack;
using Bytes = std::vector<uint8_t>;

// Appends count copies of value to head, which gives payloads of exact lengths.
Bytes filled(Bytes head, size_t count, uint8_t value = 0xAA)
{
    head.insert(head.end(), count, value);
    return head;
}

// An expected unit, compared field by field with Unit so the tables can be written as brace
// literals.
struct U {
    size_t offset, size;
    int64_t delta;
    bool operator==(const Unit& u) const { return offset == u.offset && size == u.size && delta == u.delta; }
};

void expectUnits(const std::vector<Unit>& got, const std::vector<U>& want, const char* what)
{
    // Asserting the size first returns from the helper before got[i] can be read past its end.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(want[i] == got[i]) << what << " unit " << i << ": offset " << got[i].offset << " size "
                                       << got[i].size << " delta " << got[i].delta;
}

// Headers of 16 bits: 13 for size and 3 for index or index delta.
const AuHeaderLayout kHbr = parseAuHeaderLayout("sizelength=13; indexlength=3; indexdeltalength=3");

TEST(RtpUnpack, Mpeg4GenericAuHeaders)
{
    // sizeOnly has a 13-bit size and no index; in none every length stays zero.
    AuHeaderLayout sizeOnly;
    sizeOnly.sizeLength = 13;
    AuHeaderLayout none;
    struct Case {
        const char* what;
        Bytes payload;
        AuHeaderLayout layout;
        bool ok;
        std::vector<U> units;
    };
    // Each index step is 1024 samples: index delta 0 puts the next unit 1024 later, and delta 1
    // skips one unit, giving 2048. A false result leaves units empty.
    const Case cases[] = {
        // 16 bits of headers: size 300, index 0.
        {"one unit", filled({0x00, 0x10, 0x09, 0x60}, 300), kHbr, true, {{4, 300, 0}}},
        // Two headers (10 and 20 bytes, index delta 0): the second 1024 samples later.
        {"two units", filled({0x00, 0x20, 0x00, 0x50, 0x00, 0xA0}, 30), kHbr, true, {{6, 10, 0}, {16, 20, 1024}}},
        // Index delta 1: one unit is missing in between.
        {"interleaved", filled({0x00, 0x20, 0x00, 0x50, 0x00, 0xA1}, 30), kHbr, true, {{6, 10, 0}, {16, 20, 2048}}},
        // 13 bits round up to two bytes of header section.
        {"13-bit section", filled({0x00, 0x0D, 0x00, 0x28}, 5), sizeOnly, true, {{4, 5, 0}}},
        {"size past the end", filled({0x00, 0x10, 0x09, 0x60}, 299), kHbr, false, {}},
        {"second size past the end", filled({0x00, 0x20, 0x00, 0x50, 0x00, 0xA0}, 29), kHbr, false, {}},
        {"header section fills the packet", {0x00, 0x10, 0x09, 0x60}, kHbr, false, {}},
        {"header section past the packet", {0x00, 0x40, 0x09, 0x60, 0x01}, kHbr, false, {}},
        {"one byte", {0x00}, kHbr, false, {}},
        // Without a size field the rest of the packet is one unit.
        {"no layout", filled({0x00, 0x10, 0x09, 0x60}, 7), none, true, {{4, 7, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Unit> units;
        // Returns whether the whole packet parsed; offsets are byte positions in the payload.
        EXPECT_EQ(splitGeneric(c.payload.data(), c.payload.size(), c.layout, units), c.ok) << c.what;
        expectUnits(units, c.units, c.what);
    }
}

TEST(RtpUnpack, FmtpLayoutNamesAreWholeAndWithoutCase)
{
    // Mixed case and unrelated parameters in any order. Because names must match whole,
    // IndexDeltaLength is not taken for IndexLength.
    const AuHeaderLayout l = parseAuHeaderLayout(
        "streamtype=5;profile-level-id=15;mode=AAC-hbr;config=1210;SizeLength=13;IndexDeltaLength=2;IndexLength=4");
    EXPECT_EQ(l.sizeLength, 13);
    EXPECT_EQ(l.indexLength, 4);
    EXPECT_EQ(l.indexDeltaLength, 2);
    // An absent parameter stays zero.
    EXPECT_EQ(l.ctsDeltaLength, 0);
    EXPECT_EQ(parseAuHeaderLayout(nullptr).sizeLength, 0);
    // A size length of 99 is rejected and leaves 0.
    EXPECT_EQ(parseAuHeaderLayout("sizelength=99").sizeLength, 0);
}

TEST(RtpUnpack, LatmSubframes)
{
    // LATM lengths add up byte by byte while a byte is 0xFF: 255 + 5 = 260 bytes at offset 2. Then
    // 0x0A gives 10 bytes at 2 + 260 + 1 = 263.
    Bytes two = filled({0xFF, 0x05}, 260, 0x11);
    two.push_back(0x0A);
    two.insert(two.end(), 10, 0x22);
    // One byte short of the 260 its length bytes claim.
    Bytes cut = filled({0xFF, 0x05}, 259);
    struct Case {
        const char* what;
        Bytes payload;
        bool ok;
        std::vector<U> units;
    };
    // Each later subframe is 1024 samples after the one before it.
    const Case cases[] = {
        {"two subframes", two, true, {{2, 260, 0}, {263, 10, 1024}}},
        {"one subframe", filled({0x03}, 3), true, {{1, 3, 0}}},
        {"subframe past the end", cut, false, {}},
        {"length past the end", {0xFF, 0xFF}, false, {}},
        {"empty", {}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<Unit> units;
        EXPECT_EQ(splitLatm(c.payload.data(), c.payload.size(), units), c.ok) << c.what;
        expectUnits(units, c.units, c.what);
    }
}

// Writes MPEG-4 Visual headers bit by bit.
class Bits {
public:
    // Writes the low count bits of value, most significant first, opening a new zero byte whenever
    // the last one is full. bit_ is the next free bit's position in that byte.
    void put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (bit_ == 0)
                bytes_.push_back(0);
            bytes_.back() |= ((value >> i) & 1) << (7 - bit_);
            // & 7 wraps 8 back to 0, so the next bit opens a new byte.
            bit_ = (bit_ + 1) & 7;
        }
    }
    Bytes done()
    {
        // Pads the last byte with one bits up to a byte boundary.
        while (bit_ != 0)
            put(1, 1);
        return bytes_;
    }

private:
    Bytes bytes_;
    int bit_ = 0;
};

Bytes vol(int resolution)
{
    Bits b;
    b.put(0x00000120, 32);
    b.put(0, 1);           // random_accessible_vol
    b.put(1, 8);           // video_object_type_indication
    b.put(1, 1);           // is_object_layer_identifier
    b.put(2, 4);           // verid
    b.put(1, 3);           // priority
    b.put(15, 4);          // extended pixel aspect
    b.put(12, 8);
    b.put(11, 8);
    b.put(1, 1);           // vol_control_parameters
    b.put(1, 2);
    b.put(1, 1);
    b.put(1, 1);           // vbv parameters follow
    b.put(0, 32);   // 79 bits of them
    b.put(0, 32);
    b.put(0, 15);
    b.put(0, 2);           // rectangular
    b.put(1, 1);
    // The 16-bit time resolution that volTimeResolution must find.
    b.put(static_cast<uint32_t>(resolution), 16);
    b.put(1, 1);
    b.put(0, 1);
    return b.done();
}

// A VOP with its coding type, seconds passed and increment (5 bits: resolution 25), then data.
Bytes vop(int type, int seconds, int increment, size_t dataBytes = 6)
{
    Bits b;
    b.put(0x000001B6, 32);
    b.put(static_cast<uint32_t>(type), 2);
    // Seconds passed are written as that many one bits, ended by a zero.
    for (int i = 0; i < seconds; ++i)
        b.put(1, 1);
    b.put(0, 1);
    b.put(1, 1);
    // 5 bits hold any increment below the resolution of 25.
    b.put(static_cast<uint32_t>(increment), 5);
    b.put(1, 1);
    return filled(b.done(), dataBytes, 0x5A);
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(RtpUnpack, VolTimeResolution)
{
    EXPECT_EQ(volTimeResolution(vol(25).data(), vol(25).size()), 25);
    EXPECT_EQ(volTimeResolution(vol(30000).data(), vol(30000).size()), 30000);
    // A header in front of the VOL must be skipped while searching.
    const Bytes withHeaders = join({{0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0x00}, vol(600)});
    EXPECT_EQ(volTimeResolution(withHeaders.data(), withHeaders.size()), 600);
    const Bytes cut = vol(25);
    // Twelve bytes end before the resolution field, which starts at bit 156, so nothing is found.
    EXPECT_EQ(volTimeResolution(cut.data(), 12), 0);
    EXPECT_EQ(volTimeResolution(nullptr, 0), 0);
}

TEST(RtpUnpack, VopSplitting)
{
    // Increments 3 and 4 are one tick apart. carry adds a second to increment 0 after i0's 24, so
    // 25 + 0 - 24 = 1 tick.
    const Bytes p1 = vop(1, 0, 3), p2 = vop(1, 0, 4), i0 = vop(0, 0, 24), carry = vop(1, 1, 0), header = vol(25);
    struct Case {
        const char* what;
        Bytes frame;
        int resolutionBefore, resolutionAfter;
        std::vector<U> units;
        // Index of the first intra unit (type 0), or -1 when there is none.
        int firstIntra;
    };
    // Deltas are ticks from the first VOP: in "VOP, VOL + VOP", 24 - 3 = 21.
    const Case cases[] = {
        {"one", p1, 25, 25, {{0, p1.size(), 0}}, -1},
        {"two", join({p1, p2}), 25, 25, {{0, p1.size(), 0}, {p1.size(), p2.size(), 1}}, -1},
        // The VOL stays with its VOP and tells the resolution.
        {"VOL + VOP", join({header, i0}), 0, 25, {{0, header.size() + i0.size(), 0}}, 0},
        // A second passes between increments 24 and 0: one tick.
        {"modulo_time_base carry", join({i0, carry}), 25, 25, {{0, i0.size(), 0}, {i0.size(), carry.size(), 1}}, 0},
        // Headers between VOPs go with the VOP after them.
        {"VOP, VOL + VOP", join({p1, header, i0}), 25, 25,
         {{0, p1.size(), 0}, {p1.size(), header.size() + i0.size(), 21}}, 1},
        {"no VOP", header, 0, 25, {{0, header.size(), 0}}, -1},
        // Without a resolution every VOP keeps the packet's time.
        {"unknown resolution", join({p1, p2}), 0, 0, {{0, p1.size(), 0}, {p1.size(), p2.size(), 0}}, -1},
    };
    for (const Case& c : cases) {
        // firstIntra starts at -2, so a split that never writes it fails every case.
        int resolution = c.resolutionBefore, firstIntra = -2;
        std::vector<Unit> units;
        // resolution is read and updated in place: a VOL in the frame sets it for later calls.
        splitVops(c.frame.data(), c.frame.size(), resolution, units, &firstIntra);
        EXPECT_EQ(resolution, c.resolutionAfter) << c.what;
        EXPECT_EQ(firstIntra, c.firstIntra) << c.what;
        expectUnits(units, c.units, c.what);
    }
}

TEST(RtpUnpack, TimeSums)
{
    struct Duration {
        double mediumEnd, sessionStart, sessionEnd;
        int ms;
    };
    // The medium end wins when set (4.04 s over a 9 s session); otherwise the session end less its
    // start is used. Zero, reversed or huge values give the 2000000000 cap.
    for (const Duration& d : {Duration{60, 0, 0, 60000}, Duration{0, 10, 70, 60000}, Duration{0, 0, 0, 2000000000},
                              Duration{4.04, 0, 9, 4040}, Duration{0, 70, 10, 2000000000},
                              Duration{1e12, 0, 0, 2000000000}})
        EXPECT_EQ(durationMs(d.mediumEnd, d.sessionStart, d.sessionEnd), d.ms)
            << d.mediumEnd << " " << d.sessionStart << "-" << d.sessionEnd;

    // Both 0 and 2^40 fall back to the second argument.
    EXPECT_EQ(clockRateOr(0, 25), 25);
    EXPECT_EQ(clockRateOr(0, 44100), 44100);
    EXPECT_EQ(clockRateOr(90000, 25), 90000);
    EXPECT_EQ(clockRateOr(uint64_t(1) << 40, 25), 25);

    // The cases fit (a + b) / 100: 8000 / 100 = 80. The last case needs the sum in 64 bits,
    // 8589934590 / 100.
    EXPECT_EQ(bufferingWaits(3000, 5000), 80u);
    EXPECT_EQ(bufferingWaits(0, 5000), 50u);
    EXPECT_EQ(bufferingWaits(0, 0), 0u);
    EXPECT_EQ(bufferingWaits(0xFFFFFFFFu, 0xFFFFFFFFu), 85899345u);

    // Units times 1000 over rate: 140400 at 90000 is 1560 ms. Negative units or a zero rate give
    // 0.
    EXPECT_EQ(clockToMs(90000, 90000), 1000u);
    EXPECT_EQ(clockToMs(3600 * 39, 90000), 1560u);
    EXPECT_EQ(clockToMs(-5, 90000), 0u);
    EXPECT_EQ(clockToMs(12345, 0), 0u);

    // RTP clock units to decoded samples (SBR doubles the rate).
    EXPECT_EQ(rescale(1024, 22050, 44100), 2048);
    // Equal rates and a zero source rate leave the value unchanged. The 2^40 case expects the
    // exact 2^40 * 25 / 90000.
    EXPECT_EQ(rescale(1024, 44100, 44100), 1024);
    EXPECT_EQ(rescale(1024, 0, 44100), 1024);
    EXPECT_EQ(rescale(int64_t(1) << 40, 90000, 25), (int64_t(1) << 40) * 25 / 90000);
}

TEST(RtpUnpack, SilenceForAudioGaps)
{
    struct Case {
        int32_t gap;
        int blocks;
    };
    // The cases fit blocks of 1024 taken while more than 1024 remain: 3000 leaves 1976 and then
    // 952, two blocks. Exactly 1024 gives none.
    for (const Case& c : {Case{3000, 2}, Case{1500, 1}, Case{1024, 0}, Case{1025, 1}, Case{0, 0}, Case{-5000, 0}}) {
        int32_t gap = c.gap;
        int blocks = 0;
        while (takeSilenceBlock(gap))
            ++blocks;
        EXPECT_EQ(blocks, c.blocks) << c.gap;
    }
}

TEST(RtpUnpack, BlackPictures)
{
    Bytes yuy2(8, 0x33), other(6, 0x33);
    // Format 5 fills alternating 00 and 80 bytes; the other formats tested are filled with zeros.
    paintBlack(yuy2.data(), yuy2.size(), 5);
    EXPECT_EQ(yuy2, (Bytes{0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80}));
    for (int format : {1, 10, 11}) {
        paintBlack(other.data(), other.size(), format);
        EXPECT_EQ(other, Bytes(6, 0)) << format;
    }
}

}  // namespace
