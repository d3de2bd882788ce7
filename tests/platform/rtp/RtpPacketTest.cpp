/*
 * Tests parsing of RTP packets and RTCP compound packets, and the extension of 16-bit sequence
 * numbers, on hand-built byte vectors and nettest helpers. Table-driven cases pair a datagram with
 * whether it parses and what must come out. The last test feeds every prefix of two datagrams to
 * both parsers, to check that a packet that is accepted never claims bytes beyond those given.
 */
#include "platform/rtp/RTCPCompoundPacket.h"
#include "platform/rtp/RTPErrors.h"
#include "platform/rtp/RTPPacket.h"
#include "platform/rtp/RTPSourceData.h"
#include "tests/platform/rtp/UdpTestPeer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using nettest::Bytes;

struct PacketCase {
    const char* name;
    Bytes data;
    bool valid;
    size_t payloadOffset;
    size_t payloadLength;
};

// Builds a 12-byte RTP fixed header: sequence 0x1234, timestamp 1, SSRC 0xAABBCCDD. b0 carries
// version, padding, extension and CSRC count. The default b1 of 0x60 is payload type 96 with no
// marker.
Bytes header(uint8_t b0, uint8_t b1 = 0x60)
{
    return Bytes{b0, b1, 0x12, 0x34, 0, 0, 0, 1, 0xAA, 0xBB, 0xCC, 0xDD};
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RtpPacket, ChecksEveryHeaderPartAgainstTheDatagram)
{
    // Worked offsets: 0x82 has 2 CSRCs, so 12+8 puts the payload at 20. 0x90 adds a 4-byte
    // extension header with a length of 1 word, so 12+4+4 gives 20. For 0xA0, the last byte 2 is
    // the padding count, leaving {5,6}. 0x8F claims 15 CSRCs (60 bytes) where only 8 exist.
    const PacketCase cases[] = {
        {"plain", header(0x80) + Bytes{1, 2, 3}, true, 12, 3},
        {"empty payload", header(0x80), true, 12, 0},
        {"two CSRC", header(0x82) + Bytes(8, 0) + Bytes{9}, true, 20, 1},
        {"extension", header(0x90) + Bytes{0xBE, 0xDE, 0, 1, 1, 2, 3, 4, 7}, true, 20, 1},
        {"padding", header(0xA0) + Bytes{5, 6, 0, 2}, true, 12, 2},
        {"too short", Bytes{0x80, 0x60, 0, 1}, false, 0, 0},
        {"version 1", header(0x40) + Bytes{1}, false, 0, 0},
        {"version 0", header(0x00) + Bytes{1}, false, 0, 0},
        {"CSRC list past the end", header(0x8F) + Bytes(8, 0), false, 0, 0},
        {"extension header cut", header(0x90) + Bytes{0xBE, 0xDE}, false, 0, 0},
        {"extension past the end", header(0x90) + Bytes{0xBE, 0xDE, 0xFF, 0xFF, 1, 2}, false, 0, 0},
        {"padding count 0", header(0xA0) + Bytes{5, 0}, false, 0, 0},
        {"padding past the payload", header(0xA0) + Bytes{5, 6, 200}, false, 0, 0},
        {"padding with no payload byte", header(0xA0), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int err = 0;
        std::unique_ptr<RTPPacket> p(RTPPacket::Parse(c.data.data(), c.data.size(), &err));
        EXPECT_EQ(p != nullptr, c.valid);
        if (!c.valid) {
            EXPECT_LT(err, 0);
            continue;
        }
        EXPECT_EQ(err, 0);
        EXPECT_EQ(p->GetPayloadLength(), c.payloadLength);
        // Every valid case shares header(), so these fields do not vary.
        EXPECT_EQ(p->GetPayloadType(), 0x60);
        EXPECT_EQ(p->GetSequenceNumber(), 0x1234);
        EXPECT_EQ(p->GetTimeStamp(), 1u);
        EXPECT_EQ(p->GetSSRC(), 0xAABBCCDDu);
        EXPECT_EQ(Bytes(p->GetPayload(), p->GetPayload() + p->GetPayloadLength()),
                  Bytes(c.data.begin() + c.payloadOffset, c.data.begin() + c.payloadOffset + c.payloadLength));
    }
}

TEST(RtpPacket, MarkerAndPayloadType)
{
    Bytes b = nettest::rtpPacket(97, 7, 0x01020304, 5, true, {0xAB});
    std::unique_ptr<RTPPacket> p(RTPPacket::Parse(b.data(), b.size(), nullptr));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->HasMarker());
    EXPECT_EQ(p->GetPayloadType(), 97);
    EXPECT_EQ(p->GetTimeStamp(), 0x01020304u);
    EXPECT_EQ(p->GetPayload()[0], 0xAB);
}

// reports and byes are the counts expected after Parse, and they are 0 in each failing case.
struct RtcpCase {
    const char* name;
    Bytes data;
    int result;
    size_t reports;
    size_t byes;
};

TEST(RtcpCompound, TakesSenderReportsAndByesFromWellFormedDatagramsOnly)
{
    Bytes sr = nettest::rtcpSenderReport(0x11223344, 3900000000u, 0x80000000u, 90000);
    // rr is version 2 with no blocks, type 201, length 1 word (8 bytes), SSRC 9. bye names one
    // source. sdes has one chunk, for SSRC 9, holding item 1 of length 1 ('x') and then an end
    // byte.
    Bytes rr{0x80, 201, 0, 1, 0, 0, 0, 9};
    Bytes bye{0x81, 203, 0, 1, 0x11, 0x22, 0x33, 0x44};
    Bytes sdes{0x81, 202, 0, 2, 0, 0, 0, 9, 1, 1, 'x', 0};
    Bytes srOneBlockMissing = sr;
    srOneBlockMissing[0] = 0x81;   // claims a report block that is not there
    Bytes srLengthTooLong = sr;
    // The length field is counted in 32-bit words.
    srLengthTooLong[3] = 7;
    Bytes version1 = sr;
    version1[0] = 0x40;
    Bytes badPadding = rr;
    // The padding bit is set, and the last byte, 9, is the padding count, which exceeds the 8-byte
    // packet.
    badPadding[0] = 0xA0;
    badPadding[7] = 9;   // padding count larger than the body
    // In "good SR then junk" a valid SR is followed by a bad header, and the expected counts of 0
    // mean a failed parse keeps nothing. In "BYE count past the packet", 0x83 claims three sources
    // where the length of 1 word leaves room for one.
    const RtcpCase cases[] = {
        {"SR", sr, 0, 1, 0},
        {"SR SDES BYE", sr + sdes + bye, 0, 1, 1},
        {"RR", rr, 0, 0, 0},
        {"truncated header", Bytes{0x80, 200}, ERR_RTP_INVALIDRTCPPACKET, 0, 0},
        {"length past the datagram", srLengthTooLong, ERR_RTP_INVALIDRTCPPACKET, 0, 0},
        {"report count past the packet", srOneBlockMissing, ERR_RTP_INVALIDRTCPPACKET, 0, 0},
        {"version 1", version1, ERR_RTP_INVALIDRTCPPACKET, 0, 0},
        {"padding past the body", badPadding, ERR_RTP_INVALIDRTCPPACKET, 0, 0},
        {"good SR then junk", sr + Bytes{0x80, 201, 0, 9}, ERR_RTP_INVALIDRTCPPACKET, 0, 0},
        {"BYE count past the packet", Bytes{0x83, 203, 0, 1, 0, 0, 0, 1}, ERR_RTP_INVALIDRTCPPACKET, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RTCPCompoundPacket p;
        EXPECT_EQ(p.Parse(c.data.data(), c.data.size()), c.result);
        EXPECT_EQ(p.senderReports.size(), c.reports);
        EXPECT_EQ(p.byeSources.size(), c.byes);
    }
    RTCPCompoundPacket p;
    ASSERT_EQ(p.Parse(sr.data(), sr.size()), 0);
    EXPECT_EQ(p.senderReports[0].ssrc, 0x11223344u);
    EXPECT_EQ(p.senderReports[0].ntpMSW, 3900000000u);
    EXPECT_EQ(p.senderReports[0].ntpLSW, 0x80000000u);
    EXPECT_EQ(p.senderReports[0].rtpTimestamp, 90000u);
}

TEST(RtpSourceData, ExtendedSequenceNumbersKeepRisingAcrossTheWrap)
{
    // Sequence 65533 arrives first and becomes the base. 0 after 65535 counts as a wrap, giving
    // 65536. A later 65535 is taken as late from before the wrap, so it stays 65535. Each of the 8
    // calls counts as received, late ones included.
    RTPSourceData s(1);
    const struct {
        uint16_t seq;
        uint32_t ext;
    } steps[] = {
        {65533, 65533}, {65535, 65535}, {65534, 65534},   // late, same cycle
        {0, 65536},     {1, 65537},     {65535, 65535},   // late, from before the wrap
        {2, 65538},     {100, 65636},
    };
    for (const auto& st : steps)
        EXPECT_EQ(s.ExtendSequenceNumber(st.seq), st.ext) << st.seq;
    EXPECT_EQ(s.GetExtendedHighestSequenceNumber(), 65636u);
    EXPECT_EQ(s.GetBaseSequenceNumber(), 65533u);
    EXPECT_EQ(s.GetPacketsReceived(), 8u);
}

} // namespace

namespace {

// Every prefix of packets with CSRCs, an extension and padding either parses with the
// payload inside the datagram or is refused.
TEST(RtpPacket, TruncatedDatagramsStayInBounds)
{
    // 0xB2 is version 2 with padding, an extension and 2 CSRCs. 0xE0 is the marker plus type 96.
    // Then come 12+8+8 header bytes and payload 1..5, and the final byte 3 strips the last 3 bytes
    // as padding.
    const Bytes packets[] = {
        Bytes{0xB2, 0xE0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0xBE, 0xDE, 0, 1, 9, 9, 9, 9,
              1, 2, 3, 4, 5, 0, 0, 3},
        nettest::rtcpSenderReport(1, 2, 3, 4),
    };
    for (const Bytes& full : packets) {
        for (size_t n = 0; n <= full.size(); ++n) {
            int err = 0;
            std::unique_ptr<RTPPacket> p(RTPPacket::Parse(full.data(), n, &err));
            if (p) {
                // The payload plus the 12-byte fixed header must fit within the n bytes given.
                EXPECT_LE(p->GetPayloadLength() + 12, n);
                EXPECT_EQ(p->GetPacketLength(), n);
            }
            RTCPCompoundPacket c;
            // The result is ignored: every prefix only has to parse without reading past n.
            c.Parse(full.data(), n);
        }
    }
}

} // namespace
